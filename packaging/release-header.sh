#!/bin/sh
# A Quorvanel release: the installed tree (bin/quorvanel and share/quorvanel, as `cmake --install`
# lays them out) as a gzip tar archive after the line that ends this header; scripts/make-release
# writes it and the release is signed as one file. The updater takes the archive from it. Run as the
# program (where an updater that replaces the program alone put it), it puts the tree's program and
# files in place around itself and starts the program with the same arguments; asked --version or
# --help, it answers with its program's answer and installs nothing.
set -eu
self=$(readlink -f "$0")
folder=$(dirname "$self")
files=$folder/../share/quorvanel
work=$(mktemp -d "$folder/.quorvanel.unpack-XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$(grep -an -m1 '^__QUORVANEL_RELEASE_ARCHIVE__$' "$self" | cut -d: -f1)
tail -n +"$((start + 1))" "$self" | tar -xz -C "$work"
case "${1:-}" in --version | --help)
  "$work/bin/quorvanel" "$@"
  exit
  ;;
esac
mkdir -p "$files"
for entry in "$work/share/quorvanel/"*; do
  rm -rf "${files:?}/$(basename "$entry")"
  mv "$entry" "$files/"
done
mv "$work/bin/quorvanel" "$self"
rm -rf "$work"
trap - EXIT
exec "$self" "$@"
exit 1
__QUORVANEL_RELEASE_ARCHIVE__
