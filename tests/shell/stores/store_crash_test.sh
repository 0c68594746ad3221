#!/usr/bin/env bash
# A store that keeps changing, killed with SIGKILL: its file holds a whole state, and one that is
# at least as new as the changes made a while before the kill (they had time to be written).
set -euo pipefail
writer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$writer" write "$work" >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 400); do
  grep -q 'changed 50$' "$work/out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "writer ended early"; exit 1; }
  sleep 0.05
done
# Every change up to this one is older than the write delay by the time of the kill.
sleep 1.5
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
"$writer" check "$work" 50
echo "ok"
