#!/usr/bin/env bash
# What the program's memory does under connections whose request never ends a line: from 127.0.0.2,
# four connections at once (by default), each a chunked PUT "/stream" (no key needed) whose first
# chunk's size line never ends ("1;aaaa..."), or with "trailer" a body whose trailer never ends,
# written as fast as the server takes it for 10 s (bench/hostile_device.py). Samples the program's
# VmRSS every 0.1 s and reads its VmHWM; prints the RSS before, at its peak and 2 s after, the rise
# for each connection, and for each connection the bytes it got written, the answer and when it
# ended. The server should answer 400 once a line outgrows the connection's read buffer (20 KiB)
# and end the connection; the rise should stay within a small bound for each.
#
# A guard ends the attack early should the program grow by more than 6 GiB, so that a server
# without a bound cannot take the machine; the figures then say so.
# Runs in a private network namespace of its own (port 8080); takes about 20 s.
#   bench/endless_lines.sh [build folder, default build/release] [seconds, default 10] [connections, default 4] [extension|trailer]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
attack_seconds=${2:-10}
connections=${3:-4}
where=${4:-extension}
guard_kib=$((6 * 1024 * 1024))
[[ $(ip -o link show | wc -l) == 1 ]] || { echo "not in a private network namespace of this run's own"; exit 1; }
attacker=127.0.0.2
source tests/venue/venue_program.bash
status_kib() { awk -v f="$1:" '$1 == f {print $2}' "/proc/$pid/status"; }
# KiB as the figures read best: KiB below 1 MiB, else MiB.
mib() { awk -v k="$1" 'BEGIN { if (k < 1024 && k > -1024) printf "%d KiB", k; else printf "%.1f MiB", k / 1024 }'; }

start_program "$build/src/quorvanel"
echo "machine: $(nproc) cores; program $build/src/quorvanel; $connections connections, endless $where, ${attack_seconds} s"
sleep 2  # past the start's own work
before=$(status_kib VmRSS)
hwm_before=$(status_kib VmHWM)
echo "before: VmRSS $(mib "$before"), VmHWM $(mib "$hwm_before")"

python3 bench/hostile_device.py endless 8080 "$attacker" "$attack_seconds" "$connections" "$where" \
  >"$work/device" 2>&1 &
device=$!
helpers+=("$device")
peak=$before peak_at=0 guarded=
started=$(date +%s.%N)
while kill -0 "$device" 2>/dev/null; do
  rss=$(status_kib VmRSS)
  if ((rss > peak)); then
    peak=$rss
    peak_at=$(awk -v s="$started" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
  fi
  if [[ -z $guarded ]] && ((rss - before > guard_kib)); then
    guarded=$(awk -v s="$started" -v n="$(date +%s.%N)" 'BEGIN { printf "%.1f", n - s }')
    kill -TERM "$device" 2>/dev/null || true
  fi
  sleep 0.1
done
wait "$device" || { cat "$work/device"; echo "the device did not finish"; exit 1; }
hwm=$(status_kib VmHWM)
sleep 2
after=$(status_kib VmRSS)
cat "$work/device"
[[ -n $guarded ]] && echo "the guard ended the attack at $guarded s: the program grew by more than $(mib "$guard_kib")"
echo "VmRSS: before $(mib "$before"), peak $(mib "$peak") (sampled every 0.1 s, at ${peak_at} s), 2 s after the attack $(mib "$after")"
echo "VmHWM: before $(mib "$hwm_before"), after the attack $(mib "$hwm")"
echo "rise at the peak: $(mib $((peak - before))) in all, $(mib $(((peak - before) / connections))) for each connection; by VmHWM $(mib $(((hwm - hwm_before) / connections))) for each"
kill -0 "$pid" 2>/dev/null || { tail -20 "$work/out"; echo "the program did not survive"; exit 1; }
