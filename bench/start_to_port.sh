#!/usr/bin/env bash
# The time from starting the program on an empty Documents folder (a new database: every migration)
# until the venue server accepts on port 8080, and the same on the second start (nothing to migrate).
# Runs in a private network namespace, so port 8080 is this run's own.
#   bench/start_to_port.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
program=$build/src/quorvanel
[[ -x $program ]] || program=$(find "$build" -maxdepth 2 -name quorvanel -type f -perm -u+x | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

start() {
  local begin end pid
  begin=$(date +%s%N)
  XDG_DOCUMENTS_DIR="$work/Documents" "$program" --headless >"$work/out" 2>&1 &
  pid=$!
  until (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "the program ended"; exit 1; }
  done
  end=$(date +%s%N)
  echo "$1: $(( (end - begin) / 1000 )) µs to port 8080"
  kill -INT "$pid"
  wait "$pid" || true
}

start "new database"
start "second start"
