#!/bin/sh
# A fallible result dropped on the floor must not compile: compile_checks/dropped_result.cpp builds
# with every result used, and with -DDROP each of its five drops is refused by the unused-result
# diagnostic (warnings are errors).
# Usage: dropped_result_test.sh CXX SOURCE_DIR
set -u
cxx=$1
root=$2
file=$root/tests/compile_checks/dropped_result.cpp
flags="-std=c++23 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I$root"

if ! out=$($cxx $flags "$file" 2>&1); then
    echo "with every result used the file does not compile:"
    echo "$out"
    exit 1
fi
if out=$($cxx $flags -DDROP "$file" 2>&1); then
    echo "the drops compiled"
    exit 1
fi
refused=$(echo "$out" | grep -c "error: ignoring return value")
if [ "$refused" -ne 5 ]; then
    echo "$refused of the 5 drops refused:"
    echo "$out"
    exit 1
fi
echo "every drop refused"
