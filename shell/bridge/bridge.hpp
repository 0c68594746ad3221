#pragma once
// The loopback bridge between the windows' pages and the native side: one HTTP origin on 127.0.0.1
// that invokes commands and streams window events. Only a page holding a window's token, and only
// through the bridge's own address, is served: no other page or local program can drive the
// application. The calls are listed in shell/README.md.

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "http/limits.hpp"
#include "http/server.hpp"
#include "shell/bridge/call_ledger.hpp"
#include "shell/core/app.hpp"
#include "shell/stores/state_store.hpp"

namespace quorvanel::shell {

// The window event that carries a store's change to the other windows: {"store": name, "state": ...}.
inline constexpr std::string_view STORE_CHANGE_EVENT = "store://change";

// The bridge's bounds: connections take a quarter of what the raised open-file limit leaves after
// the reserve, the venue server's three quarters beside it. Every window's page connects from
// 127.0.0.1, so the caps of one address are those of all: its connections, and the bodies it reads
// at once. A larger body than 32 MiB answers 413 before it is read further; far above the largest
// draw a page sends. The rest are the serving layer's own bounds, the same numbers as the venue
// server's. Built once, from what raising the limit gave (`http::raise_open_file_limit`).
[[nodiscard]] http::Limits bridge_limits(const http::OpenFileLimit& files);

struct BridgeOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // a free port
    // The threads that run calls which may wait (a command's answer, a dialog, the file system): a
    // page's connections and streams never take one.
    std::size_t threads = 16;
    // The interface's stores, served under /__bridge/store/; none: those calls answer 404.
    std::shared_ptr<StateStores> stores;
    // The permission check of a store call ("load", "patch", "get", "set") from a window: the refusal
    // text, or nothing when the call may go on. None: every window may.
    std::function<std::optional<std::string>(const Window&, std::string_view operation)> store_check = {};
    // Every bound of the server: the program's start-up passes `bridge_limits` of the raised
    // open-file limit.
    http::Limits limits = bridge_limits(http::UNRAISED_DESKTOP_LIMIT);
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
    // The bounds its server holds (once started; before, those it was given).
    [[nodiscard]] const http::Limits& limits() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] std::string origin() const;
    // The address a window's page is opened on: the origin, "/", the route, then "#token=" and the
    // window's token, which the page keeps and sends with every call.
    [[nodiscard]] std::string window_address(const Window& window, std::string_view route = "") const;

    // Adds a route that later parts of the shell serve under the same origin; before `start`.
    void add_route(http::Route route);

    // The check of every call that takes a body, run before a byte of it is read: 401 without the
    // token of an open window.
    [[nodiscard]] std::optional<http::Response> refuse_without_window(const http::Request& req) const;
    // The window whose token the call carries, or none.
    [[nodiscard]] std::shared_ptr<Window> caller(const http::Request& req) const;
    // The body parsed within the nesting limit (an empty body is `{}`), or the refusal: 400 with the
    // JSON string `<what>: <reason>`.
    [[nodiscard]] static std::expected<nlohmann::json, http::Response> json_body(const http::Request& req,
                                                                                  std::string_view what);

    // A POST route under the origin that takes a JSON object from a window's page, with the token
    // checked before the body is read; anything but an object answers 400. A call sent again under
    // its id runs once, as every call through the bridge does.
    using ObjectRoute =
        std::function<void(const std::shared_ptr<Window>&, const nlohmann::json&, http::Response&)>;
    void post_object(const std::string& path, ObjectRoute route);

  private:
    using Respond = std::function<void(http::Response)>;
    using Run = std::function<void(http::Request&, Respond)>;
    // Runs a call once for every id its page sends with it (X-Bridge-Call): a resend gets the first
    // one's answer. A call without an id runs each time.
    void answer_once(http::Request& req, const http::Reply& reply, const Run& run);
    void add_routes();
    void invoke(http::Request& req, const Respond& answer);
    http::Response events(const http::Request& req);
    std::optional<http::Response> check_store_call(const http::Request& req, const std::string& operation) const;
    http::Response store_call(const http::Request& req, const std::string& operation);
    std::optional<http::Response> foreign_page(const http::Request& req) const;

    App& app_;
    BridgeOptions options_;
    std::vector<http::Route> routes_;
    std::unique_ptr<http::Server> server_;
    int port_ = 0;
    std::string host_header_;
    std::atomic<bool> stopping_ = false;
    std::thread listener_;
    std::optional<WatchId> store_watch_;
    // Shared with the answers still to come, which may arrive after the bridge has gone.
    std::shared_ptr<CallLedger> calls_ = std::make_shared<CallLedger>();
};

}  // namespace quorvanel::shell
