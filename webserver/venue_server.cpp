#include "webserver/venue_server.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "models/json/json_write.hpp"
#include "shell/core/input_limits.hpp"
#include "shell/core/listening.hpp"
#include "shell/core/log.hpp"
#include "webserver/event_classes.hpp"
#include "webserver/pages.hpp"
#include "webserver/request_body.hpp"
#include "webserver/response.hpp"

namespace quorvanel::webserver {

namespace {

using namespace std::chrono_literals;
using httplib::Request;
using httplib::Response;

constexpr auto HTML = "text/html; charset=utf-8";
constexpr auto JSON = "application/json";
constexpr auto KEEP_ALIVE_INTERVAL = 500ms;
constexpr std::size_t KEEP_ALIVE_REQUESTS = 100;
// How often a waiting stream looks whether the server stops.
constexpr auto STREAM_POLL = 100ms;
constexpr std::string_view KEEP_ALIVE_BLOCK = ": keep-alive-text\n\n";

std::shared_ptr<spdlog::logger> log() {
    return shell::logger("webserver");
}

std::string what_of(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// The paths of the routes (the asset folder included) with their methods, for telling a wrong method
// (405) from an unknown path (404). HEAD is answered wherever GET is.
struct RoutePath {
    std::regex path;
    bool get;
    bool put;
};

const std::array<RoutePath, 7>& route_paths() {
    static const std::array<RoutePath, 7> paths = {{
        {std::regex("/jury"), true, true},
        {std::regex("/jury-panel"), false, true},
        {std::regex("/jury/sse"), true, false},
        {std::regex("/stream"), true, true},
        {std::regex("/stream/sse"), true, false},
        {std::regex("/event-classes/[^/]+"), true, false},
        {std::regex("/assets(/.*)?"), true, false},
    }};
    return paths;
}

bool wrong_method(const Request& req) {
    bool get = req.method == "GET" || req.method == "HEAD";
    bool put = req.method == "PUT";
    for (const auto& route : route_paths())
        if (std::regex_match(req.path, route.path)) return !((get && route.get) || (put && route.put));
    return false;
}

// A pool that adds a thread whenever every thread is busy, up to its limit. Event streams keep their
// thread for hours; a fixed pool would let a few dozen phones and overlays starve every other
// request.
class GrowingPool : public httplib::TaskQueue {
  public:
    explicit GrowingPool(std::size_t limit) : limit_(limit) {}
    ~GrowingPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (jobs_.size() > idle_ && threads_.size() < limit_)
            threads_.emplace_back([this] { work(); });
        else
            wake_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            if (stopping_ && threads_.empty()) return;
            stopping_ = true;
        }
        wake_.notify_all();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

  private:
    void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            // A connection's work that throws past the library (an event stream's writer, an
            // allocation) ends that connection only.
            try {
                job();
            } catch (...) {
                log()->error("a connection ended with an exception: {}", what_of(std::current_exception()));
            }
            lock.lock();
        }
    }

    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

void answer_page(const Request& req, Response& res, const std::filesystem::path& file) {
    auto page = read_file(file, true);
    if (!page) return respond(req, res, page.error().status, HTML, "Error : " + page.error().text);
    respond(req, res, 200, HTML, std::move(*page));
}

void answer_rejection(const Request& req, Response& res, const Rejection& rejection) {
    respond_text(req, res, rejection.status, rejection.text);
}

// Compares in time that does not depend on where the texts differ.
bool same_secret(std::string_view given, std::string_view secret) {
    if (secret.empty() || given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

template <class T>
void send_ignoring_failure(const runtime::Sender<T>& channel, T message) {
    // Nobody listening is normal (no relay yet, no device); the message is dropped.
    static_cast<void>(channel.send(std::move(message)));
}

}  // namespace

// One of the open event streams; its place is given back when the stream's answer is gone, however
// the stream ended. It stands outside the anonymous namespace because the stream's handler, a member
// template, holds it: compiled together with other files, g++ would take this file for a header and
// refuse a member that names a type of no linkage.
class StreamSlot {
  public:
    explicit StreamSlot(std::shared_ptr<std::atomic<std::size_t>> open) : open_(std::move(open)) {}
    StreamSlot(const StreamSlot&) = delete;
    StreamSlot& operator=(const StreamSlot&) = delete;
    ~StreamSlot() { --*open_; }

  private:
    std::shared_ptr<std::atomic<std::size_t>> open_;
};

VenueServer::VenueServer(WebServerState state, VenueOptions options)
    : state_(std::move(state)), options_(std::move(options)), class_answers_(state_.db) {
    server_.new_task_queue = [limit = options_.max_threads] { return new GrowingPool(limit); };
    server_.set_payload_max_length(options_.payload_limit);
    server_.set_tcp_nodelay(true);
    // An overlay polls the class route; the library's default of 5 requests would make it open a new
    // connection (and the pool start a thread) every fifth request.
    server_.set_keep_alive_max_count(KEEP_ALIVE_REQUESTS);
    add_routes();
}

VenueServer::~VenueServer() {
    stop();
}

int VenueServer::bind(const std::string& host, int port) {
    // A second program must not bind the taken port too, or the kernel would split the jury posts
    // between the two; a venue's burst of connects must not overflow the listening queue.
    return shell::bind_listener(server_, host, port);
}

bool VenueServer::listen_after_bind() {
    return server_.listen_after_bind();
}

void VenueServer::stop() {
    stopping_ = true;
    server_.stop();
}

bool VenueServer::jury_key_matches(const Request& req) const {
    return same_secret(req.get_header_value(JURY_KEY_HEADER), options_.jury_key);
}

void VenueServer::add_routes() {
    server_.set_pre_routing_handler([](const Request& req, Response& res) {
        // The one method the library reads a body for without a route of ours to bound it.
        if (req.method == "PRI") {
            shell::refuse_unread(req, res, 405, "text/plain; charset=utf-8", "");
            return httplib::Server::HandlerResponse::Handled;
        }
        hide_accept_encoding(req);
        answer_whole(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Without a handler of ours the library would copy an exception's text into a response header.
    server_.set_exception_handler([](const Request& req, Response& res, std::exception_ptr caught) {
        log()->error("{} {} failed: {}", req.method, req.path, what_of(caught));
        respond_text(req, res, 500, "Internal Server Error");
    });
    server_.set_error_handler(httplib::Server::HandlerWithResponse([](const Request& req, Response& res) {
        if (res.status == 404 && res.body.empty() && wrong_method(req)) {
            respond_empty(res, 405);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (res.status == 413 && res.body.empty()) {
            respond_text(req, res, 413, std::string(BUFFER_FAILED) + "length limit exceeded");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }));

    server_.Get(R"(/assets(/.*)?)", [this](const Request& req, Response& res) { serve_asset(req, res); });
    server_.Get("/jury", [this](const Request& req, Response& res) { serve_jury_page(req, res); });
    // The routes with a body take it through a content reader, so that a key is checked and a size
    // bounded before anything is read.
    server_.Put("/jury-panel",
                [this](const Request& req, Response& res, const httplib::ContentReader& reader) {
                    put_jury_panel_request(req, res, reader);
                });
    server_.Put("/jury", [this](const Request& req, Response& res, const httplib::ContentReader& reader) {
        put_jury_score(req, res, reader);
    });
    server_.Get("/jury/sse", [this](const Request& req, Response& res) { jury_events(req, res); });
    server_.Get("/stream", [this](const Request& req, Response& res) { serve_stream_page(req, res); });
    server_.Put("/stream", [this](const Request& req, Response& res, const httplib::ContentReader& reader) {
        put_stream_request(req, res, reader);
    });
    server_.Get("/stream/sse", [this](const Request& req, Response& res) { stream_events(req, res); });
    server_.Get(R"(/event-classes/([^/]+))",
                [this](const Request& req, Response& res) { get_event_class_for_stream(req, res); });
    // Every other request with a body: 404 (405 on a known path) before the body is read.
    auto unrouted = [](const Request& req, Response& res, const httplib::ContentReader&) {
        shell::refuse_unread(req, res, wrong_method(req) ? 405 : 404, "text/plain; charset=utf-8", "");
        res.headers.erase("Content-Type");  // an empty answer, as for every unknown path
    };
    server_.Post(".*", unrouted);
    server_.Put(".*", unrouted);
    server_.Patch(".*", unrouted);
    server_.Delete(".*", unrouted);
}

std::optional<std::string> VenueServer::read_body(const Request& req, Response& res,
                                                  const httplib::ContentReader& reader) const {
    auto body = shell::read_body(req, reader, options_.payload_limit);
    if (body) return std::move(*body);
    shell::refuse_unread(
        req, res, body.error().status, "text/plain; charset=utf-8",
        std::string(BUFFER_FAILED) +
            (body.error().status == 413 ? std::string("length limit exceeded") : body.error().text));
    return std::nullopt;
}

void VenueServer::serve_jury_page(const Request& req, Response& res) {
    answer_page(req, res, options_.view_root / "jury.html");
}

void VenueServer::serve_stream_page(const Request& req, Response& res) {
    auto style = read_stream_style(req);
    if (!style) return answer_rejection(req, res, style.error());
    auto page = *style == std::optional<std::uint64_t>{1} ? "stream2.html" : "stream.html";
    answer_page(req, res, options_.view_root / page);
}

// A jury device's post: its key, then its body, then its message on `jury_in`.
template <class Body>
void VenueServer::put_jury_message(const Request& req, Response& res, const httplib::ContentReader& reader,
                                   std::expected<Body, Rejection> (*read)(std::string_view, std::string_view),
                                   JuryMessage (*message)(const Body&)) {
    if (!jury_key_matches(req))
        return shell::refuse_unread(req, res, 403, "text/plain; charset=utf-8", "Forbidden");
    auto text = read_body(req, res, reader);
    if (!text) return;
    auto body = read(req.get_header_value("Content-Type"), *text);
    if (!body) return answer_rejection(req, res, body.error());
    send_ignoring_failure(state_.jury_in, message(*body));
    respond_empty(res, 200);
}

void VenueServer::put_jury_score(const Request& req, Response& res, const httplib::ContentReader& reader) {
    put_jury_message<ScoreUpdate>(req, res, reader, read_score_update, update_score_message);
}

void VenueServer::put_jury_panel_request(const Request& req, Response& res,
                                         const httplib::ContentReader& reader) {
    put_jury_message<PanelStateReq>(req, res, reader, read_panel_state_req, req_jury_panel_message);
}

void VenueServer::put_stream_request(const Request& req, Response& res,
                                     const httplib::ContentReader& reader) {
    // The body means nothing here, but is still bounded as it is read.
    if (!read_body(req, res, reader)) return;
    send_ignoring_failure(state_.panel_in, PanelMessage{panel::ReqData{}});
    respond_empty(res, 200);
}

void VenueServer::jury_events(const Request& req, Response& res) {
    serve_feed(req, res, state_.jury_out);
}

void VenueServer::stream_events(const Request& req, Response& res) {
    serve_feed(req, res, state_.panel_out);
}

template <class T>
void VenueServer::serve_feed(const Request& req, Response& res, const runtime::Sender<T>& channel) {
    if (++*open_streams_ > options_.max_streams) {
        --*open_streams_;
        res.set_header("Retry-After", "5");
        return respond_text(req, res, 503, "Too many event streams");
    }
    auto slot = std::make_shared<StreamSlot>(open_streams_);
    // Subscribed while the request is handled: everything sent from now on reaches this device.
    auto rx = std::make_shared<runtime::Receiver<T>>(channel.subscribe());
    auto next_keep_alive = std::make_shared<std::chrono::steady_clock::time_point>(
        std::chrono::steady_clock::now() + KEEP_ALIVE_INTERVAL);
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream", [this, slot, rx, next_keep_alive](std::size_t, httplib::DataSink& sink) {
            while (!stopping_) {
                auto now = std::chrono::steady_clock::now();
                if (now >= *next_keep_alive) {
                    *next_keep_alive = now + KEEP_ALIVE_INTERVAL;
                    return sink.write(KEEP_ALIVE_BLOCK.data(), KEEP_ALIVE_BLOCK.size());
                }
                auto message = rx->recv_for(
                    std::min<std::chrono::steady_clock::duration>(*next_keep_alive - now, STREAM_POLL));
                if (message) {
                    std::string block = "data: ";
                    to_json(block, *message);
                    block += "\n\n";
                    *next_keep_alive = std::chrono::steady_clock::now() + KEEP_ALIVE_INTERVAL;
                    return sink.write(block.data(), block.size());
                }
                switch (message.error().kind) {
                    case runtime::RecvError::Kind::Lagged:
                        continue;  // the missed messages are gone; go on with the oldest held
                    case runtime::RecvError::Kind::Closed:
                        sink.done();
                        return true;
                    case runtime::RecvError::Kind::Empty:
                        if (!sink.is_writable()) return false;  // the device has gone
                        continue;
                }
            }
            return false;
        });
}

void VenueServer::get_event_class_for_stream(const Request& req, Response& res) {
    std::string text = req.matches[1].str();
    auto id = parse_event_class_id(text);
    if (!id)
        return respond_text(
            req, res, 400,
            fmt::format("Invalid URL: Cannot parse `event_class_id` with value `{}` to a `i64`", text));
    auto answer = class_answers_.get(*id);
    respond(req, res, answer.status, JSON, *answer.body);
}

void VenueServer::serve_asset(const Request& req, Response& res) {
    std::string_view relative = req.path;
    relative.remove_prefix(std::string_view("/assets").size());
    auto file = resolve_asset(options_.view_root / "assets", relative);
    // Every refusal looks like a missing file, so probing tells nothing of what lies outside.
    if (!file) return respond_empty(res, 404);
    auto content = read_file(*file, false);
    if (!content) return respond_empty(res, content.error().status);
    respond(req, res, 200, content_type_of(*file), std::move(*content));
}

}  // namespace quorvanel::webserver
