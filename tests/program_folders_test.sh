#!/usr/bin/env bash
# Where the program itself keeps its files in an unusual environment. A relative XDG_DATA_HOME,
# XDG_DOCUMENTS_DIR or XDG_CONFIG_HOME counts as unset; without HOME the home folder is the user's
# entry in the password database; nothing is read from or written to the working folder (a web
# storage file planted there is never served). The log file holds the lines standard output showed
# from the start, the open-file limit among them. With no home at all, start-up ends with "unknown
# path" and makes nothing.
set -euo pipefail
# Port 8080 as in the product, inside a private network namespace where one can be made.
if [[ -z ${IN_PRIVATE_NETWORK:-} ]] && command -v ip >/dev/null && unshare -rn true 2>/dev/null; then
  exec env IN_PRIVATE_NETWORK=1 unshare -rn bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
program=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/program_ready.bash"
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -INT "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
identifier=com.quorvanel.app

# $work/in_passwd <home> <command...>: runs the command where the password database holds one entry,
# this user's with the given home (none when the home is empty), so that the real home is never
# touched. It ends in an exec of the command, so the process started is the program itself.
cat >"$work/in_passwd" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
dir=$(dirname "$0")
if [[ -n $1 ]]; then
  echo "$(id -un):x:$(id -u):$(id -g)::$1:/bin/sh" >"$dir/passwd"
else
  : >"$dir/passwd"
fi
echo 'passwd: files' >"$dir/nsswitch.conf"
shift
exec unshare -m bash -c 'mount --bind "$1" /etc/passwd && mount --bind "$2" /etc/nsswitch.conf && shift 2 && exec "$@"' \
  _ "$dir/passwd" "$dir/nsswitch.conf" "$@"
SCRIPT
chmod +x "$work/in_passwd"

# run_once <name> <command...>: starts the program headless through the command (env and its
# settings) in an empty working folder of its own but for a planted web storage file, writes a web
# storage key, reads the storage back into $work/<name>/storage, and stops it.
run_once() {
  local name=$1
  shift
  local cwd="$work/$name/cwd"
  mkdir -p "$cwd"
  echo '{"planted":"from the working folder"}' >"$cwd/web-storage.json"
  : >"$work/$name/out"
  (cd "$cwd" && exec "$@" "$program" --headless) >"$work/$name/out" 2>&1 &
  pid=$!
  wait_for_ready "$pid" "$work/$name/out" "$name"
  local port=$bridge_port token=$bridge_token
  local bridge="http://127.0.0.1:$port/__bridge/web-storage"
  local set
  set=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H "X-Bridge-Token: $token" \
    -H 'Content-Type: application/json' -d '{"key":"k","value":"written"}' "$bridge/set")
  [[ $set == 200 ]] || { echo "$name: the web storage write answered $set"; exit 1; }
  curl -s -X POST -H "X-Bridge-Token: $token" -H 'Content-Type: application/json' -d '{}' "$bridge/load" \
    >"$work/$name/storage"
  kill -INT "$pid"
  wait "$pid" || { cat "$work/$name/out"; echo "$name: the program did not stop cleanly"; exit 1; }
  pid=
  # Only the planted file is in the working folder, as it was.
  [[ $(ls -A "$cwd") == web-storage.json ]] || { ls -lA "$cwd"; echo "$name: new files in the working folder"; exit 1; }
  grep -q 'planted' "$work/$name/storage" && { echo "$name: the working folder's web storage was served"; exit 1; }
  grep -q '"written"' "$work/$name/storage" || { cat "$work/$name/storage"; echo "$name: the write was not kept"; exit 1; }
}

# The data folder's files are under <data>/com.quorvanel.app: the web storage and the log file,
# which holds every line standard output showed, in order.
expect_data_in() {
  local name=$1 data=$2
  grep -q '"k":"written"' "$data/$identifier/web-storage.json" ||
    { echo "$name: no web storage at $data/$identifier"; find "$work/$name" -name 'web-storage.json'; exit 1; }
  local log="$data/$identifier/logs/Quorvanel.log"
  grep -q '\[INFO\] open-file limit ' "$log" || { cat "$log"; echo "$name: the log file lacks the open-file limit"; exit 1; }
  local shown
  shown=$(grep -E '^\[[0-9]{4}-' "$work/$name/out")
  [[ $(cat "$log") == "$shown" ]] || { diff <(echo "$shown") "$log"; echo "$name: the log file differs from standard output"; exit 1; }
}

# A relative XDG_DATA_HOME and XDG_DOCUMENTS_DIR: the defaults under HOME.
run_once relative env HOME="$work/relative/home" XDG_DATA_HOME=rel-data XDG_DOCUMENTS_DIR=rel-docs XDG_CONFIG_HOME=rel-config
expect_data_in relative "$work/relative/home/.local/share"
[[ -f "$work/relative/home/Documents/Quorvanel/database/quorvaneldb.sqlite" ]] || { echo "relative: no database under HOME"; exit 1; }

if unshare -m true 2>/dev/null; then
  # No HOME: the home of the password database's entry, with the relative variables ignored as well.
  run_once no-home "$work/in_passwd" "$work/no-home/home" env -u HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR XDG_CONFIG_HOME=rel-config
  expect_data_in no-home "$work/no-home/home/.local/share"
  [[ -f "$work/no-home/home/Documents/Quorvanel/database/quorvaneldb.sqlite" ]] || { echo "no-home: no database"; exit 1; }

  # No home at all: start-up ends with the reason and makes nothing.
  mkdir -p "$work/none"
  status=0
  (cd "$work/none" && "$work/in_passwd" "" env -u HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR "$program" --headless) \
    >"$work/none.out" 2>&1 || status=$?
  [[ $status == 101 ]] || { cat "$work/none.out"; echo "no home: expected status 101, got $status"; exit 1; }
  grep -q 'unknown path' "$work/none.out" || { cat "$work/none.out"; echo "no home: no 'unknown path'"; exit 1; }
  [[ -z $(ls -A "$work/none") ]] || { ls -lA "$work/none"; echo "no home: files in the working folder"; exit 1; }
  [[ ! -e /Quorvanel ]] || { echo "no home: a folder was made at the file-system root"; exit 1; }
else
  echo "no mount namespace here: the cases without HOME are left out"
fi
echo "ok"
