#!/usr/bin/env bash
# The speed and memory rows of the operator's day against a release build, in one run: the class
# screens, trees and the program's memory over a session of 85 classes in headless Chromium
# (bench/feel.mjs), the jury's road (bench/jury_road.mjs), the headless start to port 8080 and the
# desktop start (bench/start_to_port.sh, bench/desktop_start.sh), with the machine's load at the
# start and the end. Not run by CI: it takes a few minutes.
#   bench/feel.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
export QUORVANEL_E2E_LAUNCHER=$build/tests/quorvanel_e2e_launcher
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
node bench/feel.mjs 85
node bench/jury_road.mjs
bench/start_to_port.sh "$build"
bench/desktop_start.sh "$build" | tail -1
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
