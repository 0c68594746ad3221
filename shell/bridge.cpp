#include "shell/bridge.hpp"

#include <fmt/format.h>

#include <chrono>
#include <future>

#include "shell/input_limits.hpp"
#include "shell/log.hpp"

namespace quorvanel::shell {

namespace {

using namespace std::chrono_literals;

// How often an idle event stream looks whether the bridge stops, and how often it sends a comment so
// that proxies and the page see the connection alive.
constexpr auto STREAM_POLL = 200ms;
constexpr auto KEEP_ALIVE = 15s;

void answer_json(httplib::Response& res, int status, const nlohmann::json& value) {
    res.status = status;
    res.set_content(dump_json(value), "application/json");
}

void refuse(httplib::Response& res, int status, std::string_view text) {
    res.status = status;
    res.set_content(std::string(text), "text/plain");
}

std::string sse_frame(const EmittedEvent& event) {
    // A JSON dump has no raw line breaks, so one data line carries the whole payload.
    return fmt::format("event: {}\ndata: {}\n\n", event.name, event.data);
}

}  // namespace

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
    int port = options_.port == 0 ? server_.bind_to_any_port(options_.host)
                                  : (server_.bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port < 0) return std::unexpected(fmt::format("cannot listen on {}:{}", options_.host, options_.port));
    port_ = port;
    host_header_ = fmt::format("{}:{}", options_.host, port_);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop that came before the listener runs would be lost and leave it serving forever.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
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
    // different Host; refuse it before any route runs.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Host") != host_header_) {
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
        refuse(res, 500, "internal error");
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
        answer_json(res, 400, fmt::format("{}: {}", what, parsed.error()));
        return std::nullopt;
    }
    return std::move(*parsed);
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
                           Reply([answer](Answer a) { answer->set_value(std::move(a)); })});
    Answer result = answered.get();
    res.status = result.ok ? 200 : 400;
    res.set_content(result.json, "application/json");
}

void Bridge::events(const httplib::Request& req, httplib::Response& res) {
    auto token = req.get_param_value("token");
    auto window = token.empty() ? nullptr : app_.window_by_token(token);
    if (!window) return refuse(res, 401, "unauthorized");

    // Subscribed before the answer starts, so no event emitted after the request is missed.
    auto rx = std::make_shared<Receiver<EmittedEvent>>(window->subscribe());
    auto started = std::make_shared<bool>(false);
    auto idle_since =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream", [this, rx, started, idle_since](std::size_t, httplib::DataSink& sink) {
            auto write = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
            if (!*started) {
                *started = true;
                // Tells the page (and tests) that the stream is live.
                return write(": connected\n\n");
            }
            if (stopping_) return false;
            auto event = rx->recv_for(STREAM_POLL);
            if (event) {
                *idle_since = std::chrono::steady_clock::now();
                return write(sse_frame(*event));
            }
            switch (event.error().kind) {
                case RecvError::Kind::Lagged:
                    return true;  // the page missed some events; go on with the oldest held
                case RecvError::Kind::Closed:
                    sink.done();
                    return true;
                case RecvError::Kind::Empty:
                    break;
            }
            if (std::chrono::steady_clock::now() - *idle_since >= KEEP_ALIVE) {
                *idle_since = std::chrono::steady_clock::now();
                return write(": keep-alive\n\n");
            }
            return sink.is_writable();
        });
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
    if (!args.is_object()) return answer_json(res, 400, "store call arguments must be a JSON object");
    auto text_arg = [&](const char* key) -> std::optional<std::string> {
        auto found = args.find(key);
        if (found == args.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto store = text_arg("store");
    if (!store) return answer_json(res, 400, "missing store name");
    auto& stores = *options_.stores;
    auto fail = [&](const StoreError& e) { answer_json(res, 400, e.message); };
    if (operation == "load") {
        auto state = stores.load(*store);
        return state ? answer_json(res, 200, *state) : fail(state.error());
    }
    if (operation == "patch") {
        auto state = args.find("state");
        if (state == args.end()) return answer_json(res, 400, "missing state");
        auto changed = stores.patch(*store, *state, window->label());
        return changed ? answer_json(res, 200, nullptr) : fail(changed.error());
    }
    auto key = text_arg("key");
    if (!key) return answer_json(res, 400, "missing key");
    if (operation == "get") {
        auto value = stores.get(*store, *key);
        return value ? answer_json(res, 200, *value) : fail(value.error());
    }
    auto value = args.find("value");
    if (value == args.end()) return answer_json(res, 400, "missing value");
    auto changed = stores.set(*store, *key, *value, window->label());
    return changed ? answer_json(res, 200, nullptr) : fail(changed.error());
}

}  // namespace quorvanel::shell
