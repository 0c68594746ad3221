#pragma once
// Plugin commands: the calls a page makes as "plugin:<plugin>|<command>". Each call is checked
// against the permission set for the calling window before its plugin runs; a key the set grants but
// this shell has no use for answers "Command <key> not found" after the check.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app.hpp"
#include "shell/plugins/permissions.hpp"

namespace quorvanel::shell {

// One checked call: the calling window, its arguments (a JSON object) and the grants that let it
// through, from which a scoped plugin reads its scope.
struct PluginCall {
    App& app;
    std::shared_ptr<Window> window;
    const nlohmann::json& args;
    std::vector<Grant> grants;
    std::string_view plugin;
    // The allow and deny entries of the grants' command scopes and the plugin's scope.
    Scope scope;
};

using PluginResult = std::expected<nlohmann::json, std::string>;
using PluginCommand = std::function<PluginResult(PluginCall&)>;

inline constexpr std::string_view PLUGIN_PREFIX = "plugin:";

class PluginRouter {
  public:
    explicit PluginRouter(std::shared_ptr<const PermissionSet> permissions);

    void add(std::string_view plugin, std::string_view command, PluginCommand run);

    // Takes every invocation whose command is a plugin key, answers it and returns true; leaves the
    // application's own commands alone (false), unchecked.
    bool handle(App& app, Invocation& invocation) const;

    // The same check and dispatch for a key and arguments that arrive by another route (the stores).
    [[nodiscard]] std::expected<std::vector<Grant>, std::string> check(std::string_view key,
                                                                       const Window& window) const;

    [[nodiscard]] const PermissionSet& permissions() const { return *permissions_; }

  private:
    std::shared_ptr<const PermissionSet> permissions_;
    std::map<std::string, PluginCommand, std::less<>> commands_;
};

// Argument readers for plugin commands: the value, or the failure text naming the key.
[[nodiscard]] std::expected<std::string, std::string> string_arg(const nlohmann::json& args, std::string_view key);
[[nodiscard]] std::expected<bool, std::string> bool_arg(const nlohmann::json& args, std::string_view key);
// The window a call names in "label", else the caller's own label.
[[nodiscard]] std::string target_label(const PluginCall& call);

}  // namespace quorvanel::shell
