#include "shell/bridge/routes.hpp"

#include <fmt/format.h>

#include <chrono>
#include <deque>


namespace quorvanel::shell {

namespace {

using namespace std::chrono_literals;

// How often an idle event stream looks whether the server stops, and how often it sends a comment so
// that the page sees the connection alive.
constexpr auto STREAM_POLL = 200ms;
constexpr auto KEEP_ALIVE = 15s;

}  // namespace

std::shared_ptr<Window> calling_window(const App& app, const httplib::Request& req) {
    auto token = req.get_header_value("X-Bridge-Token");
    return token.empty() ? nullptr : app.window_by_token(token);
}

void send_json(httplib::Response& res, int status, const nlohmann::json& value) {
    res.status = status;
    res.set_content(dump_json(value), "application/json");
}

void send_text(httplib::Response& res, int status, std::string_view text) {
    res.status = status;
    res.set_content(std::string(text), "text/plain");
}

void send_unauthorized(httplib::Response& res) {
    send_text(res, 401, "unauthorized");
}

void stream_events(httplib::Response& res, std::vector<EmittedEvent> first, Receiver<EmittedEvent> events,
                   const std::atomic<bool>& stopping, std::string_view lagged_event) {
    struct Stream {
        std::deque<EmittedEvent> pending;
        Receiver<EmittedEvent> events;
        bool started = false;
        std::chrono::steady_clock::time_point idle_since = std::chrono::steady_clock::now();
    };
    auto stream = std::make_shared<Stream>(Stream{{first.begin(), first.end()}, std::move(events)});
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [stream, &stopping, lagged_event = std::string(lagged_event)](std::size_t, httplib::DataSink& sink) {
            auto write = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
            // A JSON dump has no raw line breaks, so one data line carries the whole payload.
            auto frame = [](const EmittedEvent& e) {
                return e.id == 0 ? fmt::format("event: {}\ndata: {}\n\n", e.name, e.data)
                                 : fmt::format("id: {}\nevent: {}\ndata: {}\n\n", e.id, e.name, e.data);
            };
            if (!stream->started) {
                stream->started = true;
                // Tells the page (and tests) that the stream is live.
                return write(": connected\n\n");
            }
            if (stopping) return false;
            if (!stream->pending.empty()) {
                auto next = std::move(stream->pending.front());
                stream->pending.pop_front();
                return write(frame(next));
            }
            auto event = stream->events.recv_for(STREAM_POLL);
            if (event) {
                stream->idle_since = std::chrono::steady_clock::now();
                return write(frame(*event));
            }
            switch (event.error().kind) {
                case RecvError::Kind::Lagged:
                    // The page missed some events; go on with the oldest held.
                    if (lagged_event.empty()) return true;
                    return write(frame(EmittedEvent{
                        lagged_event, fmt::format(R"({{"missed":{}}})", event.error().skipped)}));
                case RecvError::Kind::Closed:
                    sink.done();
                    return true;
                case RecvError::Kind::Empty:
                    break;
            }
            if (std::chrono::steady_clock::now() - stream->idle_since >= KEEP_ALIVE) {
                stream->idle_since = std::chrono::steady_clock::now();
                return write(": keep-alive\n\n");
            }
            return sink.is_writable();
        });
}

}  // namespace quorvanel::shell
