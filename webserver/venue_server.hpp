#pragma once
// The venue HTTP server: the pages of the jury phones and the stream overlays (read from disk at
// every request), the static folder "/assets", the three PUT routes that put a device's message on
// a feed, the two event streams, and the class data for the overlays. Plain HTTP on the venue's
// network; the product listens on "0.0.0.0:8080", tests on 127.0.0.1 and a free port.
//
// Routes, in the order they are added:
//   GET  /jury                            the jury page            (serve_jury_page)
//   PUT  /jury-panel                      ReqJuryPanel on jury_in  (put_jury_panel_request)
//   PUT  /jury                            UpdateScore on jury_in   (put_jury_score)
//   GET  /jury/sse                        jury_out as events       (jury_events)
//   GET  /stream[?style=1]                a stream page            (serve_stream_page)
//   PUT  /stream                          ReqData on panel_in      (put_stream_request)
//   GET  /stream/sse                      panel_out as events      (stream_events)
//   GET  /event-classes/{event_class_id}  a whole class as JSON    (get_event_class_for_stream)
// Any other path answers 404 with an empty body; another method on one of these paths 405.
//
// Jury posts carry the run's jury key in "X-Jury-Key" (the key is in the jury links the interface
// shows); without it a device on the network could score for any jury. The reading routes, the
// streams and PUT "/stream" stay open to every device.

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webserver/event_classes.hpp"
#include "webserver/request_body.hpp"
#include "webserver/state.hpp"

namespace quorvanel::webserver {

struct VenueOptions {
    // The folder of jury.html, stream.html, stream2.html and assets/.
    std::filesystem::path view_root = "view";
    // The run's jury key; a jury post without it answers 403.
    std::string jury_key;
    // Each event stream and each kept-alive connection holds a thread for its whole life; threads are
    // added as connections come, up to this many, so open streams never leave a request waiting.
    std::size_t max_threads = 1024;
    // Open event streams, both feeds together; one more answers 503. A venue has a few dozen; the cap
    // stays far below max_threads, so a page that reconnects in a loop can never take every thread
    // and the pages and score posts are always answered.
    std::size_t max_streams = 256;
    // Larger bodies answer 413, whatever their encoding, as soon as they pass it; the posted bodies
    // are a few bytes.
    std::size_t payload_limit = 64 * 1024;
};

inline constexpr auto JURY_KEY_HEADER = "X-Jury-Key";

class VenueServer {
  public:
    VenueServer(WebServerState state, VenueOptions options);
    VenueServer(const VenueServer&) = delete;
    VenueServer& operator=(const VenueServer&) = delete;
    ~VenueServer();

    // The bound port (the given one, or a free one for port 0), or -1.
    [[nodiscard]] int bind(const std::string& host, int port);
    // Serves until stop(); false when serving ended with an error.
    bool listen_after_bind();
    // Ends the event streams and the serving; may be called from any thread, more than once.
    void stop();
    [[nodiscard]] bool is_running() const { return server_.is_running(); }

  private:
    void add_routes();
    void serve_jury_page(const httplib::Request& req, httplib::Response& res);
    void serve_stream_page(const httplib::Request& req, httplib::Response& res);
    void put_jury_score(const httplib::Request& req, httplib::Response& res,
                        const httplib::ContentReader& reader);
    void put_jury_panel_request(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader);
    void put_stream_request(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader);
    void jury_events(const httplib::Request& req, httplib::Response& res);
    void stream_events(const httplib::Request& req, httplib::Response& res);
    void get_event_class_for_stream(const httplib::Request& req, httplib::Response& res);
    void serve_asset(const httplib::Request& req, httplib::Response& res);

    template <class Body>
    void put_jury_message(const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader,
                          std::expected<Body, Rejection> (*read)(std::string_view, std::string_view),
                          JuryMessage (*message)(const Body&));
    [[nodiscard]] std::optional<std::string> read_body(const httplib::Request& req, httplib::Response& res,
                                                       const httplib::ContentReader& reader) const;
    template <class T>
    void serve_feed(const httplib::Request& req, httplib::Response& res, const runtime::Sender<T>& channel);
    bool jury_key_matches(const httplib::Request& req) const;

    WebServerState state_;
    VenueOptions options_;
    EventClassAnswers class_answers_;
    httplib::Server server_;
    std::atomic<bool> stopping_ = false;
    // Shared with the streams, which may outlive a request's handler.
    std::shared_ptr<std::atomic<std::size_t>> open_streams_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace quorvanel::webserver
