#!/usr/bin/env bash
# What the desktop scoreboard's rendering after a point costs, part by part: bench/desktop_board_road.mjs
# run with one part of the board's look taken away at a time (a style laid over the board's own), or
# with one setting of WebKit's rendering changed, the variants interleaved round after round so that
# the machine's load falls on all of them alike. Prints each run's "frame -> its rendering done" and
# "press -> scoreboard rendered" lines, with the load at the start and the end.
#   bench/board_paint.sh [build folder, default build/release] [rounds, default 2] [presses, default 20]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
rounds=${2:-2}
presses=${3:-20}
export QUORVANEL_DESKTOP_LAUNCHER=$build/tests/quorvanel_desktop_launcher

# name|style|environment (VAR=value, or empty)
variants=(
  "as drawn||"
  "no side gradients|[data-testid^=side-] > [aria-hidden] { background: none !important; }|"
  "no rounded score boxes|[data-box=score] { border-radius: 0 !important; }|"
  "no pictures|[data-testid=panel-match] img { display: none !important; }|"
  "no text in the information line|[data-testid=panel-match] > div > div:last-child { visibility: hidden !important; }|"
  "CPU painting (Skia)||WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"
)

echo "build: $build; load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
for ((round = 1; round <= rounds; round++)); do
  for variant in "${variants[@]}"; do
    IFS='|' read -r name style environment <<<"$variant"
    echo "== round $round: $name"
    BOARD_STYLE="$style" env ${environment:+"$environment"} node bench/desktop_board_road.mjs "$presses" 2>&1 |
      grep -E " -> |no press" | sed 's/^ */  /'
  done
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
