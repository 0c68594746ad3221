#include "shell/bridge/bridge.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <future>

#include "shell/bridge/plain_answers.hpp"
#include "shell/bridge/routes.hpp"
#include "shell/core/input_limits.hpp"
#include "shell/core/listening.hpp"
#include "shell/core/log.hpp"

namespace quorvanel::shell {

// The library's pool with its tasks guarded: an exception that escapes a connection's work (an event
// stream's writer, an allocation) is logged and ends that connection only, never the program.
class GuardedPool : public httplib::ThreadPool {
  public:
    using httplib::ThreadPool::ThreadPool;
    void enqueue(std::function<void()> fn) override {
        httplib::ThreadPool::enqueue([fn = std::move(fn)] {
            try {
                fn();
            } catch (const std::exception& e) {
                logger("shell::bridge")->error("a connection ended with an exception: {}", e.what());
            } catch (...) {
                logger("shell::bridge")->error("a connection ended with an unknown exception");
            }
        });
    }
};

Bridge::Bridge(App& app, BridgeOptions options) : app_(app), options_(std::move(options)) {
    server_.new_task_queue = [threads = options_.threads] { return new GuardedPool(threads); };
    // A declared length over the limit is refused by the library itself on every route.
    server_.set_payload_max_length(options_.body_limit);
    server_.set_keep_alive_max_count(1000);
    // Small answers must not wait for the peer's delayed acknowledgement.
    server_.set_tcp_nodelay(true);
    add_routes();
    if (options_.stores) {
        // Every change reaches the other open windows; the window that sent it has it already.
        store_watch_ = options_.stores->watch_all([this](const StoreChange& change) {
            auto data = dump_json(nlohmann::json{{"store", change.store}, {"state", change.state}});
            for (const auto& window : app_.windows())
                if (window->label() != change.origin) window->emit(std::string(STORE_CHANGE_EVENT), data);
        });
    }
}

Bridge::~Bridge() {
    stop();
    if (store_watch_) options_.stores->unwatch(*store_watch_);
}

std::expected<int, std::string> Bridge::start() {
    // Three windows loading at once, or the writes a stalled service piles up, connect in bursts.
    int port = bind_listener(server_, options_.host, options_.port);
    if (port < 0) return std::unexpected(fmt::format("cannot listen on {}:{}", options_.host, options_.port));
    port_ = port;
    host_header_ = fmt::format("{}:{}", options_.host, port_);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop that came before the listener runs would be lost and leave it serving forever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void Bridge::stop() {
    stopping_ = true;
    server_.stop();
    if (listener_.joinable()) listener_.join();
}

std::string Bridge::origin() const {
    return fmt::format("http://{}", host_header_);
}

std::string Bridge::window_address(const Window& window, std::string_view route) const {
    return fmt::format("{}/{}#token={}", origin(), route, window.token());
}

void Bridge::add_routes() {
    // A page of another origin that reached the port by a name of its own (DNS rebinding) sends a
    // different Host; a page of another origin that calls the bridge's own address sends its own
    // Origin (an opaque page sends "null"). Both are refused before any route runs. A request with
    // no Origin stays: the engines send none on a page's same-origin GETs.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        keep_answer_uncompressed(req);
        bool foreign_origin = req.has_header("Origin") && (req.get_header_value_count("Origin") != 1 ||
                                                           req.get_header_value("Origin") != origin());
        if (req.get_header_value("Host") != host_header_ || foreign_origin) {
            refuse_unread(req, res, 403, "text/plain", "forbidden");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& caught) {
            logger("shell::bridge")->error("{} {} failed: {}", req.method, req.path, caught.what());
        } catch (...) {
            logger("shell::bridge")->error("{} {} failed with an unknown exception", req.method, req.path);
        }
        send_text(res, 500, "internal error");
    });
    // Routed with content readers: the token and the size are checked before the body is read.
    server_.Post(R"(/__bridge/invoke/(.+))", [this](const httplib::Request& req, httplib::Response& res,
                                                    const httplib::ContentReader& reader) {
        invoke(req, res, reader);
    });
    server_.Post(R"(/__bridge/store/(load|patch|get|set))",
                 [this](const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
                     store_call(req.matches[1].str(), req, res, reader);
                 });
    server_.Get("/__bridge/events",
                [this](const httplib::Request& req, httplib::Response& res) { events(req, res); });
}

std::shared_ptr<Window> Bridge::caller(const httplib::Request& req, httplib::Response& res) const {
    auto token = req.get_header_value("X-Bridge-Token");
    auto window = token.empty() ? nullptr : app_.window_by_token(token);
    if (!window) refuse_unread(req, res, 401, "text/plain", "unauthorized");
    return window;
}

std::optional<std::string> Bridge::checked_body(const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& reader) const {
    auto body = read_body(req, reader, options_.body_limit);
    if (!body) {
        refuse_unread(req, res, body.error().status, "text/plain", body.error().text);
        return std::nullopt;
    }
    return std::move(*body);
}

std::optional<nlohmann::json> Bridge::checked_json_body(const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& reader,
                                                        std::string_view what) const {
    auto body = checked_body(req, res, reader);
    if (!body) return std::nullopt;
    if (body->empty()) return nlohmann::json::object();
    auto parsed = parse_json(*body);
    if (!parsed) {
        send_json(res, 400, fmt::format("{}: {}", what, parsed.error()));
        return std::nullopt;
    }
    return std::move(*parsed);
}

void Bridge::post_object(const std::string& path, ObjectRoute route) {
    server_.Post(path, [this, route = std::move(route)](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& reader) {
        auto window = caller(req, res);
        if (!window) return;
        auto args = checked_json_body(req, res, reader, "invalid JSON arguments");
        if (!args) return;
        if (!args->is_object()) return send_json(res, 400, "the arguments must be a JSON object");
        route(window, *args, res);
    });
}

void Bridge::invoke(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    auto window = caller(req, res);
    if (!window) return;

    std::variant<nlohmann::json, Bytes> payload;
    if (req.get_header_value("Content-Type").starts_with("application/octet-stream")) {
        auto body = checked_body(req, res, reader);
        if (!body) return;
        payload = Bytes(body->begin(), body->end());
    } else {
        auto args = checked_json_body(req, res, reader, "invalid JSON arguments");
        if (!args) return;
        payload = std::move(*args);
    }

    auto answer = std::make_shared<std::promise<Answer>>();
    auto answered = answer->get_future();
    app_.invoke(Invocation{req.matches[1].str(), std::move(payload), window,
                           Reply([answer](Answer a) { answer->set_value(std::move(a)); }), true});
    Answer result = answered.get();
    res.status = result.ok ? 200 : 400;
    res.set_content(result.json, "application/json");
}

void Bridge::events(const httplib::Request& req, httplib::Response& res) {
    auto token = req.get_param_value("token");
    auto window = token.empty() ? nullptr : app_.window_by_token(token);
    if (!window) return send_text(res, 401, "unauthorized");

    // The page's last event: the browser's own reconnection sends the header, a page that opens a
    // new stream itself names it in the query.
    auto last = req.get_header_value("Last-Event-ID");
    if (last.empty()) last = req.get_param_value("lastEventId");
    std::optional<std::uint64_t> last_id;
    if (!last.empty()) {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
        if (error != std::errc() || end != last.data() + last.size())
            return send_text(res, 400, "the last event id must be a whole number");
        last_id = value;
    }
    // Subscribed before the answer starts, so no event emitted after the request is missed; the held
    // events after the page's last one come first, each once.
    auto resumed = window->resume(last_id);
    stream_events(res, std::move(resumed.replay), std::move(resumed.later), stopping_, EVENTS_MISSED_EVENT);
}

}  // namespace quorvanel::shell

namespace quorvanel::shell {

void Bridge::store_call(const std::string& operation, const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader) {
    auto window = caller(req, res);
    if (!window) return;
    if (!options_.stores) return refuse_unread(req, res, 404, "text/plain", "no stores");
    if (options_.store_check)
        if (auto refused = options_.store_check(*window, operation))
            return refuse_unread(req, res, 400, "application/json", dump_json(*refused));
    auto parsed = checked_json_body(req, res, reader, "store call arguments must be a JSON object");
    if (!parsed) return;
    nlohmann::json args = std::move(*parsed);
    if (!args.is_object()) return send_json(res, 400, "store call arguments must be a JSON object");
    auto text_arg = [&](const char* key) -> std::optional<std::string> {
        auto found = args.find(key);
        if (found == args.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto store = text_arg("store");
    if (!store) return send_json(res, 400, "missing store name");
    auto& stores = *options_.stores;
    auto fail = [&](const StoreError& e) { send_json(res, 400, e.message); };
    if (operation == "load") {
        auto state = stores.load(*store);
        return state ? send_json(res, 200, *state) : fail(state.error());
    }
    if (operation == "patch") {
        auto state = args.find("state");
        if (state == args.end()) return send_json(res, 400, "missing state");
        auto changed = stores.patch(*store, *state, window->label());
        return changed ? send_json(res, 200, nullptr) : fail(changed.error());
    }
    auto key = text_arg("key");
    if (!key) return send_json(res, 400, "missing key");
    if (operation == "get") {
        auto value = stores.get(*store, *key);
        return value ? send_json(res, 200, *value) : fail(value.error());
    }
    auto value = args.find("value");
    if (value == args.end()) return send_json(res, 400, "missing value");
    auto changed = stores.set(*store, *key, *value, window->label());
    return changed ? send_json(res, 200, nullptr) : fail(changed.error());
}

}  // namespace quorvanel::shell
