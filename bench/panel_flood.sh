#!/usr/bin/env bash
# One device with the jury keys floods the desk with panel and state requests (bench/panel_flood.py
# attach: PUT "/jury-panel" for jury 3 and for jury 7, PUT "/stream", from 127.0.0.2 on 64
# connections) while a jury-3 phone, a jury-5 phone and an overlay follow their streams, another
# phone on 127.0.0.3 loads its page and posts a score every 200-250 ms and the desk calls the bridge
# and presses an operator's kata score every 500 ms (bench/jury_phone.py, which seeds the kata
# match). No window shows the match, so the relay cannot answer a panel request. Prints the requests
# answered, each stream's messages a second, the bytes the program logged (its output and its log
# file) over the flood, and the phone's and the desk's answers (median, slowest).
#
# The headless program runs in a private network namespace of the run's own (port 8080).
#   bench/panel_flood.sh [build folder, default build/release] [seconds, default 10] [connections, default 64; 0: no flood]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
seconds=${2:-10}
connections=${3:-64}
source tests/venue/venue_program.bash
start_program "$build/src/quorvanel"
sleep 2  # past the start's own work
log_file=$(find "$work/data" -name '*.log' | head -1)
# The phone counts from 3 s on, once the streams are open and the flood has begun.
python3 bench/jury_phone.py "$bridge_port" "$token" 8080 "$((seconds + 2))" 127.0.0.3 3 >"$work/phone" 2>&1 &
phone_pid=$!
helpers+=("$phone_pid")
sleep 1
python3 bench/panel_flood.py attach 8080 "$bridge_port" "$token" "$seconds" "$connections" "$work/out" $log_file
wait "$phone_pid" || { cat "$work/phone"; echo "the phone did not finish"; exit 1; }
cat "$work/phone"
