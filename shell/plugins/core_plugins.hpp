#pragma once
// The small plugins: app queries, paths, the page's log, process restart.

#include <functional>
#include <string>

#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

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
