#!/bin/sh
# A library sees only the headers of what it links: each row names a library, a header and whether a
# file of that library may include it (the roots are those its own files are compiled with). A refused include must fail for that header and no other
# reason; an allowed one must compile, so a refusal is never the include roots being broken.
# Usage: include_direction_test.sh CXX ROOTS_FILE   (ROOTS_FILE: "<target> -I<root> -I<root>..." per line)
set -u
cxx=$1
roots=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

check() {
    target=$1 header=$2 expect=$3
    flags=$(sed -n "s/^$target //p" "$roots")
    if [ -z "$flags" ]; then
        echo "no include roots for $target"
        failed=1
        return
    fi
    printf '#include "%s"\n' "$header" >"$work/probe.cpp"
    # shellcheck disable=SC2086
    out=$($cxx -std=c++23 -fsyntax-only $flags "$work/probe.cpp" 2>&1)
    status=$?
    case $expect in
        allowed)
            if [ $status -ne 0 ]; then
                echo "$target cannot include $header:"
                echo "$out" | head -5
                failed=1
            fi ;;
        refused)
            if [ $status -eq 0 ]; then
                echo "$target includes $header, which runs the wrong way"
                failed=1
            elif ! echo "$out" | grep -q "$header: No such file or directory"; then
                echo "$target failed on $header for another reason:"
                echo "$out" | head -5
                failed=1
            fi ;;
    esac
}

while read -r target header expect; do
    case $target in ''|'#'*) continue ;; esac
    check "$target" "$header" "$expect"
done <<'ROWS'
# each layer sees itself and the layers below it
quorvanel_db        models/db/transaction.hpp          allowed
quorvanel_db        models/sql/statement.hpp           refused
quorvanel_db        models/tables/records.hpp          refused
quorvanel_sql       models/sql/readers.hpp             allowed
quorvanel_sql       models/json/json_read.hpp          refused
quorvanel_sql       models/tables/kumite_brackets.hpp  refused
quorvanel_json      models/json/json_composites.hpp    allowed
quorvanel_json      models/sql/decode.hpp              refused
quorvanel_tables    models/tables/kumite_group_side.hpp allowed
quorvanel_tables    models/brackets/bracket_rules.hpp  refused
quorvanel_tables    models/aggregates/class_store.hpp      refused
quorvanel_brackets  models/brackets/bracket_kinds.hpp  allowed
quorvanel_brackets  models/medals/medal_recompute.hpp  refused
quorvanel_brackets  models/aggregates/draw_store.hpp       refused
quorvanel_medals    models/medals/sub_pool_redraw.hpp  allowed
quorvanel_medals    models/aggregates/event_store.hpp      refused
quorvanel_aggregates    models/aggregates/draw_store.hpp       allowed
quorvanel_aggregates    models/medals/medal_recompute.hpp  refused
# the data model knows nothing of HTTP, windows or the application
quorvanel_models    models/aggregates/class_full_data.hpp  allowed
quorvanel_models    venue/venue_server.hpp         refused
quorvanel_models    shell/core/app.hpp                 refused
quorvanel_models    src/configuration.hpp                    refused
# the runtime is below the shell; the shell knows nothing of the competition or the server
quorvanel_runtime   runtime/tasks.hpp                  allowed
quorvanel_runtime   shell/core/app.hpp                 refused
quorvanel_runtime   models/db/sqlite.hpp               refused
# the serving layer sits on the runtime and knows nothing of the servers that use it
quorvanel_http      http/server.hpp                    allowed
quorvanel_http      venue/venue_server.hpp         refused
quorvanel_http      shell/core/app.hpp                 refused
quorvanel_http      models/db/sqlite.hpp               refused
# the serving layer's own parts (and Beast with them) stay inside it
quorvanel_http      http/serving/connection.hpp        allowed
quorvanel_venue http/serving/connection.hpp        refused
quorvanel_shell_bridge http/serving/admission.hpp      refused
quorvanel_shell     shell/platform.hpp                 allowed
quorvanel_shell     models/db/sqlite.hpp               refused
quorvanel_shell     venue/venue_server.hpp         refused
# each area of the shell sees itself and the areas below it:
# core < stores < bridge < plugins < windows, updater; the entry (quorvanel_shell) over them all
quorvanel_shell_core    shell/core/paths.hpp           allowed
quorvanel_shell_core    runtime/input_limits.hpp       allowed
quorvanel_shell_core    shell/stores/state_store.hpp   refused
quorvanel_shell_core    shell/bridge/bridge.hpp        refused
quorvanel_shell_stores  shell/stores/state_store.hpp   allowed
quorvanel_shell_stores  shell/bridge/routes.hpp        refused
quorvanel_shell_stores  shell/plugins/web_storage.hpp  refused
quorvanel_shell_bridge  shell/bridge/app_protocol.hpp  allowed
quorvanel_shell_bridge  shell/plugins/plugins.hpp      refused
quorvanel_shell_bridge  shell/windows/windows.hpp      refused
quorvanel_shell_plugins shell/plugins/file_plugins.hpp allowed
quorvanel_shell_plugins shell/windows/windows.hpp      refused
quorvanel_shell_plugins shell/updater/updater.hpp      refused
quorvanel_shell_windows shell/windows/page_dialogs.hpp allowed
quorvanel_shell_windows shell/updater/updater.hpp      refused
quorvanel_shell_windows shell/platform.hpp             refused
quorvanel_shell_updater shell/updater/minisign.hpp     allowed
quorvanel_shell_updater shell/windows/windows.hpp      refused
quorvanel_shell_updater shell/platform.hpp             refused
# only the desktop backend sees GTK and WebKitGTK: a file anywhere else that includes them fails
quorvanel_shell_desktop gtk/gtk.h                      allowed
quorvanel_shell_desktop webkit2/webkit2.h              allowed
quorvanel_shell_core    gtk/gtk.h                      refused
quorvanel_shell_plugins gtk/gtk.h                      refused
quorvanel_shell_plugins webkit2/webkit2.h              refused
quorvanel_shell_windows gtk/gtk.h                      refused
quorvanel_shell_windows webkit2/webkit2.h              refused
quorvanel_shell         gtk/gtk.h                      refused
quorvanel_app           webkit2/webkit2.h              refused
# the venue server sees nothing of the shell: its input limits and its log are the runtime's
quorvanel_venue        venue/venue_server.hpp                 allowed
quorvanel_venue        runtime/input_limits.hpp               allowed
quorvanel_venue        shell/core/app.hpp                     refused
quorvanel_venue        shell/core/paths.hpp                   refused
quorvanel_venue        venue/relays/device_relays.hpp         refused
quorvanel_venue        src/configuration.hpp                  refused
# the relays carry the devices' messages to the windows and stores, and know nothing of the bridge
# or the commands
quorvanel_venue_relays venue/relays/venue_server_thread.hpp   allowed
quorvanel_venue_relays shell/stores/state_store.hpp           allowed
quorvanel_venue_relays shell/bridge/bridge.hpp                refused
quorvanel_venue_relays src/app_state.hpp                      refused
# the application reaches the venue and the serving layer through the headers src/README.md names;
# which files of src/ may include which is src_include_rule_test.sh's to check
quorvanel_app          venue/venue_server.hpp                 allowed
quorvanel_app          venue/relays/venue_server_thread.hpp   allowed
quorvanel_app          venue/relays/device_relays.hpp         allowed
quorvanel_app          venue/state.hpp                        allowed
quorvanel_app          venue/messages.hpp                     allowed
quorvanel_app          venue/jury_panels.hpp                  allowed
quorvanel_app          http/limits.hpp                        allowed
ROWS

[ $failed -eq 0 ] && echo "every include runs the right way"
exit $failed
