#pragma once
// The loopback bridge between the windows' pages and the native side: one HTTP origin on 127.0.0.1
// that invokes commands and streams window events. Only a page holding a window's token, and only
// through the bridge's own address, is served: no other page or local program can drive the
// application. The calls are listed in shell/README.md.

#include <httplib.h>

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/core/app.hpp"
#include "shell/stores/state_store.hpp"

namespace quorvanel::shell {

// The window event that carries a store's change to the other windows: {"store": name, "state": ...}.
inline constexpr std::string_view STORE_CHANGE_EVENT = "store://change";

struct BridgeOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // a free port
    // Each open event stream keeps one HTTP thread for its whole life; the pool is sized so that the
    // pages' streams never leave calls waiting for a thread.
    std::size_t threads = 64;
    // The interface's stores, served under /__bridge/store/; none: those calls answer 404.
    std::shared_ptr<StateStores> stores;
    // The permission check of a store call ("load", "patch", "get", "set") from a window: the refusal
    // text, or nothing when the call may go on. None: every window may.
    std::function<std::optional<std::string>(const Window&, std::string_view operation)> store_check = {};
    // A larger body answers 413 before it is read further; far above the largest draw a page sends.
    std::size_t body_limit = 32 * 1024 * 1024;
};

class Bridge {
  public:
    explicit Bridge(App& app, BridgeOptions options = {});
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge();

    // Binds and starts serving; gives the port.
    [[nodiscard]] std::expected<int, std::string> start();
    void stop();

    [[nodiscard]] int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string origin() const;
    // The address a window's page is opened on: the origin, "/", the route, then "#token=" and the
    // window's token, which the page keeps and sends with every call.
    [[nodiscard]] std::string window_address(const Window& window, std::string_view route = "") const;

    // For the routes that later parts of the shell add under the same origin.
    [[nodiscard]] httplib::Server& server() { return server_; }

    // The checks of a call, for every route under the origin that takes a body (route it with a
    // content reader, so nothing is read before these run). `caller`: the window whose token the
    // call carries, or none, answered 401. `checked_json_body`: the body read within `body_limit`
    // and parsed within the nesting limit (an empty body is `{}`), or none, answered 413 or 400 with
    // the JSON string `<what>: <reason>`.
    [[nodiscard]] std::shared_ptr<Window> caller(const httplib::Request& req, httplib::Response& res) const;
    [[nodiscard]] std::optional<std::string> checked_body(const httplib::Request& req, httplib::Response& res,
                                                          const httplib::ContentReader& reader) const;
    [[nodiscard]] std::optional<nlohmann::json> checked_json_body(const httplib::Request& req,
                                                                  httplib::Response& res,
                                                                  const httplib::ContentReader& reader,
                                                                  std::string_view what) const;

    // A POST route under the origin that takes a JSON object from a window's page, with the checks
    // above run before the body is read; anything but an object answers 400.
    using ObjectRoute =
        std::function<void(const std::shared_ptr<Window>&, const nlohmann::json&, httplib::Response&)>;
    void post_object(const std::string& path, ObjectRoute route);

  private:
    void add_routes();
    void invoke(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    void events(const httplib::Request& req, httplib::Response& res);
    void store_call(const std::string& operation, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader);

    App& app_;
    BridgeOptions options_;
    httplib::Server server_;
    int port_ = 0;
    std::string host_header_;
    std::atomic<bool> stopping_ = false;
    std::thread listener_;
    std::optional<WatchId> store_watch_;
};

}  // namespace quorvanel::shell
