#include "webserver/venue_server.hpp"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <unordered_map>

#include "http/feed_source.hpp"
#include "models/json/json_write.hpp"
#include "shell/core/log.hpp"
#include "webserver/event_classes.hpp"
#include "webserver/pages.hpp"
#include "webserver/request_body.hpp"
#include "webserver/response.hpp"

namespace quorvanel::webserver {

namespace {

using namespace std::chrono_literals;
using http::Request;
using http::Response;

constexpr auto HTML = "text/html; charset=utf-8";
constexpr auto JSON = "application/json";
constexpr auto TEXT = "text/plain; charset=utf-8";
constexpr auto KEEP_ALIVE_INTERVAL = 500ms;
constexpr std::string_view KEEP_ALIVE_BLOCK = ": keep-alive-text\n\n";

// The paths of the routes (the asset folder included) with their methods, for telling a wrong method
// (405) from an unknown path (404). HEAD is answered wherever GET is.
struct RoutePath {
    http::PathPattern path;
    bool get;
    bool put;
};

const std::array<RoutePath, 8>& route_paths() {
    static const std::array<RoutePath, 8> paths = {{
        {"/jury", true, true},
        {"/jury-panel", false, true},
        {"/jury/sse", true, false},
        {"/stream", true, true},
        {"/stream/sse", true, false},
        {"/event-classes/{}", true, false},
        {"/assets", true, false},
        {"/assets/*", true, false},
    }};
    return paths;
}

bool wrong_method(const Request& req) {
    bool get = req.method == "GET" || req.method == "HEAD";
    bool put = req.method == "PUT";
    for (const auto& route : route_paths())
        if (route.path.matches(req.path)) return !((get && route.get) || (put && route.put));
    return false;
}

Response answer_page(const Request& req, const std::filesystem::path& file) {
    auto page = read_file(file, true);
    if (!page) return respond(req, page.error().status, HTML, "Error : " + page.error().text);
    return respond(req, 200, HTML, std::move(*page));
}

Response answer_rejection(const Request& req, const Rejection& rejection) {
    return respond_text(req, rejection.status, rejection.text);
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

http::Route route(std::string method, const char* path, http::Handler handler) {
    return http::Route{.methods = {std::move(method)}, .path = path, .handler = std::move(handler)};
}

}  // namespace

// The places of the open event streams: all of them, those an overlay's stream may take, and those
// of each client address. One device holds a few at most, and the overlays can never take the
// places kept for the jury, so a phone on its own address always gets its stream.
class StreamPlaces {
  public:
    explicit StreamPlaces(const VenueOptions& options)
        : total_(options.max_streams),
          overlays_(options.max_streams - std::min(options.jury_streams, options.max_streams)),
          per_client_(options.streams_per_client) {}

    // Takes a place for a stream of the kind from the address; false when there is none.
    bool take(const std::string& address, bool jury) {
        std::lock_guard lock(mutex_);
        auto& mine = by_address_[address];
        if (open_ >= total_ || (!jury && overlays_open_ >= overlays_) || mine >= per_client_) {
            if (mine == 0) by_address_.erase(address);
            return false;
        }
        ++mine;
        ++open_;
        if (!jury) ++overlays_open_;
        return true;
    }
    void give_back(const std::string& address, bool jury) {
        std::lock_guard lock(mutex_);
        --open_;
        if (!jury) --overlays_open_;
        if (auto found = by_address_.find(address); found != by_address_.end() && --found->second == 0)
            by_address_.erase(found);
    }

  private:
    std::mutex mutex_;
    const std::size_t total_;
    const std::size_t overlays_;
    const std::size_t per_client_;
    std::size_t open_ = 0;
    std::size_t overlays_open_ = 0;
    std::unordered_map<std::string, std::size_t> by_address_;
};

// One of the open event streams; its place is given back when the stream is gone, however it ended.
// It stands outside the anonymous namespace because the stream source, a member template's type,
// holds it: compiled together with other files, g++ would take this file for a header and refuse a
// member that names a type of no linkage.
class StreamSlot {
  public:
    StreamSlot(std::shared_ptr<StreamPlaces> places, std::string address, bool jury)
        : places_(std::move(places)), address_(std::move(address)), jury_(jury) {}
    StreamSlot(const StreamSlot&) = delete;
    StreamSlot& operator=(const StreamSlot&) = delete;
    ~StreamSlot() { places_->give_back(address_, jury_); }

  private:
    std::shared_ptr<StreamPlaces> places_;
    std::string address_;
    bool jury_;
};

// A feed's stream that holds its place among the open streams for as long as it lives.
template <class T>
class SlottedFeed : public http::FeedSource<T> {
  public:
    SlottedFeed(runtime::Receiver<T> receiver, std::shared_ptr<StreamPlaces> places, std::string address, bool jury)
        : http::FeedSource<T>(std::move(receiver),
                              [](const T& message) {
                                  std::string block = "data: ";
                                  to_json(block, message);
                                  block += "\n\n";
                                  return block;
                              }),
          slot_(std::move(places), std::move(address), jury) {}

  private:
    StreamSlot slot_;
};

VenueServer::VenueServer(WebServerState state, VenueOptions options)
    : state_(std::move(state)),
      options_(std::move(options)),
      class_answers_(state_.db),
      stream_places_(std::make_shared<StreamPlaces>(options_)) {
    options_.limits.body_limit = options_.payload_limit;
    http::ServerOptions serving{
        .log_name = "webserver",
        .limits = options_.limits,
        .io_threads = options_.io_threads,
        // Every other request: 404 (405 on a known path), its body never read.
        .fallback = [](Request& req) { return respond_empty(wrong_method(req) ? 405 : 404); },
        .body_refusal =
            [](const Request& req, int status, std::string_view reason) {
                return respond_text(req, status,
                                    std::string(BUFFER_FAILED) +
                                        (status == 413 ? std::string("length limit exceeded") : std::string(reason)));
            },
        .internal_error = [](const Request& req) { return respond_text(req, 500, "Internal Server Error"); },
    };
    server_ = std::make_unique<http::Server>(std::move(serving), routes());
}

VenueServer::~VenueServer() {
    stop();
}

int VenueServer::bind(const std::string& host, int port) {
    return server_->bind(host, port);
}

bool VenueServer::listen_after_bind() {
    return server_->run();
}

void VenueServer::stop() {
    server_->stop();
}

std::vector<http::Route> VenueServer::routes() {
    // A jury post's key decides before a byte of its body is read.
    auto key_check = [this](const Request& req) -> std::optional<Response> {
        if (same_secret(req.header(JURY_KEY_HEADER), options_.jury_key)) return std::nullopt;
        return respond_text(req, 403, "Forbidden");
    };
    auto with_body = [](http::Route r, http::Check check = {}) {
        r.takes_body = true;
        r.before_body = std::move(check);
        return r;
    };
    // An overlay's request for the panel says nothing in its body: it is read, within its bound, and
    // never unpacked.
    auto ignoring_body = [&with_body](http::Route r) {
        r = with_body(std::move(r));
        r.decodes_body = false;
        return r;
    };
    // Pages and files are read from disk, and the class from the database: their routes run on the
    // pool of work that may wait, never on a thread that serves connections.
    auto blocking = [](http::Route r) {
        r.blocking = true;
        return r;
    };
    auto asset = blocking(route("GET", "/assets/*", [this](Request& req) { return serve_asset(req); }));
    auto asset_folder = blocking(route("GET", "/assets", [this](Request& req) { return serve_asset(req); }));
    auto classes = blocking(route("GET", "/event-classes/{}",
                                  [this](Request& req) { return get_event_class_for_stream(req); }));
    // An overlay polls its class: while no command has written since, the kept answer goes out at once.
    classes.at_once = [this](Request& req) -> std::optional<Response> {
        auto id = parse_event_class_id(req.matches.at(0));
        if (!id) return std::nullopt;
        auto kept = class_answers_.kept(*id);
        if (!kept) return std::nullopt;
        return respond(req, kept->status, JSON, kept->body);
    };
    return {
        std::move(asset),
        std::move(asset_folder),
        blocking(route("GET", "/jury", [this](Request& req) { return serve_jury_page(req); })),
        with_body(route("PUT", "/jury-panel", [this](Request& req) { return put_jury_panel_request(req); }),
                  key_check),
        with_body(route("PUT", "/jury", [this](Request& req) { return put_jury_score(req); }), key_check),
        route("GET", "/jury/sse", [this](Request& req) { return jury_events(req); }),
        blocking(route("GET", "/stream", [this](Request& req) { return serve_stream_page(req); })),
        ignoring_body(route("PUT", "/stream", [this](Request& req) { return put_stream_request(req); })),
        route("GET", "/stream/sse", [this](Request& req) { return stream_events(req); }),
        std::move(classes),
    };
}

Response VenueServer::serve_jury_page(const Request& req) {
    return answer_page(req, options_.view_root / "jury.html");
}

Response VenueServer::serve_stream_page(const Request& req) {
    auto style = read_stream_style(req);
    if (!style) return answer_rejection(req, style.error());
    auto page = *style == std::optional<std::uint64_t>{1} ? "stream2.html" : "stream.html";
    return answer_page(req, options_.view_root / page);
}

// A jury device's post (its key already checked): its body, then its message on `jury_in`.
template <class Body>
Response VenueServer::put_jury_message(const Request& req,
                                       std::expected<Body, Rejection> (*read)(std::string_view, std::string_view),
                                       JuryMessage (*message)(const Body&)) {
    auto body = read(req.header("Content-Type"), req.body);
    if (!body) return answer_rejection(req, body.error());
    send_ignoring_failure(state_.jury_in, message(*body));
    return respond_empty(200);
}

Response VenueServer::put_jury_score(const Request& req) {
    return put_jury_message<ScoreUpdate>(req, read_score_update, update_score_message);
}

Response VenueServer::put_jury_panel_request(const Request& req) {
    return put_jury_message<PanelStateReq>(req, read_panel_state_req, req_jury_panel_message);
}

Response VenueServer::put_stream_request(const Request&) {
    // The body means nothing here; it was still bounded as it was read.
    send_ignoring_failure(state_.panel_in, PanelMessage{panel::ReqData{}});
    return respond_empty(200);
}

Response VenueServer::jury_events(const Request& req) {
    return serve_feed(req, state_.jury_out, true);
}

Response VenueServer::stream_events(const Request& req) {
    return serve_feed(req, state_.panel_out, false);
}

template <class T>
Response VenueServer::serve_feed(const Request& req, const runtime::Sender<T>& channel, bool jury) {
    if (!stream_places_->take(req.remote_address, jury)) {
        auto res = respond_text(req, 503, "Too many event streams");
        res.headers.set("Retry-After", "5");
        // A page that reconnects in a loop must not keep a connection waiting for its next try.
        res.close = true;
        return res;
    }
    Response res;
    res.headers.set("Content-Type", "text/event-stream");
    res.headers.set("Cache-Control", "no-cache");
    // Subscribed while the request is handled: everything sent from now on reaches this device.
    res.events = std::make_shared<SlottedFeed<T>>(channel.subscribe(), stream_places_, req.remote_address, jury);
    res.keep_alive_after = KEEP_ALIVE_INTERVAL;
    res.keep_alive_block = std::string(KEEP_ALIVE_BLOCK);
    return res;
}

Response VenueServer::get_event_class_for_stream(const Request& req) {
    const std::string& text = req.matches.at(0);
    auto id = parse_event_class_id(text);
    if (!id)
        return respond_text(
            req, 400, fmt::format("Invalid URL: Cannot parse `event_class_id` with value `{}` to a `i64`", text));
    auto answer = class_answers_.get(*id);
    return respond(req, answer.status, JSON, answer.body);
}

Response VenueServer::serve_asset(const Request& req) {
    std::string_view relative = req.path;
    relative.remove_prefix(std::string_view("/assets").size());
    auto file = resolve_asset(options_.view_root / "assets", relative);
    // Every refusal looks like a missing file, so probing tells nothing of what lies outside.
    if (!file) return respond_empty(404);
    auto content = read_file(*file, false);
    if (!content) return respond_empty(content.error().status);
    return respond(req, 200, content_type_of(*file), std::move(*content));
}

}  // namespace quorvanel::webserver
