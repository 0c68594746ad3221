#!/usr/bin/env bash
# The program finds its own files (the venue pages, the signal sounds) beside its executable, from
# any working folder: the build's program, and the program `cmake --install` puts under a prefix,
# each started from an empty home folder, serves the jury page and its scripts and plays the four
# sounds. The install holds a desktop entry that desktop-file-validate accepts, naming the installed
# program and an icon that is installed. A program without its files says once which folder it
# looked for. Usage: program_files_test.sh <program> <build folder>
set -euo pipefail
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$(realpath "$1")
build=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/program_ready.bash"
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -INT "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# start <name> <program>: starts it headless in an empty home folder, which is its working folder.
start() {
  local home="$work/$1/home"
  mkdir -p "$home"
  (cd "$home" && exec env -i PATH="$PATH" HOME="$home" SDL_AUDIODRIVER=dummy ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    "$2" --headless) >"$work/$1/out" 2>&1 &
  pid=$!
  wait_for_ready "$pid" "$work/$1/out" "$1"
}

stop() {
  kill -INT "$pid"
  wait "$pid" || { cat "$work/$1/out"; echo "$1: the program did not stop cleanly"; exit 1; }
  pid=
}

# serves_its_files <name>: the jury page, its scripts and the four signal sounds.
serves_its_files() {
  local name=$1 root=$2
  local status
  status=$(curl -s -o "$work/$name/jury.html" -w '%{http_code}' "http://127.0.0.1:8080/jury?jury=1")
  [[ $status == 200 ]] || { cat "$work/$name/out"; echo "$name: GET /jury answered $status"; exit 1; }
  cmp -s "$work/$name/jury.html" "$root/view/jury.html" || { echo "$name: /jury is not its jury.html"; exit 1; }
  for script in feed.js jury.js; do
    curl -s -o "$work/$name/$script" "http://127.0.0.1:8080/assets/$script"
    cmp -s "$work/$name/$script" "$root/view/assets/$script" || { echo "$name: /assets/$script is not its file"; exit 1; }
  done
  for sound in 15-sec.wav time-over.wav added-score.wav given-penalty.wav; do
    local played
    played=$(curl -s -X POST -H "X-Bridge-Token: $bridge_token" -H 'Content-Type: application/json' \
      -d "{\"filename\":\"$sound\"}" "http://127.0.0.1:$bridge_port/__bridge/invoke/play_audio")
    [[ $played == null ]] || { echo "$name: play_audio $sound answered $played"; exit 1; }
  done
  ! grep -q 'is missing, so' "$work/$name/out" || { echo "$name: a folder said missing"; exit 1; }
}

# The build's program, from an empty home folder.
start build "$program"
serves_its_files build "$(dirname "$0")/.."
stop build

# The installed program: its files under the prefix, its desktop entry and icon.
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
entry="$prefix/share/applications/com.quorvanel.app.desktop"
desktop-file-validate "$entry" || { cat "$entry"; echo "the desktop entry is not valid"; exit 1; }
grep -qxF "Exec=\"$prefix/bin/quorvanel\"" "$entry" || { cat "$entry"; echo "the entry names another program"; exit 1; }
grep -qxF 'Icon=com.quorvanel.app' "$entry" || { echo "the entry names another icon"; exit 1; }
icon="$prefix/share/icons/hicolor/128x128/apps/com.quorvanel.app.png"
[[ $(identify -format '%wx%h %[channels]' "$icon") == "128x128 srgba"* ]] ||
  { identify "$icon"; echo "the icon is no 128 by 128 RGBA image"; exit 1; }
start installed "$prefix/bin/quorvanel"
serves_its_files installed "$prefix/share/quorvanel"
stop installed

# A program without its files runs, and says once which folder it looked for.
mkdir -p "$work/alone/bin"
cp "$program" "$work/alone/bin/quorvanel"
start alone "$work/alone/bin/quorvanel"
stop alone
for lack in "view is missing, so the venue pages answer 404" "audio is missing, so the signal sounds will not play"; do
  [[ $(grep -c "\[WARN\] the folder $work/alone/share/quorvanel/$lack: the program reads its own files beside its executable" "$work/alone/out") == 1 ]] ||
    { cat "$work/alone/out"; echo "not said once: $lack"; exit 1; }
done
echo "ok"
