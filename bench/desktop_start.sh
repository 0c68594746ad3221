#!/usr/bin/env bash
# The start of the program with its desktop windows against the headless start, in the same run on
# the same machine: the time from starting the program until the start window's first painted page
# (its web view drawn once after the page has loaded, on a virtual X server), and until the headless
# program prints "main window:". Ten starts of each, alternating, on a database made before; prints
# every time and the medians.
#   bench/desktop_start.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
if [[ -z ${ON_VIRTUAL_DISPLAY:-} ]]; then
  exec env ON_VIRTUAL_DISPLAY=1 xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
build=${1:-build/release}
program=$build/src/quorvanel
launcher=$build/tests/quorvanel_desktop_launcher
[[ -x $program && -x $launcher ]] || { echo "build $program and $launcher first"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_DOCUMENTS_DIR=$work/Documents
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
STARTS=10

# Microseconds from starting the command until its output has a line matching the pattern.
time_to() {
  local pattern=$1; shift
  local begin end pid
  : >"$work/out"
  begin=$(date +%s%N)
  "$@" >"$work/out" 2>&1 </dev/null &
  pid=$!
  until grep -q "$pattern" "$work/out"; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "the program ended"; exit 1; }
  done
  end=$(date +%s%N)
  kill -INT "$pid"
  wait "$pid" || true
  echo $(((end - begin) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

time_to '^main window:' "$program" --headless >/dev/null  # makes the database
desktop=() headless=()
for i in $(seq 1 $STARTS); do
  desktop+=("$(time_to '^window-state: main .*painted=1' "$launcher")")
  headless+=("$(time_to '^main window:' "$program" --headless)")
  echo "start $i: desktop ${desktop[-1]} µs to the first painted page, headless ${headless[-1]} µs to the address"
done
echo "median of $STARTS: desktop $(printf '%s\n' "${desktop[@]}" | median) µs, headless $(printf '%s\n' "${headless[@]}" | median) µs"
