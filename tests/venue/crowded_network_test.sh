#!/usr/bin/env bash
# The program under a desktop session's open-file limit of 1024 (soft and hard, so it cannot raise
# it): one address on the venue network opens far more connections than its cap and drips their
# headers, then their bodies, while a jury phone on another address loads its page and posts scores
# and the desk calls the bridge. The phone and the bridge are answered every time, and once the crowd
# leaves the program holds no more descriptors than before it came.
set -euo pipefail
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# From the repository folder, where the program finds the venue pages.
cd "$here/../.."
source tests/venue/venue_program.bash
start_program "$program" prlimit --nofile=1024:1024
grep 'open-file limit' "$work/out" || true

before=$(descriptors)
python3 "$here/crowded_network.py" "$bridge_port" "$token" 8080 3000 8 || {
  tail -20 "$work/out"
  echo "the phone or the bridge went unanswered while one address crowded the venue server"
  exit 1
}
# Every connection of the crowd is gone a moment after it leaves.
for _ in $(seq 1 100); do
  (( $(descriptors) <= before + 8 )) && break
  sleep 0.1
done
after=$(descriptors)
echo "descriptors: $before before the crowd, $after after it"
(( after <= before + 8 )) || { echo "the crowd's connections stayed open"; exit 1; }
kill -INT "$pid"
wait "$pid" || { tail -20 "$work/out"; echo "the program did not stop cleanly"; exit 1; }
pid=
echo ok
