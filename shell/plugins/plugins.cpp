/*
 * Routes a page's plugin call through the permission check, the command lookup and the argument
 * check, in that order, then runs the command and sends its result as the reply. The command gets
 * the caller's window, its arguments and the scope drawn from the grants that let it through. The
 * argument readers serve the commands themselves and return a failure text instead of throwing.
 */
#include "shell/plugins/plugins.hpp"

#include <fmt/format.h>

namespace quorvanel::shell {

PluginRouter::PluginRouter(std::shared_ptr<const PermissionSet> permissions)
    : permissions_(std::move(permissions)) {}

// A second add under the same key replaces the first. The map has no lock, so commands must be
// registered before calls arrive on other threads.
void PluginRouter::add(std::string_view plugin, std::string_view command, PluginCommand run) {
    commands_[command_key(plugin, command)] = std::move(run);
}

std::expected<std::vector<Grant>, std::string> PluginRouter::check(std::string_view key,
                                                                   const Window& window) const {
    return permissions_->check(key, window.label());
}

bool PluginRouter::handle(App& app, Invocation& invocation) const {
    const std::string& key = invocation.command;
    if (!key.starts_with(PLUGIN_PREFIX)) return false;
    auto grants = check(key, *invocation.window);
    if (!grants) {
        invocation.reply.fail(grants.error());
        return true;
    }
    // Being granted does not mean being registered, so a key that passed the check can still end
    // here.
    auto found = commands_.find(key);
    if (found == commands_.end()) {
        invocation.reply.fail(command_not_found(key));
        return true;
    }
    const auto* args = std::get_if<nlohmann::json>(&invocation.payload);
    if (args == nullptr || !args->is_object()) {
        invocation.reply.fail(fmt::format("invalid args for command {}: expected a JSON object", key));
        return true;
    }
    auto bar = key.find('|');
    // For "plugin:store|get" the prefix is 7 long and the bar sits at 12, so 5 characters from 7
    // give "store". The view points into the invocation's command, which must stay unchanged
    // during the call.
    std::string_view plugin = std::string_view(key).substr(PLUGIN_PREFIX.size(), bar - PLUGIN_PREFIX.size());
    auto scope = permissions_->scope_for(plugin, *grants);
    // The grants are moved only now, since scope_for had to read them first.
    PluginCall call{app, invocation.window, *args, std::move(*grants), plugin, std::move(scope)};
    // The edge of every plugin: a library exception becomes the call's failure, never the thread's end.
    PluginResult result;
    try {
        result = found->second(call);
    } catch (const std::exception& e) {
        result = std::unexpected(std::string(e.what()));
    }
    if (result)
        invocation.reply.ok(*result);
    else
        invocation.reply.fail(result.error());
    return true;
}

std::expected<std::string, std::string> string_arg(const nlohmann::json& args, std::string_view key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string())
        return std::unexpected(fmt::format("missing or invalid string argument `{}`", key));
    return found->get<std::string>();
}

std::expected<bool, std::string> bool_arg(const nlohmann::json& args, std::string_view key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_boolean())
        return std::unexpected(fmt::format("missing or invalid boolean argument `{}`", key));
    return found->get<bool>();
}

// A label that is missing or not a string falls back to the caller instead of failing.
std::string target_label(const PluginCall& call) {
    auto found = call.args.find("label");
    if (found != call.args.end() && found->is_string()) return found->get<std::string>();
    return call.window->label();
}

}  // namespace quorvanel::shell
