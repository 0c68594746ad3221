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
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -INT "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# From the repository folder, where the program finds the venue pages.
cd "$here/../.."
XDG_DATA_HOME="$work/data" XDG_DOCUMENTS_DIR="$work/Documents" prlimit --nofile=1024:1024 \
  "$program" --headless >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q 'venue server listening on 0.0.0.0:8080' "$work/out" && grep -q '^main window: ' "$work/out" && break
  sleep 0.05
done
grep -q 'venue server listening on 0.0.0.0:8080' "$work/out" || { cat "$work/out"; echo "the program did not start"; exit 1; }
address=$(sed -n 's/^main window: //p' "$work/out" | head -1)
bridge_port=$(sed -E 's#^http://127\.0\.0\.1:([0-9]+)/.*#\1#' <<<"$address")
token=${address##*#token=}
grep 'open-file limit' "$work/out" || true

descriptors() { ls "/proc/$pid/fd" | wc -l; }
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
