#!/usr/bin/env bash
# The crash and fault figures of the built program, measured from outside as an unlucky venue or an
# attacker would meet them:
#   - kill -9 rounds while writing commands run: every command answered 200 is on disk afterwards and
#     the database passes its integrity check;
#   - a second program holding a read transaction while commands commit: the refused command says
#     so, every later one answered 200 is on disk after a clean stop;
#   - the limits: 200 MiB chunked bodies to the venue port (with the program's memory before and
#     after), deep JSON in store calls and commands, 1,024 event streams while a page is still
#     answered, an error text for a 10 MiB argument, the listen backlog.
# Usage: bench/fault_figures.sh <program> [kill rounds]. Runs in a private network namespace (the
# venue port is 8080); needs curl, sqlite3 and python3.
set -euo pipefail
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$(realpath "$1")
rounds=${2:-20}
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_DOCUMENTS_DIR="$work/Documents"
db="$work/Documents/Quorvanel/database/quorvaneldb.sqlite"
cd "$(dirname "$0")/.."

start() {
  "$program" --headless >"$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 1 400); do
    grep -q 'venue server listening' "$work/out" && break
    sleep 0.05
  done
  address=$(sed -n 's/^main window: //p' "$work/out")
  [[ $address =~ ^http://127\.0\.0\.1:([0-9]+)/#token=([0-9a-f]{32})$ ]] || { cat "$work/out"; exit 1; }
  port=${BASH_REMATCH[1]} token=${BASH_REMATCH[2]}
}
stop() { kill -INT "$pid"; wait "$pid" || true; pid=; }
call() {  # command, JSON body: prints "<status> <body>"
  curl -s -o "$work/body" -w '%{http_code}' -X POST -H "X-Bridge-Token: $token" \
    -H 'Content-Type: application/json' --data-binary "@-" "http://127.0.0.1:$port/__bridge/invoke/$1" <<<"$2"
  echo " $(head -c 300 "$work/body")"
}
event() {  # id: the save_event arguments of one event without classes
  printf '{"event":{"id":%d,"name":"e%d","tournament_system":"referchange","game_rule":"g","created_at":"2025-03-01T09:00:00","updated_at":null},"eventClasses":[]}' "$1" "$1"
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }

echo "== kill -9 rounds"
next=1 answered=0 lost=0 broken=0
: >"$work/answered"
for round in $(seq 1 "$rounds"); do
  start
  (
    while true; do
      id=$next; next=$((next + 1))
      reply=$(call save_event "$(event "$id")") || break
      [[ $reply == 200* ]] && echo "$id" >>"$work/answered"
    done
  ) &
  writer=$!
  sleep "1.$((RANDOM % 10))"
  kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=
  kill "$writer" 2>/dev/null || true; wait "$writer" 2>/dev/null || true
  next=$(( $(sort -n "$work/answered" | tail -1) + 1000 ))
  [[ $(sqlite3 "$db" 'PRAGMA integrity_check') == ok ]] || broken=$((broken + 1))
done
answered=$(wc -l <"$work/answered")
stored=$(sqlite3 "$db" 'SELECT id FROM events' | sort -n)
lost=$(comm -23 <(sort -n "$work/answered" | uniq) <(echo "$stored") | wc -l)
echo "rounds $rounds, commands answered 200: $answered, lost: $lost, integrity failures: $broken"

echo "== a second program reading while commands commit"
start
base=900000
(sqlite3 "$db" 'BEGIN; SELECT count(*) FROM events;' '.shell sleep 7' 'COMMIT;' >/dev/null) &
reader=$!
sleep 0.5
t0=$(date +%s.%N)
first=$(call save_event "$(event $base)")
t1=$(date +%s.%N)
wait "$reader"
later_ok=0
for i in $(seq 1 20); do [[ $(call save_event "$(event $((base + i)))") == 200* ]] && later_ok=$((later_ok + 1)); done
backup=$(call backup_db '{}')
stop
on_disk=$(sqlite3 "$db" "SELECT count(*) FROM events WHERE id > $base")
printf 'during the read: "%s" after %.1f s; after it: %d of 20 answered 200, %d on disk; backup_db: %s\n' \
  "$first" "$(awk "BEGIN {print $t1 - $t0}")" "$later_ok" "$on_disk" "$backup"

echo "== injected statement failures"
start
classes() {  # event id, first class id: two classes of the event
  local c='{"id":%d,"event_id":%d,"name":"c","type_":"kumite","category":"single","sub_category":"senior","botb":false,"checksum":"c","drawn_at":"2025-03-01T10:00:00","referchange_mode":"multiple","downloaded_at":"2025-03-01T11:00:00","tournament_system":"referchange"}'
  printf "[$c,$c]" "$2" "$1" "$(($2 + 1))" "$1"
}
with_classes() {  # event id, name, first class id
  printf '{"event":{"id":%d,"name":"%s","tournament_system":"referchange","game_rule":"g","created_at":"2025-03-01T09:00:00","updated_at":null},"eventClasses":%s}' \
    "$1" "$2" "$(classes "$1" "$3")"
}
rows() { sqlite3 "$db" 'SELECT * FROM events ORDER BY id; SELECT * FROM event_classes ORDER BY id;' | md5sum; }
[[ $(call save_event "$(with_classes 800000 kept 8000000)") == 200* ]]
injected=0 atomic=0 case=0
for trigger in "INSERT ON events" "UPDATE ON events" "INSERT ON event_classes" "UPDATE ON event_classes"; do
  for target in new stored; do
    case=$((case + 1))
    id=$([[ $target == new ]] && echo $((800000 + case)) || echo 800000)
    sqlite3 "$db" "CREATE TRIGGER injected BEFORE $trigger BEGIN SELECT RAISE(ABORT, 'injected'); END;"
    before=$(rows)
    reply=$(call save_event "$(with_classes "$id" "renamed$case" $((8000000 + 10 * case)))")
    after=$(rows)
    sqlite3 "$db" 'DROP TRIGGER injected'
    [[ $reply == 200* ]] && continue  # this write has no such statement
    injected=$((injected + 1))
    [[ $before == "$after" && $reply == *injected* ]] && atomic=$((atomic + 1))
  done
done
stop
echo "injected statement failures: $injected, atomic (every row as before, the failure answered): $atomic"

echo "== limits"
start
before=$(rss)
huge() {  # method path [header]: a 200 MiB chunked body; prints the status
  head -c $((200 * 1024 * 1024)) /dev/zero | curl -s -o /dev/null -w '%{http_code}' -X "$1" ${3:+-H "$3"} \
    -H 'Transfer-Encoding: chunked' -H 'Content-Type: application/json' --data-binary @- "http://127.0.0.1:8080$2" || true
}
jury=$(huge PUT /jury)
stream=$(huge PUT /stream)
after=$(rss)
echo "200 MiB chunked: PUT /jury without key $jury, PUT /stream $stream; RSS ${before} kB -> ${after} kB"
bridge=$(head -c $((200 * 1024 * 1024)) /dev/zero | curl -s -o /dev/null -w '%{http_code}' -X POST \
  -H 'Transfer-Encoding: chunked' -H "X-Bridge-Token: $token" --data-binary @- \
  "http://127.0.0.1:$port/__bridge/invoke/get_ips" || true)
echo "200 MiB chunked to the bridge: $bridge; RSS ${after} kB -> $(rss) kB (the bridge's limit is 32 MiB)"
deep=$(python3 -c 'print("[" * 55000 + "]" * 55000)')
printf '{"store":"deep","key":"k","value":%s}' "$deep" >"$work/deep.json"
set_answer=$(curl -s -w ' %{http_code}' -X POST -H "X-Bridge-Token: $token" --data-binary @"$work/deep.json" \
  "http://127.0.0.1:$port/__bridge/store/set")
kill -0 "$pid" && alive=alive || alive=dead
echo "55,000 nested arrays in store/set: $set_answer; program $alive"
long=$(python3 -c 'print("{\"bracketId\":\"b\",\"score\":\"1\",\"time\":\"" + "x" * 10485760 + "\"}")')
echo "$long" >"$work/long.json"
size=$(curl -s -X POST -H "X-Bridge-Token: $token" --data-binary @"$work/long.json" \
  "http://127.0.0.1:$port/__bridge/invoke/add_score" | wc -c)
echo "add_score with a 10 MiB time: error text of $size bytes"
python3 - "$port" <<'PY'
import socket, sys, time
streams = []
refused = 0
for _ in range(1024):
    s = socket.create_connection(("127.0.0.1", 8080))
    s.sendall(b"GET /stream/sse HTTP/1.1\r\nHost: x\r\n\r\n")
    streams.append(s)
for s in streams:
    s.settimeout(5)
    head = s.recv(64)
    if b" 503 " in head:
        refused += 1
t = time.time()
page = socket.create_connection(("127.0.0.1", 8080), timeout=10)
page.sendall(b"GET /jury HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
status = page.recv(64).split(b"\r\n")[0].decode()
print(f"1,024 event streams: {1024 - refused} served, {refused} answered 503; GET /jury: {status} in {time.time() - t:.3f} s")
PY
echo "listen backlog of 8080: $(ss -Hltn 'sport = :8080' | awk '{print $3}')"
stop
