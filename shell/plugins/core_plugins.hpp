#pragma once
// The small plugins: app queries, paths, the page's log, process restart.

#include <functional>
#include <string>
#include <string_view>

#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

// This desktop shell's own version, apart from the application's: it moves when the calls it answers
// change in a way a page can see.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

struct AppFacts {
    std::string name;
    std::string version;
    std::string identifier;
    std::string bundle_type;
};

void add_app_commands(PluginRouter& router, AppFacts facts);
void add_path_commands(PluginRouter& router, std::filesystem::path app_data);
void add_log_commands(PluginRouter& router);
void add_process_commands(PluginRouter& router, std::function<void()> restart);

}  // namespace quorvanel::shell
