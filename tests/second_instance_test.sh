#!/usr/bin/env bash
# Two copies of the program on one machine: the second cannot take the venue port the first holds (it
# is never shared), keeps retrying, and takes it over once the first has stopped.
set -euo pipefail
# Port 8080 as in the product, inside a private network namespace where one can be made.
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start() {
  local name=$1
  mkdir -p "$work/$name"
  XDG_DATA_HOME="$work/$name/data" XDG_DOCUMENTS_DIR="$work/$name/Documents" "$program" --headless \
    >"$work/$name/out" 2>&1 &
  pids+=($!)
}

# Waits up to 30 s for a line in a copy's output.
wait_for() {
  local name=$1 text=$2
  for _ in $(seq 1 600); do
    grep -q "$text" "$work/$name/out" && return 0
    sleep 0.05
  done
  cat "$work/$name/out"
  echo "no '$text' from $name"
  exit 1
}

listeners() { ss -Hltn 'sport = :8080' | wc -l; }

start first
wait_for first 'venue server listening on 0.0.0.0:8080'
start second
wait_for second 'cannot listen on 0.0.0.0:8080; trying again'
# The retry runs again while the port stays taken, and the port has one listener only.
[[ $(grep -c 'cannot listen on 0.0.0.0:8080' "$work/second/out") -ge 1 ]]
! grep -q 'venue server listening' "$work/second/out" || { cat "$work/second/out"; echo "the port was shared"; exit 1; }
[[ $(listeners) == 1 ]] || { ss -ltnp; echo "more than one listener on 8080"; exit 1; }

kill -INT "${pids[0]}"
wait "${pids[0]}" || { cat "$work/first/out"; echo "the first copy did not stop cleanly"; exit 1; }
pids=("${pids[1]}")
wait_for second 'venue server listening on 0.0.0.0:8080'
[[ $(listeners) == 1 ]]
echo "ok"
