#pragma once
// The plugins that touch the user's files and desktop: fs reads and mkdir inside the Documents
// folder, the opener (addresses and folders through the desktop's opener, never a shell), and the
// asset protocol that lets pages show Documents files.

#include <filesystem>
#include <functional>
#include <string>

#include "shell/bridge/bridge.hpp"
#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

// The largest file the fs plugin and the asset protocol answer whole.
inline constexpr std::uintmax_t FILE_ANSWER_LIMIT = 64 * 1024 * 1024;
inline constexpr std::string_view ASSET_COOKIE = "quorvanel_asset";

void add_fs_commands(PluginRouter& router);
// `program` is run with the address (or folder) as its one argument.
void add_opener_commands(PluginRouter& router, std::string program);

// POST /__bridge/asset-session sets the cookie that authorises GET /__asset/<encoded absolute path>
// for files under the Documents folder; `origin` is the bridge's, the only one the answers allow.
void add_asset_protocol_routes(Bridge& bridge, App& app, std::function<std::string()> origin);

// Runs `program` with `argument` as its one argument, without a shell, and reaps it in the background.
[[nodiscard]] std::expected<void, std::string> spawn_detached(const std::string& program, const std::string& argument);

}  // namespace quorvanel::shell
