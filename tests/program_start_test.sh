#!/usr/bin/env bash
# The program on an empty Documents folder: it builds the database, says it started, and stops cleanly
# on SIGINT. A second start applies nothing.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start_and_stop() {
  XDG_DOCUMENTS_DIR="$work/Documents" "$program" >"$work/out" 2>&1 &
  local pid=$!
  for _ in $(seq 1 200); do
    grep -q 'started' "$work/out" && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/out"; echo "program ended early"; exit 1; }
    sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid" || { cat "$work/out"; echo "program did not stop cleanly"; exit 1; }
  cat "$work/out"
}

start_and_stop
db="$work/Documents/Quorvanel/database/quorvaneldb.sqlite"
[[ -f $db ]] || { echo "no database file"; exit 1; }
versions=$(sqlite3 "$db" 'SELECT count(*) FROM __schema_migrations')
[[ $versions == 13 ]] || { echo "expected 13 versions, found $versions"; exit 1; }
grep -q 'applied migration 20251017000001' "$work/out"
grep -Eq '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[app_lib::migration\]\[INFO\] ' "$work/out"

start_and_stop
grep -q 'database schema is up to date' "$work/out"
echo "ok"
