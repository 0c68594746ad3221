#!/usr/bin/env bash
# The web storage written without pause and killed with SIGKILL, round after round: after each kill
# its file is whole, and no temporary file but the one fixed name is ever left beside it.
set -euo pipefail
writer=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for round in $(seq 1 12); do
  "$writer" web-write "$work" >"$work/out" 2>&1 &
  pid=$!
  # A few whole writes first, then the kill at some point of a later one.
  for _ in $(seq 1 400); do
    grep -q 'changed 2$' "$work/out" && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "writer ended early"; exit 1; }
    sleep 0.01
  done
  sleep "0.0$((RANDOM % 10))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  "$writer" web-check "$work" >/dev/null || { echo "round $round: the file is not whole"; exit 1; }
  left=$(cd "$work" && ls -A | grep -v -x -e out -e web-storage.json -e web-storage.json.tmp || true)
  if [ -n "$left" ]; then
    echo "round $round left files beside the storage:"
    echo "$left"
    exit 1
  fi
done
echo "ok"
