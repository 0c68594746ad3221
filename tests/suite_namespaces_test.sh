#!/bin/sh
# Every suite file keeps what it defines in a namespace named after the file (the namespace of the code
# it tests plus the file's name), so the unity build may batch any suites together: a suite whose first
# namespace is not its own, or that never closes it, is listed.
# Usage: suite_namespaces_test.sh SOURCE_DIR
set -u
root=$1
failed=0
for file in $(find "$root/tests" -name '*_test.cpp' | sort); do
    stem=$(basename "$file" .cpp)
    first=$(grep -m1 -E '^namespace [A-Za-z_:]+ \{$' "$file")
    name=${first#namespace }
    name=${name% \{}
    case $name in
        quorvanel::*::"$stem" | quorvanel::"$stem") ;;
        *)
            echo "${file#"$root"/}: first namespace '$name', not one named $stem"
            failed=1
            continue
            ;;
    esac
    if ! grep -qxF "}  // namespace $name" "$file"; then
        echo "${file#"$root"/}: $name is not closed by '}  // namespace $name'"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "every suite in a namespace of its own"
exit $failed
