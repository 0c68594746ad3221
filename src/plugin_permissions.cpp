// The windows' permission set: two grant groups, the scopes of the HTTP client, the file-system
// plugin and the opener, and every command the plugins define, granted or not (a call of a defined
// command without a grant is "not allowed by ACL"; an undefined one is "not found").
#include <utility>

#include "src/configuration.hpp"

namespace quorvanel::app {

namespace {

using Commands = std::vector<std::pair<std::string_view, std::vector<std::string_view>>>;

// Granted to "main", "controller" and "panel".
const Commands SHARED = {
    {"app", {"name", "version", "identifier", "bundle_type", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window",
     {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
      "inner_size", "outer_position", "outer_size", "primary_monitor", "monitor_from_point", "scale_factor",
      "theme", "title", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
      "is_visible", "internal_toggle_maximize", "close", "destroy", "hide", "show", "maximize", "set_focus",
      "set_fullscreen", "set_always_on_top"}},
    {"webview",
     {"create_webview_window", "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"resources", {"close"}},
    {"menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
      "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
      "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_title", "set_tooltip",
      "set_visible", "set_show_menu_on_left_click", "set_temp_dir_path"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"fs",
     {"exists", "stat", "lstat", "fstat", "open", "read", "seek", "read_dir", "read_file", "read_text_file",
      "read_text_file_lines", "read_text_file_lines_next", "watch", "unwatch", "mkdir",
      // The folder scope permissions of the application's folder: granted keys that name no command.
      "scope-app-index", "scope-app-recursive"}},
    {"http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel", "forget_cookies"}},
    {"log", {"log"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"store",
     {"load", "unload", "patch", "save", "save_now", "save_some", "save_some_now", "save_all", "save_all_now",
      "get_store_state", "get_store_ids", "get_store_path", "get_store_collection_path", "set_store_collection_path",
      "get_save_strategy", "get_default_save_strategy", "set_save_strategy", "set_store_options", "set_autosave",
      "clear_autosave", "allow_save", "deny_save", "allow_sync", "deny_sync"}},
};

// Granted to "main" alone.
const Commands START_WINDOW = {
    {"updater", {"check", "download", "install", "download_and_install"}},
    {"process", {"restart"}},
};

// Defined by the plugins and granted to no window.
const Commands NOT_GRANTED = {
    {"window",
     {"create", "center", "minimize", "unminimize", "unmaximize", "toggle_maximize", "set_title", "set_size",
      "set_min_size", "set_max_size", "set_position", "set_resizable", "set_decorations", "set_shadow",
      "set_skip_taskbar", "set_icon", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events",
      "start_dragging", "request_user_attention", "set_progress_bar", "set_always_on_bottom", "set_closable",
      "set_maximizable", "set_minimizable", "set_content_protected", "set_enabled", "set_focusable", "set_theme"}},
    {"webview", {"create_webview", "webview_close", "set_webview_size", "set_webview_position", "set_webview_focus",
                 "set_webview_zoom", "reparent", "print"}},
    {"fs", {"write_file", "write_text_file", "remove", "rename", "copy_file", "truncate", "ftruncate", "write",
            "create"}},
    {"process", {"exit"}},
};

const std::vector<std::string> ALL_WINDOWS = {"main", "controller", "panel"};

std::vector<std::string> keys(const Commands& commands) {
    std::vector<std::string> out;
    for (const auto& [plugin, names] : commands)
        for (auto name : names) out.push_back(shell::command_key(plugin, name));
    return out;
}

}  // namespace

shell::PermissionSet build_permissions(std::string_view service_base) {
    // The four HTTP commands carry scopes 1 to 4, each the online service's base address.
    const std::vector<std::pair<std::string_view, int>> http_scopes = {
        {"fetch", 1}, {"fetch_cancel", 2}, {"fetch_read_body", 3}, {"fetch_send", 4}};
    std::map<std::string, int> scoped;
    std::map<int, shell::Scope> command_scopes;
    for (const auto& [command, number] : http_scopes) {
        scoped[shell::command_key("http", command)] = number;
        command_scopes[number] = shell::Scope{{nlohmann::json{{"url", service_base}}}, {}};
    }
    std::map<std::string, shell::Scope, std::less<>> plugin_scopes;
    plugin_scopes["fs"] = shell::Scope{{{{"path", "$DOCUMENT"}}, {{"path", "$DOCUMENT/**"}}}, {}};
    plugin_scopes["opener"] =
        shell::Scope{{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}, {}};

    std::set<std::string, std::less<>> known;
    for (auto& key : keys(NOT_GRANTED)) known.insert(std::move(key));
    return shell::build_permission_set(
        {shell::Capability{"shared", ALL_WINDOWS, keys(SHARED)}, shell::Capability{"start-window", {"main"}, keys(START_WINDOW)}},
        scoped, std::move(command_scopes), std::move(plugin_scopes), std::move(known));
}

}  // namespace quorvanel::app
