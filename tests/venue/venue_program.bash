# Sourced by the network tests (hostile_devices_test.sh, crowded_network_test.sh) and the venue
# server's connection benchmarks (bench/idle_connections.sh, bench/crowd_threads_descriptors.sh): the
# headless program started from the repository folder on a data folder of its own, its bridge address
# and token, and what /proc says about it.
#
# The caller has entered a private network namespace (port 8080 is the run's own) and cd'd to the
# repository folder, where the program finds view/.

work=$(mktemp -d)
pid=
stop_program() {
  [[ -n $pid ]] && kill -INT "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  pid=
}

# Processes of the run's own (a crowd, a phone) that go with the program when the script ends: add
# each one's pid to `helpers`.
helpers=()
cleanup() {
  for helper in "${helpers[@]}"; do kill "$helper" 2>/dev/null || true; done
  stop_program
  rm -rf "$work"
}
trap cleanup EXIT

# start_program <program> [command before it, e.g. prlimit --nofile=1024:1024]
# Sets pid, bridge_port and token; waits up to 30 s for the venue server and the main window.
start_program() {
  local program=$1
  shift
  XDG_DATA_HOME="$work/data" XDG_DOCUMENTS_DIR="$work/Documents" "$@" "$program" --headless \
    >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    grep -q 'venue server listening on 0.0.0.0:8080' "$work/out" && grep -q '^main window: ' "$work/out" && break
    sleep 0.05
  done
  grep -q 'venue server listening on 0.0.0.0:8080' "$work/out" || { cat "$work/out"; echo "the program did not start"; exit 1; }
  local address
  address=$(sed -n 's/^main window: //p' "$work/out" | head -1)
  bridge_port=$(sed -E 's#^http://127\.0\.0\.1:([0-9]+)/.*#\1#' <<<"$address")
  token=${address##*#token=}
}

threads() { awk '/^Threads:/{print $2}' "/proc/$pid/status"; }
descriptors() { ls "/proc/$pid/fd" | wc -l; }
# Connections the venue server holds open, as the kernel sees them.
venue_connections() { ss -Htn state established '( sport = :8080 )' | wc -l; }
# utime + stime in clock ticks; the fields after the command name, which may hold spaces.
cpu_ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}'; }

# stop_under_flood: SIGTERM to the program once eight addresses keep its decoder busy
# (hostile_devices.py flood_until_gone), and the time until it has exited. Sets stop_status and
# stop_ms; the program is gone after it.
stop_under_flood() {
  python3 tests/venue/hostile_devices.py flood_until_gone "$pid" "$bridge_port" "$token" >"$work/flood" 2>&1 &
  helpers+=("$!")
  for _ in $(seq 1 100); do grep -q flooding "$work/flood" && break; sleep 0.05; done
  sleep 2
  local start
  start=$(date +%s%N)
  kill -TERM "$pid"
  stop_status=0
  wait "$pid" || stop_status=$?
  pid=
  stop_ms=$((($(date +%s%N) - start) / 1000000))
}
