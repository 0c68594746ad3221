#!/bin/sh
# The application (src/) reaches the serving layer (http/) and the venue (venue/) in two ways only,
# as src/README.md says: the start-up (program.hpp, program.cpp) through their public headers, and
# the application state and the commands through the venue's state and messages, which bring no
# HTTP with them. Every include of http/ or venue/ in a file of src/ must be on its file's list, and
# the headers the commands may include must not reach http/ through the venue's own includes. A
# failure names the file and the include.
# Usage: src_include_rule_test.sh ROOT   (ROOT: the repository folder, or a copy of its src/ and venue/)
set -u
root=$1
failed=0

# The start-up: the server, its thread with the relays, and the bounds it logs.
STARTUP="http/limits.hpp venue/venue_server.hpp venue/relays/venue_server_thread.hpp venue/relays/device_relays.hpp"
# The application state and the commands: the venue's state, the feeds' messages, the jury panels, the jury keys.
COMMANDS="venue/state.hpp venue/messages.hpp venue/jury_panels.hpp venue/jury_keys.hpp venue/jury_scores.hpp"

allowed_for() {
    case $1 in
        src/program.hpp|src/program.cpp) echo "$STARTUP" ;;
        *) echo "$COMMANDS" ;;
    esac
}

on_list() {
    for item in $2; do [ "$item" = "$1" ] && return 0; done
    return 1
}

# The http/ or venue/ headers a file includes, one a line.
crossing_includes() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(\(http\|venue\)\/[^"]*\)".*/\1/p' "$1"
}

files=$(cd "$root" && find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.hpp.in' \) | sort)
if [ -z "$files" ]; then
    echo "no files under $root/src"
    exit 1
fi
for file in $files; do
    list=$(allowed_for "$file")
    for header in $(crossing_includes "$root/$file"); do
        if ! on_list "$header" "$list"; then
            echo "$file includes $header, which src/README.md does not allow there"
            failed=1
        fi
    done
done

# What the commands' headers include of the venue, followed to the end: none of it may be http/.
seen=""
reaches_http() {
    local header=$1 via=$2 next
    case " $seen " in *" $header "*) return ;; esac
    seen="$seen $header"
    if [ ! -f "$root/$header" ]; then
        echo "$header (through $via) is missing"
        failed=1
        return
    fi
    for next in $(crossing_includes "$root/$header"); do
        case $next in
            http/*)
                echo "$via reaches $next through $header: the commands would touch HTTP"
                failed=1 ;;
            *) reaches_http "$next" "$via" ;;
        esac
    done
}
for header in $COMMANDS; do
    seen=""
    reaches_http "$header" "$header"
done

[ $failed -eq 0 ] && echo "src/ includes of http/ and venue/ keep their rule"
exit $failed
