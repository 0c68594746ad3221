#!/usr/bin/env bash
# What idle kept-alive connections cost the headless program: its CPU over 10 s (utime + stime from
# /proc/<pid>/stat, as a share of one core: "cores busy") with no connection, then with 500
# connections to the venue server that each sent one whole "GET /jury HTTP/1.1" with keep-alive, read
# the answer and stay open idle (bench/idle_clients.py, from five loopback addresses, 100 each, under
# the cap for one address). The target is under 0.02 of a core. Prints the program's threads and
# descriptors before and with the connections, and how many the server still holds at the end.
# Runs in a private network namespace (the venue port is 8080); takes about 30 s.
#   bench/idle_connections.sh [build folder, default build/release] [connections, default 500]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
connections=${2:-500}
measure_seconds=10
source tests/venue/venue_program.bash

# cores_busy <seconds>: the program's CPU over that long, in cores.
cores_busy() {
  local ticks_before ticks_after start end
  ticks_before=$(cpu_ticks)
  start=$(date +%s.%N)
  sleep "$1"
  ticks_after=$(cpu_ticks)
  end=$(date +%s.%N)
  awk -v t="$((ticks_after - ticks_before))" -v s="$start" -v e="$end" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.4f cores busy (%d ticks of 1/%d s in %.2f s)", t / hz / (e - s), t, hz, e - s }'
}

start_program "$build/src/quorvanel"
grep 'open-file limit' "$work/out" || true
echo "machine: $(nproc) cores"
sleep 2  # past the start's own work
echo "no connections: threads $(threads), descriptors $(descriptors)"
echo "no connections: $(cores_busy "$measure_seconds")"

python3 bench/idle_clients.py 8080 "$connections" $((measure_seconds + 20)) >"$work/clients.out" 2>&1 &
clients=$!
helpers+=("$clients")
for _ in $(seq 1 600); do
  grep -q '^ready' "$work/clients.out" && break
  kill -0 "$clients" 2>/dev/null || break
  sleep 0.05
done
grep -q '^ready' "$work/clients.out" || { cat "$work/clients.out"; echo "the connections did not open"; exit 1; }
echo "clients: $(cat "$work/clients.out")"
sleep 1  # the last answers are written and every connection is waiting
echo "$connections idle connections: threads $(threads), descriptors $(descriptors), open at the server $(venue_connections)"
echo "$connections idle connections: $(cores_busy "$measure_seconds")"
echo "$connections idle connections, after the measurement: threads $(threads), descriptors $(descriptors), open at the server $(venue_connections)"
