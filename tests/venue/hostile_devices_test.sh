#!/usr/bin/env bash
# One device on the venue network (or one local program at the bridge) that breaks the rules on
# purpose, against the headless program in a network of its own: hostile_devices.py <case> plays it
# and the devices that must still be served. The program is started for each case, under the limits
# the case is about: 2 MiB stacks for the long path, an open-file limit of 1024 for the idle crowd.
#
#     hostile_devices_test.sh <program> <case>
set -euo pipefail
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$1
case=$2
here=$(cd "$(dirname "$0")" && pwd)
# From the repository folder, where the program finds the venue pages.
cd "$here/../.."
source tests/venue/venue_program.bash

# The limits the case is about, soft and hard, for the program alone, so that it cannot raise them.
limits=()
case $case in
  long_path) limits=(prlimit --stack=2097152) ;;  # its threads get 2 MiB stacks too
  idle_at_cap | cap_under_churn) limits=(prlimit --nofile=1024:1024) ;;
esac
start_program "$program" "${limits[@]}"
grep 'open-file limit' "$work/out" || true
VENUE_CAP=$(sed -n 's/.*venue connections at most \([0-9]*\),.*/\1/p' "$work/out" | head -1)
export VENUE_CAP

# The stop under a flood of costly bodies: SIGTERM once the flood is under way, timed until the
# program has exited.
if [[ $case == exit_under_decoding ]]; then
  stop_under_flood
  echo "SIGTERM under eight addresses of costly bodies: exit status $stop_status after $stop_ms ms"
  if ((stop_status != 0 || stop_ms > 3000)); then
    tail -20 "$work/out"
    echo "FAILED: the exit must be 0 within 3000 ms"
    exit 1
  fi
  echo ok
  exit 0
fi

status=0
python3 "$here/hostile_devices.py" "$case" "$pid" "$bridge_port" "$token" || status=$?
if ! kill -0 "$pid" 2>/dev/null || grep -q '^State:.*zombie' "/proc/$pid/status" 2>/dev/null; then
  ended=0
  wait "$pid" 2>/dev/null || ended=$?
  pid=
  tail -20 "$work/out"
  echo "the program ended during the case, exit status $ended$( ((ended > 128)) && echo " (signal $((ended - 128)))")"
  exit 1
fi
if ((status != 0)); then
  tail -20 "$work/out"
  exit 1
fi
kill -INT "$pid"
wait "$pid" || { tail -20 "$work/out"; echo "the program did not stop cleanly"; exit 1; }
pid=
echo ok
