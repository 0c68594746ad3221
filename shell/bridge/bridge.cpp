#include "shell/bridge/bridge.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <utility>

#include "runtime/input_limits.hpp"
#include "runtime/log.hpp"
#include "shell/bridge/routes.hpp"

namespace quorvanel::shell {

namespace {

http::Route post_route(std::string path) {
    return http::Route{.methods = {"POST"}, .path = path, .handler = {}, .takes_body = true};
}

http::Response internal_error() {
    return http::Response::with(500, "text/plain", "internal error");
}

// The answer of a call that runs once for its id. A call that ends without giving one answers
// 500, so that no caller waiting for it (a resend among them) is left waiting.
class AnswerOnce {
  public:
    AnswerOnce(std::shared_ptr<CallLedger> calls, std::string key) : calls_(std::move(calls)), key_(std::move(key)) {}
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;
    ~AnswerOnce() { give(internal_error()); }

    void give(http::Response response) {
        if (!std::exchange(given_, true)) calls_->answer(key_, std::move(response));
    }

  private:
    std::shared_ptr<CallLedger> calls_;
    std::string key_;
    bool given_ = false;
};

}  // namespace

Bridge::Bridge(App& app, BridgeOptions options) : app_(app), options_(std::move(options)) {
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

void Bridge::add_route(http::Route route) {
    // The server takes its routes when it starts; one added later would never be served.
    if (server_) {
        runtime::logger("shell::bridge")
            ->error("a route was added after the bridge started and is not served");
        return;
    }
    routes_.push_back(std::move(route));
}

http::Limits bridge_limits(const http::OpenFileLimit& files) {
    http::Limits limits;
    limits.total = http::connection_cap(1, 4, files);
    limits.per_address = limits.total;
    limits.bodies_per_address = limits.total;
    limits.body_limit = 32 * 1024 * 1024;
    return limits;
}

std::expected<int, std::string> Bridge::start() {
    http::ServerOptions serving{
        .log_name = "shell::bridge",
        .limits = options_.limits,
        .io_threads = 2,
        .blocking_threads = options_.threads,
        .before_routing = [this](const http::Request& req) { return foreign_page(req); },
        .fallback = [](http::Request&) { return http::Response::with(404, "text/plain", "not found"); },
        .body_refusal =
            [](const http::Request&, int status, std::string_view reason) {
                return http::Response::with(status, "text/plain", std::string(reason));
            },
        .internal_error = [](const http::Request&) { return internal_error(); },
    };
    server_ = std::make_unique<http::Server>(std::move(serving), std::move(routes_));
    runtime::logger("shell::bridge")->info("bridge connections at most {}", server_->limits().total);
    // Three windows loading at once, or the writes a stalled service piles up, connect in bursts.
    int port = server_->bind(options_.host, options_.port);
    if (port < 0) return std::unexpected(fmt::format("cannot listen on {}:{}", options_.host, options_.port));
    port_ = port;
    host_header_ = fmt::format("{}:{}", options_.host, port_);
    listener_ = std::thread([this] { server_->run(); });
    // A stop that came before the listener runs is kept by the server, which then does not serve.
    while (!server_->is_running() && listener_.joinable() && !stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void Bridge::stop() {
    stopping_ = true;
    if (server_) server_->stop();
    if (listener_.joinable()) listener_.join();
}

const http::Limits& Bridge::limits() const {
    return server_ ? server_->limits() : options_.limits;
}

std::string Bridge::origin() const {
    return fmt::format("http://{}", host_header_);
}

std::string Bridge::window_address(const Window& window, std::string_view route) const {
    return fmt::format("{}/{}#token={}", origin(), route, window.token());
}

// A page of another origin that reached the port by a name of its own (DNS rebinding) sends a
// different Host; a page of another origin that calls the bridge's own address sends its own Origin
// (an opaque page sends "null"). Both are refused before any route runs. A request with no Origin
// stays: the engines send none on a page's same-origin GETs.
std::optional<http::Response> Bridge::foreign_page(const http::Request& req) const {
    bool foreign_origin = req.has_header("Origin") &&
                          (req.headers.count("Origin") != 1 || req.header("Origin") != origin());
    if (req.headers.count("Host") == 1 && req.header("Host") == host_header_ && !foreign_origin) return std::nullopt;
    return http::Response::with(403, "text/plain", "forbidden");
}

void Bridge::add_routes() {
    // Routed so that the token is checked before the body is read.
    auto invoke_route = post_route("/__bridge/invoke/+");
    invoke_route.before_body = [this](const http::Request& req) { return refuse_without_window(req); };
    invoke_route.deferred = [this](http::Request& req, http::Reply reply) {
        answer_once(req, reply, [this](http::Request& call, const Respond& answer) { invoke(call, answer); });
    };
    // A command may wait before it hands its answer over (a plugin's dialog, the file system).
    invoke_route.blocking = true;
    add_route(std::move(invoke_route));

    for (std::string operation : {"load", "patch", "get", "set"}) {
        auto store_route = post_route("/__bridge/store/" + operation);
        store_route.before_body = [this, operation](const http::Request& req) {
            return check_store_call(req, operation);
        };
        store_route.deferred = [this, operation](http::Request& req, http::Reply reply) {
            answer_once(req, reply, [this, operation](http::Request& call, const Respond& answer) {
                answer(store_call(call, operation));
            });
        };
        // The stores write their files.
        store_route.blocking = true;
        add_route(std::move(store_route));
    }

    add_route(http::Route{.methods = {"GET"},
                          .path = "/__bridge/events",
                          .handler = [this](http::Request& req) { return events(req); }});
}

void Bridge::answer_once(http::Request& req, const http::Reply& reply, const Run& run) {
    auto id = req.header("X-Bridge-Call");
    Respond to_caller = [reply](http::Response res) { reply(std::move(res)); };
    if (id.empty()) return run(req, to_caller);
    if (!CallLedger::valid_id(id)) {
        http::Response res;
        send_json(res, 400, "the call id must be 1 to 64 letters, digits, '-' or '_'");
        return reply(std::move(res));
    }
    // Ids are the page's own: one window's never meets another's.
    auto key = fmt::format("{} {}", req.header("X-Bridge-Token"), id);
    if (!calls_->join(key, std::move(to_caller))) return;
    auto once = std::make_shared<AnswerOnce>(calls_, std::move(key));
    try {
        run(req, [once](http::Response res) { once->give(std::move(res)); });
    } catch (...) {
        // Its callers hear of it now; the server logs it and answers this request's own copy.
        once->give(internal_error());
        throw;
    }
}

std::shared_ptr<Window> Bridge::caller(const http::Request& req) const {
    return calling_window(app_, req);
}

std::optional<http::Response> Bridge::refuse_without_window(const http::Request& req) const {
    if (caller(req)) {
        // The bodies are read whole, never part by part.
        if (req.header("Content-Type").starts_with("multipart/form-data"))
            return http::Response::with(415, "text/plain", "multipart request bodies are not read");
        return std::nullopt;
    }
    return http::Response::with(401, "text/plain", "unauthorized");
}

std::expected<nlohmann::json, http::Response> Bridge::json_body(const http::Request& req, std::string_view what) {
    if (req.body.empty()) return nlohmann::json::object();
    auto parsed = runtime::parse_json(req.body);
    if (!parsed) {
        http::Response res;
        send_json(res, 400, fmt::format("{}: {}", what, parsed.error()));
        return std::unexpected(std::move(res));
    }
    return std::move(*parsed);
}

void Bridge::post_object(const std::string& path, ObjectRoute route) {
    auto object_route = post_route(path);
    object_route.before_body = [this](const http::Request& req) { return refuse_without_window(req); };
    // The platform's calls reach the system (credentials, files, dialogs), which may take a while.
    object_route.blocking = true;
    object_route.deferred = [this, route = std::move(route)](http::Request& req, http::Reply reply) {
        answer_once(req, reply, [this, &route](http::Request& call, const Respond& answer) {
            http::Response res;
            auto window = caller(call);
            if (!window) {
                send_unauthorized(res);
                return answer(std::move(res));
            }
            auto args = json_body(call, "invalid JSON arguments");
            if (!args) return answer(std::move(args.error()));
            if (!args->is_object()) {
                send_json(res, 400, "the arguments must be a JSON object");
                return answer(std::move(res));
            }
            route(window, *args, res);
            answer(std::move(res));
        });
    };
    add_route(std::move(object_route));
}

void Bridge::invoke(http::Request& req, const Respond& answer) {
    auto window = caller(req);
    if (!window) {
        http::Response res;
        send_unauthorized(res);
        return answer(std::move(res));
    }
    std::variant<nlohmann::json, Bytes> payload;
    if (req.header("Content-Type").starts_with("application/octet-stream")) {
        payload = Bytes(req.body.begin(), req.body.end());
    } else {
        auto args = json_body(req, "invalid JSON arguments");
        if (!args) return answer(std::move(args.error()));
        payload = std::move(*args);
    }
    // The command answers whenever it is done, from whichever thread; no thread waits for it.
    app_.invoke(Invocation{req.matches.at(0), std::move(payload), window, Reply([answer](Answer a) {
                               answer(http::Response::with(a.ok ? 200 : 400, "application/json", std::move(a.json)));
                           }),
                           CallThread::arriving});
}

http::Response Bridge::events(const http::Request& req) {
    http::Response res;
    auto token = req.param("token");
    auto window = token.empty() ? nullptr : app_.window_by_token(token);
    if (!window) {
        send_unauthorized(res);
        return res;
    }
    // The page's last event: the browser's own reconnection sends the header, a page that opens a
    // new stream itself names it in the query.
    auto last = req.header("Last-Event-ID");
    if (last.empty()) last = req.param("lastEventId");
    std::optional<std::uint64_t> last_id;
    if (!last.empty()) {
        std::uint64_t value = 0;
        auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), value);
        if (error != std::errc() || end != last.data() + last.size()) {
            send_text(res, 400, "the last event id must be a whole number");
            return res;
        }
        last_id = value;
    }
    // Subscribed before the answer starts, so no event emitted after the request is missed; the held
    // events after the page's last one come first, each once.
    auto resumed = window->resume(last_id);
    return stream_events(std::move(resumed.replay), std::move(resumed.later), stopping_, EVENTS_MISSED_EVENT);
}

std::optional<http::Response> Bridge::check_store_call(const http::Request& req, const std::string& operation) const {
    if (auto refused = refuse_without_window(req)) return refused;
    if (!options_.stores) return http::Response::with(404, "text/plain", "no stores");
    if (options_.store_check)
        if (auto refused = options_.store_check(*caller(req), operation))
            return http::Response::with(400, "application/json", dump_json(*refused));
    return std::nullopt;
}

http::Response Bridge::store_call(const http::Request& req, const std::string& operation) {
    http::Response res;
    auto window = caller(req);
    if (!window) {
        send_unauthorized(res);
        return res;
    }
    auto parsed = json_body(req, "store call arguments must be a JSON object");
    if (!parsed) return std::move(parsed.error());
    nlohmann::json args = std::move(*parsed);
    if (!args.is_object()) {
        send_json(res, 400, "store call arguments must be a JSON object");
        return res;
    }
    auto text_arg = [&](const char* key) -> std::optional<std::string> {
        auto found = args.find(key);
        if (found == args.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto store = text_arg("store");
    if (!store) {
        send_json(res, 400, "missing store name");
        return res;
    }
    auto& stores = *options_.stores;
    auto answer = [&](int status, const nlohmann::json& value) {
        send_json(res, status, value);
        return res;
    };
    auto fail = [&](const StoreError& e) { return answer(400, e.message); };
    if (operation == "load") {
        auto state = stores.load(*store);
        return state ? answer(200, *state) : fail(state.error());
    }
    if (operation == "patch") {
        auto state = args.find("state");
        if (state == args.end()) return answer(400, "missing state");
        auto changed = stores.patch(*store, *state, window->label());
        return changed ? answer(200, nullptr) : fail(changed.error());
    }
    auto key = text_arg("key");
    if (!key) return answer(400, "missing key");
    if (operation == "get") {
        auto value = stores.get(*store, *key);
        return value ? answer(200, *value) : fail(value.error());
    }
    auto value = args.find("value");
    if (value == args.end()) return answer(400, "missing value");
    auto changed = stores.set(*store, *key, *value, window->label());
    return changed ? answer(200, nullptr) : fail(changed.error());
}

}  // namespace quorvanel::shell
