#!/usr/bin/env bash
# Requests per second of GET "/event-classes/20" (a kata class of 128 nodes) on the venue server,
# then of nginx serving the same bytes as a static file, one after the other in one run, with wrk
# (32 connections), each with and without "Accept-Encoding: gzip"; then the venue server while a
# jury score of the class is written every 100 ms, and once more with glibc's heap trimming set so
# high that it never runs (does trimming still cost?). nginx is used here only, as the yardstick;
# the product never runs it.
#   bench/event_class_vs_nginx.sh [build folder, default build/release] [seconds, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
seconds=${2:-10}
for tool in wrk nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: apt-get install wrk nginx-light curl)"; exit 1; }
done

work=$(mktemp -d)
mkdir -p "$work/www"
chmod 755 "$work" "$work/www"  # nginx workers run as an unprivileged user
exec 3> >("$build/bench/venue_class_server" > "$work/server.out" 2>&1)
exec 4> >("$build/bench/venue_class_server" writing > "$work/writing.out" 2>&1)
exec 5> >(GLIBC_TUNABLES=glibc.malloc.trim_threshold=1073741824 "$build/bench/venue_class_server" > "$work/untrimmed.out" 2>&1)
cleanup() {
  exec 3>&- 4>&- 5>&-
  [[ -f $work/nginx.pid ]] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
  sleep 0.5
  rm -rf "$work"
}
trap cleanup EXIT
port_of() {
  for _ in $(seq 100); do grep -q '^port ' "$1" 2>/dev/null && break; sleep 0.1; done
  awk '/^port /{print $2}' "$1"
}
port=$(port_of "$work/server.out")
url="http://127.0.0.1:$port/event-classes/20"
curl -sf "$url" > "$work/www/class.json"
chmod 644 "$work/www/class.json"
echo "class document: $(wc -c < "$work/www/class.json") bytes"

nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
  access_log off;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location / { default_type application/json; }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
sleep 0.3

run() {
  echo "== $1"
  shift
  wrk -t4 -c32 -d"${seconds}s" "$@" | grep -E 'Requests/sec|Latency|Socket errors|Non-2xx'
}
gzip=(-H 'Accept-Encoding: gzip')
run "venue server: $url" "$url"
run "venue server, Accept-Encoding: gzip" "${gzip[@]}" "$url"
run "nginx: the same bytes as a static file" "http://127.0.0.1:$nginx_port/class.json"
run "nginx, Accept-Encoding: gzip" "${gzip[@]}" "http://127.0.0.1:$nginx_port/class.json"
writing_url="http://127.0.0.1:$(port_of "$work/writing.out")/event-classes/20"
run "venue server while a score is written every 100 ms" "$writing_url"
untrimmed_url="http://127.0.0.1:$(port_of "$work/untrimmed.out")/event-classes/20"
run "venue server, heap trimming off (glibc.malloc.trim_threshold=1 GiB)" "$untrimmed_url"
