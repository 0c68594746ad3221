#!/usr/bin/env bash
# A jury phone while devices keep the decoder busy: one, two and four addresses (127.0.1.x), each
# with 256 kept-alive connections posting 64 KiB gzip bodies of empty dynamic-Huffman blocks to
# PUT "/stream" (no key needed): the most unpacking work a body of that size can ask, and nothing
# out. Meanwhile a phone on 127.0.0.3 posts plain scores and one on 127.0.0.4 gzip-compressed ones,
# one after another on new connections. Prints, for each count of addresses, each phone's posts:
# their count, the share answered within 2 s, the median and the slowest. Then the exit under eight
# such addresses: SIGTERM, and the time until the program has exited.
#
# The network tests' own cases (tests/venue/hostile_devices.py decoding_flood and flood_until_gone)
# play the devices; this runs them without their bounds. The headless release program runs in a
# private network namespace of the run's own (port 8080), once for each row.
#   bench/decoding_flood.sh [build folder, default build/release] [seconds of posts, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
seconds=${2:-10}
[[ $(ip -o link show | wc -l) == 1 ]] || { echo "not in a private network namespace of this run's own"; exit 1; }
source tests/venue/venue_program.bash
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); program $build/src/quorvanel"

for addresses in 1 2 4; do
  start_program "$build/src/quorvanel"
  sleep 1
  FLOOD_ADDRESSES=$addresses FLOOD_SECONDS=$seconds python3 tests/venue/hostile_devices.py decoding_flood \
    "$pid" "$bridge_port" "$token" | grep -E "flooding address" || true
  stop_program
done

start_program "$build/src/quorvanel"
sleep 1
stop_under_flood
echo "SIGTERM under eight flooding addresses: exit status $stop_status after $stop_ms ms"
