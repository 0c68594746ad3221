#pragma once
// A shell with the product's permission set and the platform installed on a real bridge on loopback,
// the start window open, for tests of the plugin calls, windows, storage and protocols.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/platform.hpp"
#include "src/configuration.hpp"
#include "tests/bridge_client.hpp"

namespace quorvanel::test {

const shell::AssetTable& fixture_interface();

// "plugin:<plugin>|<command>" as the page sends it: one path segment, the bar encoded.
inline std::string plugin_path(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "%7C" + std::string(command);
}

class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto base = std::filesystem::temp_directory_path() /
                    ("quorvanel-platform-" + shell::random_token().substr(0, 12));
        folder = base;
        documents = base / "Documents";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(base / "data");
        permissions = std::make_shared<const shell::PermissionSet>(app::build_permissions(service_base));
        app.set_invoke_handler([](shell::App&, shell::Invocation& call) {
            if (call.command != "echo") return false;
            call.reply.ok(call.window->label());
            return true;
        });
        platform = shell::install_platform(app, bridge, config());
        auto port = bridge.start();
        ASSERT_TRUE(port) << port.error();
        main = app.open_window("main");
    }
    void TearDown() override {
        platform->stop();
        bridge.stop();
        platform.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    virtual shell::PlatformConfig config() {
        return shell::PlatformConfig{
            .product_name = "Quorvanel",
            .version = "0.1.41",
            .identifier = "com.quorvanel.app",
            .bundle_type = "deb",
            .permissions = permissions,
            .assets = &fixture_interface(),
            .app_data = folder / "data",
            .restart = [this] { ++restarts; },
            .page_gone_after = std::chrono::milliseconds(600),
        };
    }

    CallResult call(const std::shared_ptr<shell::Window>& from, std::string_view plugin, std::string_view command,
                    const nlohmann::json& args = nlohmann::json::object()) {
        return bridge_call(bridge.port(), from->token(), plugin_path(plugin, command), args.dump());
    }

    std::string service_base = "https://service.quorvanel.test";
    std::filesystem::path folder, documents;
    std::shared_ptr<const shell::PermissionSet> permissions;
    shell::App app{shell::AppOptions{.workers = 2, .documents = [this]() -> std::expected<std::filesystem::path, std::string> {
                                         return documents;
                                     }}};
    shell::Bridge bridge{app, shell::BridgeOptions{}};
    std::unique_ptr<shell::Platform> platform;
    std::shared_ptr<shell::Window> main;
    std::atomic<int> restarts = 0;
};

}  // namespace quorvanel::test
