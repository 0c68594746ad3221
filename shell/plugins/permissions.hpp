#pragma once
// The windows' permission set: which plugin command each window may call, and the scopes that bound
// the commands taking an address or a path. Plain data, built once before the first window exists and
// only read afterwards, so checks from several windows run side by side without a lock.
//
// A command key is "plugin:<plugin>|<command>". The application's own commands have no key and are
// never checked.

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanel::shell {

// One grant of a command: the windows (exact labels) it holds for and the command scope that bounds
// its argument, if any. Every grant is for the application's own pages only.
struct Grant {
    std::vector<std::string> windows;
    std::optional<int> scope;
};

// Allow and deny entries: JSON objects with one member, `url` (an address) or `path` (a path whose
// first part may be a folder variable such as "$DOCUMENT").
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

// A group of grants for a set of windows: command keys, and for some keys a command scope.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> commands;
};

struct PermissionSet {
    std::map<std::string, std::vector<Grant>, std::less<>> allowed;
    std::map<std::string, std::vector<Grant>, std::less<>> denied;
    std::map<int, Scope> command_scopes;
    std::map<std::string, Scope, std::less<>> plugin_scopes;
    // Every key some plugin defines, granted or not: a key outside it names no command at all.
    std::set<std::string, std::less<>> known;

    // The grants that let `window` call `key`, or the refusal text: "Command <key> not found" for a
    // key no plugin defines, "Command <key> not allowed by ACL" for one no grant covers.
    [[nodiscard]] std::expected<std::vector<Grant>, std::string> check(std::string_view key,
                                                                       std::string_view window) const;

    // The allow entries of the command scopes the grants name, then of the plugin's own scope.
    [[nodiscard]] Scope scope_for(std::string_view plugin, const std::vector<Grant>& grants) const;
};

// "plugin:<plugin>|<command>"
[[nodiscard]] std::string command_key(std::string_view plugin, std::string_view command);

// Builds the set from its groups: `scoped` gives the command scope of a key where it has one.
[[nodiscard]] PermissionSet build_permission_set(const std::vector<Capability>& capabilities,
                                                 const std::map<std::string, int>& scoped,
                                                 std::map<int, Scope> command_scopes,
                                                 std::map<std::string, Scope, std::less<>> plugin_scopes,
                                                 std::set<std::string, std::less<>> known);

[[nodiscard]] std::string not_allowed_by_acl(std::string_view key);
[[nodiscard]] std::string url_not_allowed(std::string_view url);

}  // namespace quorvanel::shell
