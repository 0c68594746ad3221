#include "venue/venue_server.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "http/feed_source.hpp"
#include "models/json/json_write.hpp"
#include "runtime/log.hpp"
#include "venue/event_classes.hpp"
#include "venue/jury_keys.hpp"
#include "venue/jury_scores.hpp"
#include "venue/pages.hpp"
#include "venue/request_body.hpp"
#include "venue/response.hpp"

namespace quorvanel::venue {

namespace {

using namespace std::chrono_literals;
using http::Request;
using http::Response;

constexpr auto HTML = "text/html; charset=utf-8";
constexpr auto JSON = "application/json";
constexpr auto TEXT = "text/plain; charset=utf-8";
// The keep-alive, sent every `VenueBounds::keep_alive_interval`: pages that know nothing of it ignore
// an event they did not ask for.
constexpr std::string_view KEEP_ALIVE_BLOCK = "event: keep-alive\ndata: 1\n\n";
// The same over a WebSocket: a text frame that is no message of the feeds.
constexpr std::string_view KEEP_ALIVE_MESSAGE = "keep-alive";

enum class Methods { get, put, get_and_put };

// The paths of the routes (the asset folder included) with their methods, for telling a wrong method
// (405) from an unknown path (404). HEAD is answered wherever GET is.
struct RoutePath {
    http::PathPattern path;
    Methods methods;
};

const std::array<RoutePath, 10>& route_paths() {
    static const std::array<RoutePath, 10> paths = {{
        {"/jury", Methods::get_and_put},
        {"/jury-panel", Methods::put},
        {"/jury/sse", Methods::get},
        {"/jury/ws", Methods::get},
        {"/stream", Methods::get_and_put},
        {"/stream/sse", Methods::get},
        {"/stream/ws", Methods::get},
        {"/event-classes/{}", Methods::get},
        {"/assets", Methods::get},
        {"/assets/*", Methods::get},
    }};
    return paths;
}

bool wrong_method(const Request& req) {
    bool get = req.method == "GET" || req.method == "HEAD";
    bool put = req.method == "PUT";
    for (const auto& route : route_paths()) {
        if (!route.path.matches(req.path)) continue;
        bool takes_get = route.methods != Methods::put;
        bool takes_put = route.methods != Methods::get;
        return !((get && takes_get) || (put && takes_put));
    }
    return false;
}

Response answer_page(const Request& req, const std::filesystem::path& file) {
    auto page = read_file(file, Content::text);
    if (!page) return respond(req, page.error().status, HTML, "Error : " + page.error().text);
    return respond(req, 200, HTML, std::move(*page));
}

Response answer_rejection(const Request& req, const Rejection& rejection) {
    return respond_text(req, rejection.status, rejection.text);
}

Response forbidden(const Request& req) {
    return respond_text(req, 403, "Forbidden");
}

// The coalesced answers' slots: the overlays' state, then one a jury.
constexpr std::size_t OVERLAYS = 0;

// The jury a stream names in its query ("jury=3"), when it is one of the panel's: one number as the
// jury page writes it, named once ("01", "+1", "1abc" or two "jury" fields name none).
std::optional<std::int32_t> stream_jury(const Request& req) {
    if (req.param_count("jury") != 1) return std::nullopt;
    const std::string text = req.param("jury");
    std::int32_t jury = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jury);
    if (error != std::errc{} || end != text.data() + text.size() || jury < FIRST_JURY || jury > LAST_JURY ||
        text != std::to_string(jury))
        return std::nullopt;
    return jury;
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

// The places of the open streams: all of them, those kept for the juries and those every stream
// shares, and those of each address. A place kept for a jury goes only to a stream with the
// run's key that names that jury, and each jury has a few of them, so neither the overlays nor a
// device with the key (which every phone's link shows) can take the places of the other juries:
// a phone on its own address always gets its stream. A keyed stream that names no jury of the panel,
// or whose jury has all its places, is served from the shared ones.
class StreamPlaces {
  public:
    explicit StreamPlaces(const VenueBounds& bounds)
        : total_(bounds.max_streams),
          kept_(std::min(bounds.jury_streams, bounds.max_streams)),
          per_jury_(bounds.streams_per_jury),
          per_address_(bounds.streams_per_address) {}

    // Takes a place for a stream from the address, kept for `jury` when there is one: the jury it
    // was kept for (0 for a shared one), or none when no place is left. Only StreamPlace::take calls
    // it, so that a place taken always has its holder.
    std::optional<std::int32_t> take(const std::string& address, std::optional<std::int32_t> jury) {
        std::lock_guard lock(mutex_);
        auto& mine = by_address_[address];
        std::optional<std::int32_t> place;
        if (mine < per_address_) {
            if (jury && kept_open_ < kept_ && by_jury_.at(*jury) < per_jury_)
                place = *jury;
            else if (shared_open_ < total_ - kept_)
                place = 0;
        }
        if (!place) {
            if (mine == 0) by_address_.erase(address);
            return std::nullopt;
        }
        ++mine;
        if (*place == 0) {
            ++shared_open_;
        } else {
            ++kept_open_;
            ++by_jury_.at(*place);
        }
        return place;
    }
    void give_back(const std::string& address, std::int32_t place) {
        std::lock_guard lock(mutex_);
        if (place == 0) {
            --shared_open_;
        } else {
            --kept_open_;
            --by_jury_.at(place);
        }
        if (auto found = by_address_.find(address); found != by_address_.end() && --found->second == 0)
            by_address_.erase(found);
    }

  private:
    std::mutex mutex_;
    const std::size_t total_;
    const std::size_t kept_;
    const std::size_t per_jury_;
    const std::size_t per_address_;
    std::size_t shared_open_ = 0;
    std::size_t kept_open_ = 0;
    std::array<std::size_t, LAST_JURY + 1> by_jury_{};
    std::unordered_map<std::string, std::size_t> by_address_;
};

// One of the open streams; its place is given back when the stream is gone, however it ended.
// It stands outside the anonymous namespace because the stream source, a member template's type,
// holds it: compiled together with other files, g++ would take this file for a header and refuse a
// member that names a type of no linkage.
class StreamPlace {
  public:
    // A place and its holder in one step: whatever fails after this (the subscription, the stream's
    // allocation) gives the place back as the holder goes. None when there is no place.
    [[nodiscard]] static std::unique_ptr<StreamPlace> take(std::shared_ptr<StreamPlaces> places,
                                                           std::string address,
                                                           std::optional<std::int32_t> jury) {
        auto place = places->take(address, jury);
        if (!place) return nullptr;
        return std::unique_ptr<StreamPlace>(new StreamPlace(std::move(places), std::move(address), *place));
    }
    StreamPlace(const StreamPlace&) = delete;
    StreamPlace& operator=(const StreamPlace&) = delete;
    ~StreamPlace() { places_->give_back(address_, place_); }

  private:
    StreamPlace(std::shared_ptr<StreamPlaces> places, std::string address, std::int32_t place)
        : places_(std::move(places)), address_(std::move(address)), place_(place) {}

    std::shared_ptr<StreamPlaces> places_;
    std::string address_;
    std::int32_t place_;
};

// A feed's stream, as events or WebSocket messages (`Source`), that holds its place among the open
// streams for as long as it lives.
template <class T, template <class> class Source>
class Placed : public Source<T> {
  public:
    Placed(runtime::Receiver<T> receiver, typename Source<T>::Format format,
           std::unique_ptr<StreamPlace> place)
        : Source<T>(std::move(receiver), std::move(format)), place_(std::move(place)) {}

  private:
    std::unique_ptr<StreamPlace> place_;
};

// The JSON of a message as it leaves: a panel message with the desk's clock of this moment (a timer
// message carries it, see `to_json_as_sent`).
void write_as_sent(std::string& out, const JuryMessage& message) {
    to_json(out, message);
}
void write_as_sent(std::string& out, const PanelMessage& message) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    to_json_as_sent(out, message, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

template <class T>
std::string event_block(const T& message) {
    std::string block = "data: ";
    write_as_sent(block, message);
    block += "\n\n";
    return block;
}

// A WebSocket message is what the event's "data:" carries.
template <class T>
std::string message_text(const T& message) {
    std::string text;
    write_as_sent(text, message);
    return text;
}

VenueServer::VenueServer(VenueServerState state, VenueOptions options)
    : state_(std::move(state)),
      options_(std::move(options)),
      class_answers_(state_.db),
      stream_places_(std::make_shared<StreamPlaces>(options_.bounds)),
      deadlines_(std::make_unique<Deadlines>()),
      answers_(std::make_unique<Coalescing>(*deadlines_, options_.bounds.answer_interval, LAST_JURY + 1)) {
    http::ServerOptions serving{
        .log_name = "venue",
        .limits = options_.bounds.serving,
        .io_threads = options_.io_threads,
        // Every other request: 404 (405 on a known path), its body never read.
        .fallback = [](Request& req) { return respond_empty(wrong_method(req) ? 405 : 404); },
        .body_refusal =
            [](const Request& req, int status, std::string_view reason) {
                return respond_text(
                    req, status,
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
    // A jury post's key decides before a byte of its body is read: it must be a jury's key; the
    // body must then name that jury (`key_admits`).
    auto key_check = [this](const Request& req) -> std::optional<Response> {
        if (jury_of_key(options_.jury_key, req.header(JURY_KEY_HEADER))) return std::nullopt;
        return forbidden(req);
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
    auto classes = blocking(
        route("GET", "/event-classes/{}", [this](Request& req) { return get_event_class_for_stream(req); }));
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
        with_body(
            http::Route{.methods = {"PUT"},
                        .path = "/jury",
                        .handler = {},
                        .deferred = [this](Request& req,
                                           http::Reply reply) { put_jury_score(req, std::move(reply)); },
                        // The database write (its commit reaches the disk) runs off the serving threads.
                        .blocking = true},
            key_check),
        route("GET", "/jury/sse", [this](Request& req) { return jury_events(req, Transport::events); }),
        route("GET", "/jury/ws", [this](Request& req) { return jury_events(req, Transport::websocket); }),
        blocking(route("GET", "/stream", [this](Request& req) { return serve_stream_page(req); })),
        ignoring_body(route("PUT", "/stream", [this](Request& req) { return put_stream_request(req); })),
        route("GET", "/stream/sse", [this](Request& req) { return stream_events(req, Transport::events); }),
        route("GET", "/stream/ws", [this](Request& req) { return stream_events(req, Transport::websocket); }),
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

namespace {

// Answers built away from the request (the decision runs later, on the database's turn); they are a
// few bytes, never compressed.
Response refusal_answer(const Refusal& refusal) {
    Response res;
    res.status = refusal.status;
    if (refusal.status == STALE_PANEL) {
        res.headers.set("Content-Type", TEXT);
        res.body = std::string(PANEL_CHANGED);
        return res;
    }
    res.headers.set("Content-Type", JSON);
    res.body = R"({"reason":)";
    models::write_json_string(res.body, refusal.reason);
    res.body += '}';
    if (refusal.status == NOT_NOW) res.headers.set("Retry-After", "1");
    return res;
}

// One score's way to its answer: given by the decision, or by the deadline when the decision has
// not begun by then, never both. A decision that begins after the deadline stores nothing.
struct PendingScore {
    enum Stage { waiting, deciding, given_up };
    std::atomic<int> stage = waiting;
    bool claim(Stage next) {
        int expected = waiting;
        return stage.compare_exchange_strong(expected, next);
    }
};

}  // namespace

// A jury device's score (its key already checked): decided under the database lock, against the
// jury's current panel, the phone's order and the seat as stored; answered once stored or refused.
void VenueServer::put_jury_score(const Request& req, http::Reply reply) {
    auto body = read_score_update(req.header("Content-Type"), req.body);
    if (!body) return reply(answer_rejection(req, body.error()));
    if (!key_admits(req, body->jury)) return reply(forbidden(req));
    // Without the scoring window nobody totals the score or pushes it to the online service.
    if (!state_.jury_panels->scoring_window())
        return reply(refusal_answer(Refusal{NOT_NOW, "the desk's scoring screen is closed"}));
    if (!state_.jury_panels->scoring_ready())
        return reply(refusal_answer(Refusal{NOT_NOW, "the desk's scoring screen is not ready"}));
    auto pending = std::make_shared<PendingScore>();
    deadlines_->after(options_.bounds.decision_limit, [pending, reply] {
        if (pending->claim(PendingScore::given_up))
            reply(refusal_answer(Refusal{NOT_NOW, "the desk is busy: send again"}));
    });
    // Copies, not the server: the work may run after the server has gone.
    state_.db->lock_then([pending, reply, panels = state_.jury_panels, jury_in = state_.jury_in,
                          jury_out = state_.jury_out, post = std::move(*body)](models::Connection& db) {
        if (!pending->claim(PendingScore::deciding)) return;
        std::optional<StoredJuryScore> stored;
        auto decided = panels->decide(ScoreClaim{post.jury, post.panel, post.device, post.seq},
                                      [&](const ShownPanel& panel) -> std::expected<void, Refusal> {
                                          auto written = store_device_score(db, panel, post.jury, post.score);
                                          if (!written) return std::unexpected(std::move(written).error());
                                          stored = std::move(*written);
                                          return {};
                                      });
        if (!decided) return reply(refusal_answer(decided.error()));
        // Committed: every phone of the jury shows what the desk holds, the window totals it, and
        // the phone hears "stored" only now.
        // A jury whose panel has moved on meanwhile is shown the new panel's score, not this one.
        for (auto& message : stored_score_messages(*stored)) {
            if (const auto* update = std::get_if<jury::UpdateScore>(&message.value))
                panels->send_while_shown(jury_out, update->jury, stored->bracket, std::move(message));
            else
                send_ignoring_failure(jury_in, std::move(message));
        }
        reply(respond_empty(200));
    });
}

bool VenueServer::key_admits(const Request& req, std::int32_t jury) const {
    return jury_of_key(options_.jury_key, req.header(JURY_KEY_HEADER)) == jury;
}

void VenueServer::ask_for_panel(std::int32_t jury) {
    answers_->ask(static_cast<std::size_t>(jury),
                  [in = state_.jury_in, ask = req_jury_panel_message({.jury = jury})] {
                      send_ignoring_failure(in, ask);
                  });
}

void VenueServer::ask_for_state() {
    answers_->ask(OVERLAYS,
                  [in = state_.panel_in] { send_ignoring_failure(in, PanelMessage{panel::ReqData{}}); });
}

Response VenueServer::put_jury_panel_request(const Request& req) {
    auto body = read_panel_state_req(req.header("Content-Type"), req.body);
    if (!body) return answer_rejection(req, body.error());
    if (!key_admits(req, body->jury)) return forbidden(req);
    ask_for_panel(body->jury);
    return respond_empty(200);
}

Response VenueServer::put_stream_request(const Request&) {
    // The body means nothing here; it was still bounded as it was read.
    ask_for_state();
    return respond_empty(200);
}

Response VenueServer::jury_events(const Request& req, Transport transport) {
    // A stream carries the messages of the jury it names alone (none for a stream that names none).
    // Only a stream with that jury's key may take a place kept for it: other devices cannot crowd
    // out the keypads, and a key names one jury, so a stream with another jury's key is refused. A
    // stream with no jury's key (a link from an earlier secret, a monitor) is served from the
    // places every stream shares; its page hears the refusal of its first request and tells the
    // juror that the link is out of date.
    const auto named = stream_jury(req);
    const auto key_jury = jury_of_key(options_.jury_key, req.param("key"));
    if (key_jury && key_jury != named) return forbidden(req);
    const auto jury = key_jury;
    const std::int32_t shown = named.value_or(0);
    auto res = subscribe_device(req, state_.jury_out, jury, transport,
                                [shown](const JuryMessage& message) { return jury_of(message) == shown; });
    // A keyed stream asks for its jury's panel once it is open: the answer comes on this stream,
    // with no second connection, which on a Wi-Fi that has just come back may take seconds.
    if (jury && (res.events || res.messages)) res.on_open = [this, jury = *jury] { ask_for_panel(jury); };
    return res;
}

Response VenueServer::stream_events(const Request& req, Transport transport) {
    auto res = subscribe_device(req, state_.panel_out, std::nullopt, transport);
    // "state=1": the page asks for the whole state once its stream is open, as PUT "/stream" would.
    if ((res.events || res.messages) && req.param("state") == "1") res.on_open = [this] { ask_for_state(); };
    return res;
}

template <class T>
Response VenueServer::subscribe_device(const Request& req, const runtime::Sender<T>& channel,
                                       std::optional<std::int32_t> jury, Transport transport,
                                       std::type_identity_t<std::function<bool(const T&)>> shown) {
    if (transport == Transport::websocket && !req.websocket) {
        auto res = respond_text(req, 426, "Upgrade Required");
        res.headers.set("Upgrade", "websocket");
        res.headers.set("Connection", "Upgrade");
        return res;
    }
    auto place = StreamPlace::take(stream_places_, req.remote_address, jury);
    if (!place) {
        auto res = respond_text(req, 503, "Too many event streams");
        res.headers.set("Retry-After", "5");
        // A page that reconnects in a loop must not keep a connection waiting for its next try.
        res.close = true;
        return res;
    }
    Response res;
    res.keep_alive_after = options_.bounds.keep_alive_interval;
    // A message not shown to this device formats as nothing, which the feed leaves out.
    auto formatted = [shown = std::move(shown)](std::string (*format)(const T&)) {
        return [shown, format](const T& message) {
            return !shown || shown(message) ? format(message) : std::string();
        };
    };
    // Subscribed while the request is handled: everything sent from now on reaches this device.
    if (transport == Transport::websocket) {
        res.messages = std::make_shared<Placed<T, http::FeedMessages>>(
            channel.subscribe(), formatted(message_text<T>), std::move(place));
        res.keep_alive_message = std::string(KEEP_ALIVE_MESSAGE);
        return res;
    }
    res.headers.set("Content-Type", "text/event-stream");
    res.headers.set("Cache-Control", "no-cache");
    res.events = std::make_shared<Placed<T, http::FeedSource>>(channel.subscribe(), formatted(event_block<T>),
                                                               std::move(place));
    res.keep_alive_block = std::string(KEEP_ALIVE_BLOCK);
    return res;
}

Response VenueServer::get_event_class_for_stream(const Request& req) {
    const std::string& text = req.matches.at(0);
    auto id = parse_event_class_id(text);
    // The refusal's text, `i64` and all, is the one the stream pages' developers and pinned tests read.
    if (!id)
        return respond_text(
            req, 400,
            fmt::format("Invalid URL: Cannot parse `event_class_id` with value `{}` to a `i64`", text));
    auto answer = class_answers_.get(*id);
    return respond(req, answer.status, JSON, answer.body);
}

Response VenueServer::serve_asset(const Request& req) {
    std::string_view relative = req.path;
    relative.remove_prefix(std::string_view("/assets").size());
    auto file = resolve_asset(options_.view_root / "assets", relative);
    // Every refusal looks like a missing file, so probing tells nothing of what lies outside.
    if (!file) return respond_empty(404);
    auto content = read_file(*file, Content::bytes);
    if (!content) return respond_empty(content.error().status);
    return respond(req, 200, content_type_of(*file), std::move(*content));
}

}  // namespace quorvanel::venue
