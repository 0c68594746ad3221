#!/usr/bin/env bash
# The committed signal sounds are exactly what scripts/make-sounds writes: anyone can make them anew,
# and a change to the script that is not followed by its files (or the reverse) fails here.
#   sounds_made_by_script_test.sh <repository folder>
set -euo pipefail
root=$1
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
"$root/scripts/make-sounds" "$made" >/dev/null
status=0
for file in "$made"/*.wav; do
  name=$(basename "$file")
  cmp -s "$file" "$root/audio/$name" || { echo "audio/$name differs from what scripts/make-sounds writes"; status=1; }
done
for file in "$root"/audio/*; do
  [[ -e $made/$(basename "$file") ]] || { echo "audio/$(basename "$file") is not made by scripts/make-sounds"; status=1; }
done
((status == 0)) && echo "the signal sounds are the script's"
exit "$status"
