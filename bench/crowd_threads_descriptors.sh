#!/usr/bin/env bash
# The program under a desktop session's open-file limit of 1024 (soft and hard, so it cannot raise
# it) while slowhttptest crowds the venue server from one address of its own (127.0.0.2): first
# slow headers (-H, 4000 connections at 200 a second, a header line every 3 s, on GET /jury), then
# slow bodies (-B, the same on PUT /stream with a Content-Length of 8192). Meanwhile a jury phone on
# 127.0.0.3 loads its page and posts a score every 200-250 ms, each on a new connection with a 2 s
# timeout, and the desk calls the bridge every 500 ms (bench/jury_phone.py). Prints, for each
# attack: the phone's and the bridge's answers within 2 s (count, share, median), the program's
# threads, descriptors and venue connections before, at their peak during the attack (sampled every
# 0.2 s) and 10 s after it ended, and what slowhttptest itself saw.
#
# slowhttptest has no option for its source address, so its target is 127.0.0.2, and a route of
# the run's private network namespace gives connections to 127.0.0.2 that address as their source
# too: the cap for one client address falls on the attacker alone, never on the phone or the desk.
# Takes about 2.5 minutes with the default attack length.
#   bench/crowd_threads_descriptors.sh [build folder, default build/release] [attack seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z ${IN_PRIVATE_NETWORK:-} ]]; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build/release}
attack_seconds=${2:-60}
for tool in slowhttptest python3 prlimit ss ip; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: apt-get install slowhttptest python3 util-linux iproute2)"; exit 1; }
done
attacker=127.0.0.2
phone=127.0.0.3
# A route of the namespace's own: a fresh namespace has no link but lo, and the machine's routes are
# never touched.
[[ $(ip -o link show | wc -l) == 1 ]] || { echo "not in a private network namespace of this run's own"; exit 1; }
ip route replace local "$attacker" dev lo src "$attacker" table local
source tests/venue/venue_program.bash

start_program "$build/src/quorvanel" prlimit --nofile=1024:1024
grep 'open-file limit' "$work/out" || true
echo "machine: $(nproc) cores; attack length ${attack_seconds} s"
sleep 2  # past the start's own work
figures() { echo "threads $(threads), descriptors $(descriptors), venue connections $(venue_connections)"; }
echo "before any attack: $(figures)"

# attack <name> <slowhttptest arguments...>
attack() {
  local name=$1
  shift
  local peak_threads=0 peak_descriptors=0 peak_connections=0 peak_attacker=0 t d c a ended
  echo "== $name: slowhttptest $* -c 4000 -i 3 -l $attack_seconds -r 200"
  slowhttptest "$@" -c 4000 -i 3 -l "$attack_seconds" -r 200 -g -o "$work/$name" >"$work/$name.out" 2>&1 &
  local attack_pid=$!
  helpers+=("$attack_pid")
  python3 bench/jury_phone.py "$bridge_port" "$token" 8080 "$attack_seconds" "$phone" >"$work/$name.phone" 2>&1 &
  local phone_pid=$!
  helpers+=("$phone_pid")
  local started=$SECONDS
  # Until slowhttptest has ended, and never longer than the attack and half a minute.
  while kill -0 "$attack_pid" 2>/dev/null && ((SECONDS - started < attack_seconds + 30)); do
    t=$(threads) d=$(descriptors) c=$(venue_connections)
    a=$(ss -Htn state established "( sport = :8080 and dst $attacker )" | wc -l)
    ((t > peak_threads)) && peak_threads=$t
    ((d > peak_descriptors)) && peak_descriptors=$d
    ((c > peak_connections)) && peak_connections=$c
    ((a > peak_attacker)) && peak_attacker=$a
    sleep 0.2
  done
  ended=$SECONDS
  kill "$attack_pid" 2>/dev/null || true
  wait "$attack_pid" 2>/dev/null || true
  # The phone's figures are those of the attack: it stops when slowhttptest does (which is early
  # once the server has closed every one of its connections).
  kill -TERM "$phone_pid" 2>/dev/null || true
  wait "$phone_pid" || { cat "$work/$name.phone"; echo "the phone did not finish"; exit 1; }
  echo "slowhttptest ran $((ended - started)) s; $(sed 's/\x1b\[[0-9;]*m//g' "$work/$name.out" | grep -m1 -i 'exit status' || echo 'no exit status')"
  # The csv's columns: seconds, closed, pending, connected, and service available (0 when its probe
  # went unanswered; the probe comes from the attacker's address, over its cap).
  awk -F, 'NR > 1 { if ($4 > m) m = $4; if ($5 == 0) down++ } END { printf "slowhttptest: at most %d connected at once; %d of %d seconds it found the service unavailable\n", m, down, NR - 1 }' \
    "$work/$name.csv"
  cat "$work/$name.phone"
  echo "peak during the attack: threads $peak_threads, descriptors $peak_descriptors, venue connections $peak_connections ($peak_attacker from $attacker)"
  sleep $((ended + 10 > SECONDS ? ended + 10 - SECONDS : 0))
  echo "10 s after the attack: $(figures)"
}

attack slow_headers -H -u "http://$attacker:8080/jury"
attack slow_bodies -B -s 8192 -t PUT -u "http://$attacker:8080/stream"
