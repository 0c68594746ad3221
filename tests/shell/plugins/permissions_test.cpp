// The permission check of plugin calls over a real bridge, with the product's permission set: which
// window may call what, and the three refusal texts.
#include <gtest/gtest.h>

#include "tests/platform_support.hpp"

namespace quorvanel::test::permissions_test {
namespace {

struct Row {
    std::string window;
    std::string plugin;  // empty: the application's own command "echo"
    std::string command;
    nlohmann::json args;
    int status;
    nlohmann::json answer;
};

class PermissionCheck : public PlatformTest {};

TEST_F(PermissionCheck, each_window_reaches_exactly_what_its_grants_name) {
    app.open_window("controller");
    app.open_window("panel");
    app.open_window("guest");  // a label no grant names
    auto acl = [](std::string_view key) { return "Command plugin:" + std::string(key) + " not allowed by ACL"; };
    auto not_found = [](std::string_view key) { return "Command plugin:" + std::string(key) + " not found"; };
    nlohmann::json on = {{"value", true}};
    const std::vector<Row> rows = {
        {"controller", "updater", "check", {}, 400, acl("updater|check")},
        {"panel", "updater", "check", {}, 400, acl("updater|check")},
        // Past the check: the start window reaches the updater, here one with no feed address.
        {"main", "updater", "check", {}, 400, "no update address is configured"},
        {"controller", "process", "restart", {}, 400, acl("process|restart")},
        {"main", "process", "restart", {}, 200, nullptr},
        {"main", "window", "center", {}, 400, acl("window|center")},
        {"controller", "window", "center", {}, 400, acl("window|center")},
        {"panel", "window", "center", {}, 400, acl("window|center")},
        {"main", "window", "set_title", {{"value", "x"}}, 400, acl("window|set_title")},
        {"controller", "window", "set_title", {{"value", "x"}}, 400, acl("window|set_title")},
        {"panel", "window", "set_title", {{"value", "x"}}, 400, acl("window|set_title")},
        {"main", "window", "set_fullscreen", on, 200, nullptr},
        {"controller", "window", "set_fullscreen", on, 200, nullptr},
        {"panel", "window", "set_fullscreen", on, 200, nullptr},
        {"main", "fs", "write_file", {{"path", "/tmp/x"}}, 400, acl("fs|write_file")},
        {"main", "process", "exit", {}, 400, acl("process|exit")},
        {"main", "window", "no_such_thing", {}, 400, not_found("window|no_such_thing")},
        {"main", "nothing", "at_all", {}, 400, not_found("nothing|at_all")},
        // Granted, and of no use on this platform: not found after the check.
        {"main", "tray", "new", {}, 400, not_found("tray|new")},
        {"guest", "app", "version", {}, 400, acl("app|version")},
        {"panel", "app", "version", {}, 200, "0.1.41"},
        {"controller", "app", "name", {}, 200, "Quorvanel"},
        {"main", "app", "identifier", {}, 200, "com.quorvanel.app"},
        {"controller", "app", "shell_version", {}, 200, "1.0.0"},
        {"guest", "app", "shell_version", {}, 400, acl("app|shell_version")},
        // Folder scope keys are granted and run nothing.
        {"panel", "fs", "scope-app-index", {}, 400, not_found("fs|scope-app-index")},
        {"main", "fs", "scope-app-recursive", {}, 400, not_found("fs|scope-app-recursive")},
        {"guest", "fs", "scope-app-index", {}, 400, acl("fs|scope-app-index")},
        // The application's own commands are never checked, whatever the window.
        {"guest", "", "echo", {}, 200, "guest"},
        {"panel", "", "echo", {}, 200, "panel"},
    };
    for (const auto& row : rows) {
        auto window = app.window(row.window);
        auto args = row.args.is_null() ? nlohmann::json::object() : row.args;
        auto path = row.plugin.empty() ? row.command : plugin_path(row.plugin, row.command);
        auto result = bridge_call(bridge.port(), window->token(), path, args.dump());
        EXPECT_EQ(result.status, row.status) << row.window << " " << path;
        EXPECT_EQ(result.body, row.answer) << row.window << " " << path;
    }
    EXPECT_EQ(restarts, 1);
}

TEST_F(PermissionCheck, a_store_call_passes_the_same_check) {
    auto check = shell::store_permission_check(permissions);
    auto controller = app.open_window("controller");
    auto guest = app.open_window("guest");
    for (auto operation : {"load", "patch", "get", "set"}) {
        EXPECT_EQ(check(*controller, operation), std::nullopt) << operation;
        EXPECT_TRUE(check(*guest, operation).has_value()) << operation;
    }
    EXPECT_EQ(check(*guest, "get"), "Command plugin:store|get_store_state not allowed by ACL");
}

TEST(PermissionSet, the_http_commands_carry_the_service_base_as_their_scope) {
    auto set = app::build_permissions("https://service.quorvanel.test");
    for (auto command : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"}) {
        auto grants = set.check(shell::command_key("http", command), "panel");
        ASSERT_TRUE(grants) << command;
        auto scope = set.scope_for("http", *grants);
        ASSERT_EQ(scope.allow.size(), 1u) << command;
        EXPECT_EQ(scope.allow[0]["url"], "https://service.quorvanel.test");
    }
    // Any window may sign out, and with it forget the service's cookies.
    for (auto window : {"main", "controller", "panel"})
        EXPECT_TRUE(set.check(shell::command_key("http", "forget_cookies"), window)) << window;
}

}  // namespace
}  // namespace quorvanel::test::permissions_test
