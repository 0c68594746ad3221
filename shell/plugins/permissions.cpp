/*
 * Decides whether a window may run a command and which addresses the command may then reach.
 * build_permission_set turns capabilities into grants listed by command key; check picks those
 * that cover the calling window, and scope_for merges their scopes with the plugin's own. Refusals
 * are returned as text. The keys are matched as exact strings, so the tables and the callers must
 * spell them the same way.
 */
#include "shell/plugins/permissions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "shell/core/app.hpp"

namespace quorvanel::shell {

namespace {

bool covers(const Grant& grant, std::string_view window) {
    return std::ranges::find(grant.windows, window) != grant.windows.end();
}

}  // namespace

std::string command_key(std::string_view plugin, std::string_view command) {
    return fmt::format("plugin:{}|{}", plugin, command);
}

std::string not_allowed_by_acl(std::string_view key) {
    return fmt::format("Command {} not allowed by ACL", key);
}

std::string url_not_allowed(std::string_view url) {
    return fmt::format("url not allowed on the configured scope: {}", url);
}

// An unknown command is reported as not found before any right is looked at. A denial that covers
// the window then beats every grant, and a command without a grant for this window is refused, so
// success always returns at least one grant.
std::expected<std::vector<Grant>, std::string> PermissionSet::check(std::string_view key,
                                                                    std::string_view window) const {
    if (!known.contains(key)) return std::unexpected(command_not_found(key));
    if (auto denied_here = denied.find(key); denied_here != denied.end())
        if (std::ranges::any_of(denied_here->second, [&](const Grant& g) { return covers(g, window); }))
            return std::unexpected(not_allowed_by_acl(key));
    auto found = allowed.find(key);
    if (found == allowed.end()) return std::unexpected(not_allowed_by_acl(key));
    std::vector<Grant> grants;
    std::ranges::copy_if(found->second, std::back_inserter(grants),
                         [&](const Grant& g) { return covers(g, window); });
    if (grants.empty()) return std::unexpected(not_allowed_by_acl(key));
    return grants;
}

// Allow and deny lists are pooled, so a deny entry brought by one grant also restricts what
// another allows. A grant without a scope, or with an id not in the table, adds nothing.
Scope PermissionSet::scope_for(std::string_view plugin, const std::vector<Grant>& grants) const {
    Scope merged;
    auto add = [&](const Scope& scope) {
        merged.allow.insert(merged.allow.end(), scope.allow.begin(), scope.allow.end());
        merged.deny.insert(merged.deny.end(), scope.deny.begin(), scope.deny.end());
    };
    for (const auto& grant : grants)
        if (grant.scope)
            if (auto found = command_scopes.find(*grant.scope); found != command_scopes.end()) add(found->second);
    if (auto found = plugin_scopes.find(plugin); found != plugin_scopes.end()) add(found->second);
    return merged;
}

PermissionSet build_permission_set(const std::vector<Capability>& capabilities,
                                   const std::map<std::string, int>& scoped, std::map<int, Scope> command_scopes,
                                   std::map<std::string, Scope, std::less<>> plugin_scopes,
                                   std::set<std::string, std::less<>> known) {
    PermissionSet set;
    for (const auto& capability : capabilities) {
        for (const auto& key : capability.commands) {
            // A key named by two capabilities gets two grants, each with its own windows but the
            // same scope id.
            auto scope = scoped.find(key);
            set.allowed[key].push_back(
                Grant{capability.windows, scope == scoped.end() ? std::nullopt : std::optional(scope->second)});
            // Granted keys count as known even if the caller did not list them; otherwise check
            // would call them not found.
            known.insert(key);
        }
    }
    set.command_scopes = std::move(command_scopes);
    set.plugin_scopes = std::move(plugin_scopes);
    set.known = std::move(known);
    return set;
}

}  // namespace quorvanel::shell
