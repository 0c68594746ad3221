#!/usr/bin/env bash
# The speed and memory rows of the operator's day against a release build, in one run, with the
# machine's load at the start and the end:
#   headless Chromium: the class screens, trees and the program's memory over a session of 85 classes
#     (bench/feel.mjs); "Ippon" to the operator's own score and to the scoreboard, and a match opened
#     into the open operator window (bench/board_road.mjs); the jury's road (bench/jury_road.mjs);
#   the desktop windows (WebKitGTK under Xvfb): class screens, trees, a match opened, "Ippon" and
#     "Sensu", the operator window's web process over 20 matches and the three windows idle
#     (bench/desktop_feel.mjs);
#   the headless start to port 8080 and the desktop start (bench/start_to_port.sh, bench/desktop_start.sh).
# A part an older build cannot run prints "n/a" with the reason, and the rest goes on. Not run by CI:
# it takes about five minutes.
#   bench/feel.sh [build folder, default build/release]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
export QUORVANEL_E2E_LAUNCHER=$build/tests/quorvanel_e2e_launcher
export QUORVANEL_DESKTOP_LAUNCHER=$build/tests/quorvanel_desktop_launcher

# Runs one part; when it fails, says so with the last lines it wrote, and goes on.
part() {
  local name=$1
  shift
  local out
  out=$(mktemp)
  echo "== $name"
  if ! "$@" >"$out" 2>&1; then
    tail -25 "$out"
    echo "  $name: n/a (it ended with an error; its last lines are above)"
  else
    cat "$out"
  fi
  rm -f "$out"
}

echo "build: $build"
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
part "Chromium: class screens, trees, the program's memory" node bench/feel.mjs 85
part "Chromium: \"Ippon\" to the scores, a match opened" node bench/board_road.mjs 20 20
part "Chromium: the jury's road" node bench/jury_road.mjs
part "desktop: the operator's rows" node bench/desktop_feel.mjs "$build" 6 20
part "headless start to port 8080" bench/start_to_port.sh "$build"
part "desktop start" sh -c 'bench/desktop_start.sh "$1" | tail -1' sh "$build"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
