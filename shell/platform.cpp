#include "shell/platform.hpp"

#include "shell/bridge/app_protocol.hpp"
#include "shell/bridge/routes.hpp"
#include "shell/plugins/core_plugins.hpp"
#include "shell/plugins/file_plugins.hpp"
#include "shell/plugins/http_client.hpp"
#include "shell/plugins/web_storage.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

struct Platform::Parts {
    Parts(App& app, Bridge& bridge, PlatformConfig config)
        : config(std::move(config)),
          router(std::make_shared<PluginRouter>(this->config.permissions)),
          headless(
              app, [&bridge](const Window& w, std::string_view route) { return bridge.window_address(w, route); },
              this->config.page_gone_after),
          windows(app, this->config.window_backend ? this->config.window_backend
                                                   : std::shared_ptr<WindowBackend>(&headless, [](WindowBackend*) {})),
          dialogs(std::make_shared<PageDialogs>(app)) {}

    PlatformConfig config;
    std::shared_ptr<PluginRouter> router;
    WebStorage web_storage{config.app_data / "web-storage.json"};
    HeadlessWindows headless;
    WindowServices windows;
    std::shared_ptr<PageDialogs> dialogs;
    std::atomic<bool> stopping = false;
};

Platform::Platform(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Platform::~Platform() {
    stop();
}

void Platform::stop() {
    parts_->stopping = true;
    parts_->headless.stop();
    parts_->dialogs->dismiss_all();
}

std::shared_ptr<PageDialogs> Platform::dialogs() {
    return parts_->dialogs;
}

WindowServices& Platform::windows() {
    return parts_->windows;
}
HeadlessWindows& Platform::headless() {
    return parts_->headless;
}
PluginRouter& Platform::router() {
    return *parts_->router;
}

namespace {

void add_window_routes(Bridge& bridge, App& app, Platform::Parts& parts) {
    bridge.add_route(http::Route{
        .methods = {"GET"}, .path = "/__bridge/windows", .handler = [&app, &parts](http::Request& req) {
            // Only the start window's page may follow which windows open: it is the one the test or
            // the launcher holds from the printed address.
            auto token = req.param("token");
            auto main = app.window("main");
            if (token.empty() || !main || main->token() != token) {
                http::Response res;
                send_unauthorized(res);
                return res;
            }
            auto [open, later] = parts.headless.subscribe();
            return stream_events(std::move(open), std::move(later), parts.stopping);
        }});
}

void add_storage_routes(Bridge& bridge, App& app, Platform::Parts& parts) {
    auto& storage = parts.web_storage;
    bridge.post_object("/__bridge/web-storage/load",
         [&storage](const auto&, const nlohmann::json&, http::Response& res) { send_json(res, 200, storage.snapshot()); });
    auto change = [&app, &storage](const std::shared_ptr<Window>& from, const std::string& key,
                                   std::optional<std::string> value, http::Response& res) {
        nlohmann::json payload = {{"key", key}, {"value", value ? nlohmann::json(*value) : nlohmann::json()}};
        if (auto done = storage.set(key, std::move(value)); !done) return send_json(res, 400, done.error());
        auto data = dump_json(payload);
        for (const auto& window : app.windows())
            if (window != from) window->emit(std::string(WEB_STORAGE_CHANGE_EVENT), data);
        send_json(res, 200, nullptr);
    };
    bridge.post_object("/__bridge/web-storage/set",
         [change](const auto& from, const nlohmann::json& args, http::Response& res) {
             auto key = string_arg(args, "key");
             auto value = string_arg(args, "value");
             if (!key) return send_json(res, 400, key.error());
             if (!value) return send_json(res, 400, value.error());
             change(from, *key, *value, res);
         });
    bridge.post_object("/__bridge/web-storage/remove",
         [change](const auto& from, const nlohmann::json& args, http::Response& res) {
             auto key = string_arg(args, "key");
             if (!key) return send_json(res, 400, key.error());
             change(from, *key, std::nullopt, res);
         });

    auto secrets = parts.config.credentials;
    bridge.post_object("/__bridge/credentials/get", [secrets](const auto&, const nlohmann::json& args, http::Response& res) {
        auto key = string_arg(args, "key");
        if (!key) return send_json(res, 400, key.error());
        auto value = secrets->get(*key);
        if (!value) return send_json(res, 400, value.error());
        send_json(res, 200, *value ? nlohmann::json(**value) : nlohmann::json());
    });
    bridge.post_object("/__bridge/credentials/set", [secrets](const auto&, const nlohmann::json& args, http::Response& res) {
        auto key = string_arg(args, "key");
        auto value = string_arg(args, "value");
        if (!key) return send_json(res, 400, key.error());
        if (!value) return send_json(res, 400, value.error());
        auto done = secrets->set(*key, *value);
        done ? send_json(res, 200, nullptr) : send_json(res, 400, done.error());
    });
    bridge.post_object("/__bridge/credentials/delete", [secrets](const auto&, const nlohmann::json& args, http::Response& res) {
        auto key = string_arg(args, "key");
        if (!key) return send_json(res, 400, key.error());
        auto done = secrets->remove(*key);
        done ? send_json(res, 200, nullptr) : send_json(res, 400, done.error());
    });
}

}  // namespace

std::unique_ptr<Platform> install_platform(App& app, Bridge& bridge, PlatformConfig config) {
    if (!config.credentials) config.credentials = system_credentials(config.identifier);
    auto parts = std::make_unique<Platform::Parts>(app, bridge, std::move(config));
    auto& router = *parts->router;
    const auto& c = parts->config;
    add_app_commands(router, AppFacts{c.product_name, c.version, c.identifier, c.bundle_type});
    add_path_commands(router, c.app_data);
    add_log_commands(router);
    add_process_commands(router, c.restart);
    add_updater_commands(router, std::make_shared<Updater>(c.updater));
    add_event_commands(router);
    add_window_commands(router, parts->windows);
    add_dialog_commands(router, *parts->dialogs);
    add_fs_commands(router);
    add_opener_commands(router, c.opener_program);
    add_http_commands(router, std::make_shared<HttpClient>(HttpClientOptions{
                                  .cookie_jar = c.app_data.empty() ? fs::path() : c.app_data / "cookies.txt",
                                  .ca_file = c.service_ca}));
    // Desktop windows are closed by their own close button, never by a page that went away.
    if (!c.window_backend) parts->headless.watch_pages(parts->windows);

    add_window_routes(bridge, app, *parts);
    add_storage_routes(bridge, app, *parts);
    add_dialog_routes(bridge, *parts->dialogs);
    add_asset_protocol_routes(bridge, app, [&bridge] { return bridge.origin(); });
    // Last: it answers every other path of the origin.
    if (c.assets) bridge.add_route(app_protocol_route(*c.assets));

    auto application = app.invoke_handler();
    app.set_invoke_handler([router = parts->router, application](App& a, Invocation& call) {
        if (router->handle(a, call)) return true;
        return application ? application(a, call) : false;
    });
    return std::make_unique<Platform>(std::move(parts));
}

std::function<std::optional<std::string>(const Window&, std::string_view)> store_permission_check(
    std::shared_ptr<const PermissionSet> permissions) {
    return [permissions](const Window& window, std::string_view operation) -> std::optional<std::string> {
        std::string_view command = operation == "get" ? "get_store_state" : operation == "set" ? "patch" : operation;
        auto checked = permissions->check(command_key(STORE_PLUGIN, command), window.label());
        if (!checked) return checked.error();
        return std::nullopt;
    };
}

}  // namespace quorvanel::shell
