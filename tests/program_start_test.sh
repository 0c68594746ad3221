#!/usr/bin/env bash
# The program itself, headless. On an empty Documents folder it builds the database, prints the main
# window's address, answers a command through the bridge and stops cleanly on SIGINT, with none of
# the desktop's libraries loaded; a second start applies nothing. With a library that starts a thread
# of its own before main (as WebKit does), SIGINT and SIGTERM still stop it cleanly. A database file
# that is no database ends start-up with status 101 and the reason.
# Started from an empty folder it finds its pages and sounds beside its executable. `--version` and
# `--help` answer at once and make nothing.
# Given a display it cannot open, it loads its desktop backend and says which display failed.
set -euo pipefail
# The venue server binds port 8080 on every interface, as the product does. Where a private network
# namespace can be made, the test runs in one, so that listener is reachable only through its own
# loopback and never meets another program's port 8080.
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$1
source "$(dirname "$(realpath "$0")")/program_ready.bash"
early_thread=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

# start_and_stop [signal [env assignment...]]: starts the program, checks its bridge, then sends the
# signal (INT unless given) and expects a clean stop within 10 s.
start_and_stop() {
  local signal=${1:-INT}
  shift || true
  # Emptied here, not only by the background job's redirection: that runs in the job, maybe after
  # the loop below has already read the last start's "database ready" from the file.
  : >"$work/out"
  env XDG_DOCUMENTS_DIR="$work/Documents" "$@" "$program" --headless >"$work/out" 2>&1 &
  local pid=$!
  wait_for_ready "$pid" "$work/out" "start"
  local port=$bridge_port token=$bridge_token
  answer=$(curl -s -X POST -H "X-Bridge-Token: $token" -H 'Content-Type: application/json' -d '{}' \
    "http://127.0.0.1:$port/__bridge/invoke/get_ips")
  [[ $answer == \[*\] ]] || { echo "get_ips answered $answer"; exit 1; }
  # Headless, none of the desktop's libraries is loaded: mapping them took most of the start.
  if grep -m 3 -E 'lib(gtk-3|gdk-3|webkit2gtk|javascriptcoregtk)' "/proc/$pid/maps"; then
    echo "the headless program maps the desktop's libraries"
    exit 1
  fi
  kill "-$signal" "$pid"
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    cat "$work/out"
    echo "SIG$signal did not stop the program"
    exit 1
  fi
  wait "$pid" || { cat "$work/out"; echo "program did not stop cleanly on SIG$signal"; exit 1; }
  grep -q 'stopping on signal' "$work/out" || { cat "$work/out"; echo "no stop logged"; exit 1; }
  cat "$work/out"
}

# `--version` and `--help`, anywhere on the command line, answer before anything of the start-up:
# no log folder, no database, no port.
mkdir "$work/asked"
for ask in --version '--headless --help'; do
  status=0
  # shellcheck disable=SC2086
  answer=$(cd "$work/asked" && env XDG_DOCUMENTS_DIR="$work/asked/Documents" XDG_DATA_HOME="$work/asked/data" \
    "$program" $ask 2>&1) || status=$?
  [[ $status == 0 ]] || { echo "$answer"; echo "$ask: exit $status"; exit 1; }
  [[ -z $(ls -A "$work/asked") ]] || { ls -RA "$work/asked"; echo "$ask made files"; exit 1; }
done
[[ $(cd "$work/asked" && "$program" --version) == "quorvanel 0.1.41" ]] || { echo "--version answered otherwise"; exit 1; }
help=$("$program" --help)
[[ $help == "Usage: quorvanel [--headless]"* && $help == *"--headless  open no window"* ]] ||
  { echo "$help"; echo "--help names no --headless"; exit 1; }

# Started from an empty folder, it has its pages and sounds: it says nothing is missing.
cd "$work"
start_and_stop
! grep -q 'is missing, so' "$work/out" || { grep 'is missing' "$work/out"; echo "a folder said missing"; exit 1; }
db="$work/Documents/Quorvanel/database/quorvaneldb.sqlite"
[[ -f $db ]] || { echo "no database file"; exit 1; }
[[ -d "$work/Documents/Quorvanel/stores" ]] || { echo "no stores folder"; exit 1; }
versions=$(sqlite3 "$db" 'SELECT count(*) FROM __schema_migrations')
[[ $versions == 18 ]] || { echo "expected 18 versions, found $versions"; exit 1; }
grep -q 'applied migration 20251017000001' "$work/out"
grep -Eq '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[src\]\[INFO\] ' "$work/out"
log="$work/data/com.quorvanel.app/logs/Quorvanel.log"
grep -q 'applied migration 20251017000001' "$log" || { echo "the log file lacks the start-up"; exit 1; }

start_and_stop
grep -q 'database schema is up to date' "$work/out"
[[ $(grep -c 'database schema is up to date' "$log") == 1 ]] || { echo "a line written twice to the log file"; exit 1; }

# The library's thread blocks no signal, so the kernel may hand it a signal sent to the process: its
# default action (SIGTERM) would end the program at once, and SIGINT, which this script's background
# jobs start with ignored, would be lost. A sanitized program must be told that the library comes first.
preloaded=(LD_PRELOAD="$early_thread" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
start_and_stop INT "${preloaded[@]}"
start_and_stop TERM "${preloaded[@]}"

expect_fatal() {
  local text=$1; shift
  local status=0
  "$@" >"$work/out" 2>&1 || status=$?
  [[ $status == 101 ]] || { cat "$work/out"; echo "expected status 101, got $status"; exit 1; }
  grep -q "$text" "$work/out" || { cat "$work/out"; echo "no '$text' in the output"; exit 1; }
}

mkdir -p "$work/Broken/Quorvanel/database"
head -c 4096 /dev/zero | tr '\0' 'x' >"$work/Broken/Quorvanel/database/quorvaneldb.sqlite"
expect_fatal 'file is not a database' env XDG_DOCUMENTS_DIR="$work/Broken" "$program" --headless
# Without HOME the home comes from the password database; a start with no home at all is in
# program_folders_test.sh, where that database can be made to hold none.

# Given a display, the program loads the desktop backend it carries (every function the backend takes
# from the program is there) and only then finds that this display cannot be opened: it says so and
# ends with status 1.
status=0
env -u WAYLAND_DISPLAY DISPLAY=:64999 XDG_DOCUMENTS_DIR="$work/Documents" "$program" >"$work/out" 2>&1 || status=$?
[[ $status == 1 ]] || { cat "$work/out"; echo "expected status 1 without a display to open, got $status"; exit 1; }
grep -q '^cannot open the display :64999$' "$work/out" || { cat "$work/out"; echo "no display error"; exit 1; }
echo "ok"
