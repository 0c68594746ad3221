#!/usr/bin/env bash
# The repository's migrations are the texts they landed with, and the check catches a landed text
# that changed (a line added to a migration, as an index once was), one that is gone, and a migration
# not yet listed.
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
check=$root/scripts/check-migrations
"$check" "$root/migrations" || { echo "the repository's migrations are not the texts they landed with"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# expect_refused <case> <expected line>: the check of $work/<case> fails with that line.
expect_refused() {
  local out
  if out=$("$check" "$work/$1" 2>&1); then
    echo "$1: the check passed"
    exit 1
  fi
  grep -qxF "$2" <<<"$out" || { echo "$1: expected \"$2\", got:"; echo "$out"; exit 1; }
}
for case in changed gone unlisted; do cp -r "$root/migrations" "$work/$case"; done
tree=2025-10-19-000000_add_tree_and_reference_indexes/up.sql
printf 'CREATE INDEX IF NOT EXISTS later ON kata_brackets (kata_tournament_id, parent_id);\r\n' >>"$work/changed/$tree"
expect_refused changed \
  "$tree: its text changed after it landed (databases that ran it never see the change: write a new migration)"
rm "$work/gone/$tree"
expect_refused gone "$tree: landed, and now gone"
mkdir "$work/unlisted/2099-01-01-000000_later"
echo 'SELECT 1;' >"$work/unlisted/2099-01-01-000000_later/up.sql"
expect_refused unlisted \
  "2099-01-01-000000_later/up.sql: not in landed.sha256 (add its line: sha256sum 2099-01-01-000000_later/up.sql >>landed.sha256)"
echo "landed migrations unchanged; a changed, gone or unlisted text is refused"
