#pragma once
// The venue HTTP server: the pages of the jury phones and the stream overlays (read from disk at
// every request), the static folder "/assets", the three PUT routes that put a device's message on
// a feed, the two event streams, and the class data for the overlays. Plain HTTP on the venue's
// network; the product listens on "0.0.0.0:8080", tests on 127.0.0.1 and a free port.
//
// Routes, in the order they are added:
//   GET  /jury                            the jury page            (serve_jury_page)
//   PUT  /jury-panel                      ReqJuryPanel on jury_in  (put_jury_panel_request)
//   PUT  /jury                            a score, decided         (put_jury_score)
//   GET  /jury/sse                        jury_out as events       (jury_events)
//   GET  /jury/ws                         jury_out over a WebSocket (jury_events)
//   GET  /stream[?style=1]                a stream page            (serve_stream_page)
//   PUT  /stream                          ReqData on panel_in      (put_stream_request)
//   GET  /stream/sse                      panel_out as events      (stream_events)
//   GET  /stream/ws                       panel_out over a WebSocket (stream_events)
//   GET  /event-classes/{event_class_id}  a whole class as JSON    (get_event_class_for_stream)
// Any other path answers 404 with an empty body; another method on one of these paths 405.
//
// Jury posts carry their jury's key in "X-Jury-Key" (each jury's link the interface shows carries
// its own, `jury_key`); a post or a panel request whose body names another jury than the key's
// answers 403, so one phone's code admits that seat alone. A score names the panel it
// was given for ("panel", the number of the "InitJuryPanel" it answers) and is refused with 409 when
// that panel is no longer its jury's. It is answered once it is decided: 200 when the desk has
// stored it for the panel's side (JuryPanels::decide, store_device_score), else a refusal with a
// short reason for the juror ({"reason": ...}): 409 for a stale panel (the text "The panel
// changed"), 423 when the seat does not take it (locked, an older copy, flags, a seat the match
// does not count), 503 when the desk cannot decide now (its scoring window closed, the database
// not free within the decision limit); a phone may send again. The jury stream takes the key as the
// query parameter `key`: only a stream with the key of the jury it names ("jury=<n>") may take one
// of the places kept for that jury, a few for each, and it is sent that jury's panel once it is
// open; a stream with another jury's key answers 403, and every jury stream carries the messages of
// the jury it names alone. Panel requests and the overlays' state requests are answered at most
// once each answer interval (250 ms) a jury (and for the overlays), however many come; an overlay's stream
// with "state=1" is sent the whole state once it is open (a refused handshake asks for nothing). The streams
// send a "keep-alive" event every keep-alive interval (500 ms), which the pages watch to tell a dead stream
// from a quiet one. The reading routes, the streams and PUT "/stream" stay open to every device.
//
// Each feed is offered over a WebSocket too ("/jury/ws", "/stream/ws": the same query, the same
// places among the streams, each "data:" of the stream one text frame, the keep-alive the text
// frame "keep-alive"); a plain GET there answers 426. The pages use it: a WebSocket's connection
// attempt ends with its request, where Chromium keeps a cancelled request's attempt for the next one
// to the host, and after a long drop every attempt it keeps is deep in TCP's back-off. Its own
// paths leave the event streams as they are for every other device.

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "http/server.hpp"
#include "venue/bounds.hpp"
#include "venue/coalescing.hpp"
#include "venue/deadlines.hpp"
#include "venue/event_classes.hpp"
#include "venue/request_body.hpp"
#include "venue/state.hpp"

namespace quorvanel::venue {

struct VenueOptions {
    // The folder of jury.html, stream.html, stream2.html and assets/.
    std::filesystem::path view_root = "view";
    // The desk's secret, which every jury's key is derived from (`jury_key`); a jury post without
    // the key of the jury it names answers 403.
    std::string jury_key;
    // Every bound of the server: the program's start-up passes `venue_bounds` of the raised
    // open-file limit.
    VenueBounds bounds = venue_bounds(http::UNRAISED_DESKTOP_LIMIT);
    // The threads that serve connections; none of them ever waits, so an idle one costs nothing.
    // Four keep up with the overlays' polls of a large class (two fall short of a static server's rate).
    std::size_t io_threads = 4;
};

inline constexpr auto JURY_KEY_HEADER = "X-Jury-Key";
// The 409 of a score whose panel is no longer its jury's current one; the phone shows the text to
// its juror as it stands.
inline constexpr std::string_view PANEL_CHANGED = "The panel changed";

class StreamPlaces;

class VenueServer {
  public:
    VenueServer(VenueServerState state, VenueOptions options);
    VenueServer(const VenueServer&) = delete;
    VenueServer& operator=(const VenueServer&) = delete;
    ~VenueServer();

    // The bound port (the given one, or a free one for port 0), or -1. A second program must not
    // bind the taken port too, or the kernel would split the jury posts between the two.
    [[nodiscard]] int bind(const std::string& host, int port);
    // Serves until stop(); false when serving ended with an error.
    bool listen_after_bind();
    // Ends the event streams and the serving; may be called from any thread, more than once.
    void stop();
    [[nodiscard]] bool is_running() const { return server_->is_running(); }
    [[nodiscard]] std::size_t open_connections() const { return server_->open_connections(); }
    // The bounds the server holds.
    [[nodiscard]] const VenueBounds& bounds() const { return options_.bounds; }

  private:
    [[nodiscard]] std::vector<http::Route> routes();
    http::Response serve_jury_page(const http::Request& req);
    http::Response serve_stream_page(const http::Request& req);
    void put_jury_score(const http::Request& req, http::Reply reply);
    http::Response put_jury_panel_request(const http::Request& req);
    http::Response put_stream_request(const http::Request& req);
    // Whether the post's key is the key of `jury`, the jury its body names.
    [[nodiscard]] bool key_admits(const http::Request& req, std::int32_t jury) const;
    // The requests answered on the feeds, coalesced (`answers_`).
    void ask_for_panel(std::int32_t jury);
    void ask_for_state();
    enum class Transport { events, websocket };
    http::Response jury_events(const http::Request& req, Transport transport);
    http::Response stream_events(const http::Request& req, Transport transport);
    http::Response get_event_class_for_stream(const http::Request& req);
    http::Response serve_asset(const http::Request& req);

    // A device's stream of `channel`: a stream place taken for its address (503 when none is left),
    // then the feed subscribed, as events or WebSocket messages (426 for a plain request to a
    // WebSocket route). `jury`: the jury whose kept places the stream may take, for a stream with
    // that jury's key. `shown`: which messages of the feed the device is sent (none: all).
    template <class T>
    http::Response subscribe_device(const http::Request& req, const runtime::Sender<T>& channel,
                                    std::optional<std::int32_t> jury, Transport transport,
                                    std::type_identity_t<std::function<bool(const T&)>> shown = {});

    VenueServerState state_;
    VenueOptions options_;
    EventClassAnswers class_answers_;
    // Shared with the streams, which may outlive a request's handler.
    std::shared_ptr<StreamPlaces> stream_places_;
    // The bound of each score's decision; it outlives the serving, whose answers it may still give.
    std::unique_ptr<Deadlines> deadlines_;
    // The panel requests and the overlays' state requests, coalesced (after `deadlines_`, which
    // runs their answers).
    std::unique_ptr<Coalescing> answers_;
    // Last, so that it stops before anything its routes use is gone.
    std::unique_ptr<http::Server> server_;
};

}  // namespace quorvanel::venue
