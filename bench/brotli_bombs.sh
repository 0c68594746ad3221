#!/usr/bin/env bash
# A jury phone while one device sends brotli bombs: from 127.0.0.2, PUT "/stream" with
# "Content-Encoding: br" and an 809-byte body that unpacks to 1 GiB of zeros, 32 requests in flight
# at all times, each on a new connection (bench/hostile_device.py). Meanwhile a jury phone on
# 127.0.0.3 loads "/jury?jury=1&key=<key>" and posts a score every 200-250 ms, each on a new
# connection with a 2 s timeout, and the desk calls the bridge every 500 ms (bench/jury_phone.py).
# Prints the phone's and the desk's answers within 2 s (count, share, median, slowest), how the bombs
# were answered, and the program's CPU over the attack. Target: at least 99 % of the phone's page
# loads and posts within 2 s, median under 10 ms.
#
# The headless release program runs in a private network namespace of the run's own (port 8080).
# Takes about the attack length and 10 s.
#   bench/brotli_bombs.sh [build folder, default build/release] [attack seconds, default 20] [at once, default 32]
set -euo pipefail
cd "$(dirname "$0")/.."
# The bomb is made with Debian's brotli tool; installed here, before the namespace cuts the network.
if ! command -v brotli >/dev/null; then
  if [[ $(id -u) == 0 ]]; then
    apt-get install -y brotli >/dev/null || { apt-get update >/dev/null && apt-get install -y brotli >/dev/null; }
  fi
  command -v brotli >/dev/null || { echo "needs brotli (Debian: apt-get install brotli)"; exit 1; }
fi
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
attack_seconds=${2:-20}
at_once=${3:-32}
for tool in python3 ip; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: apt-get install python3 iproute2)"; exit 1; }
done
[[ $(ip -o link show | wc -l) == 1 ]] || { echo "not in a private network namespace of this run's own"; exit 1; }
attacker=127.0.0.2
phone=127.0.0.3
source tests/venue/venue_program.bash

# Zeros pack to almost nothing: 1 GiB at quality 5 with a 16 MiB window is 809 bytes.
head -c 1G /dev/zero | brotli -q 5 -w 24 -c >"$work/bomb.br"
echo "bomb: $(wc -c <"$work/bomb.br") bytes, unpacking to $(brotli -d -c "$work/bomb.br" | wc -c) bytes"

start_program "$build/src/quorvanel"
echo "machine: $(nproc) cores; program $build/src/quorvanel; attack length ${attack_seconds} s, $at_once at once"
sleep 2  # past the start's own work

python3 bench/hostile_device.py bombs 8080 "$attacker" "$attack_seconds" "$work/bomb.br" "$at_once" \
  >"$work/bombs" 2>&1 &
helpers+=("$!")
bombs_pid=$!
ticks_before=$(cpu_ticks)
rss_peak=0
python3 bench/jury_phone.py "$bridge_port" "$token" 8080 "$attack_seconds" "$phone" >"$work/phone" 2>&1 &
phone_pid=$!
helpers+=("$phone_pid")
while kill -0 "$phone_pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/{print $2}' "/proc/$pid/status")
  ((rss > rss_peak)) && rss_peak=$rss
  sleep 0.2
done
wait "$phone_pid" || { cat "$work/phone"; echo "the phone did not finish"; exit 1; }
wait "$bombs_pid" || { cat "$work/bombs"; echo "the bombs did not finish"; exit 1; }
ticks_after=$(cpu_ticks)
cat "$work/phone" "$work/bombs"
awk -v t="$((ticks_after - ticks_before))" -v s="$attack_seconds" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "program CPU over the attack: %.1f s in %d s (%.2f cores)\n", t / hz, s, t / hz / s }'
echo "program VmRSS at its peak during the attack: $((rss_peak / 1024)) MiB"
kill -0 "$pid" 2>/dev/null || { tail -20 "$work/out"; echo "the program did not survive"; exit 1; }
