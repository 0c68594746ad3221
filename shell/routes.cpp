/*
 * Shared pieces for HTTP handlers: finding the window behind a request, reading a JSON object from
 * its body, sending short replies and keeping an event stream open. The stream sends a greeting,
 * then the events handed over at the start, then live ones from the receiver. It ends when the
 * shell stops, the receiver closes or the client is gone.
 */
#include "shell/routes.hpp"

#include <fmt/format.h>

#include <chrono>
#include <deque>

#include "shell/input_limits.hpp"

namespace quorvanel::shell {

namespace {

using namespace std::chrono_literals;

// Bounds each wait for an event, and so how late an idle stream notices a stop or a lost client.
constexpr auto STREAM_POLL = 200ms;
constexpr auto KEEP_ALIVE = 15s;
// Platform calls carry small JSON objects; a deeper nesting is no call of the interface's.
constexpr std::size_t MAX_DEPTH = 64;

}  // namespace

// Null means no window: the header was absent or empty, or the lookup found none.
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

// An empty body counts as a call without arguments. Nesting is measured on the raw text, before
// the parser builds anything from it.
std::expected<nlohmann::json, std::string> object_body(const httplib::Request& req) {
    if (req.body.empty()) return nlohmann::json::object();
    if (nests_deeper_than(req.body, MAX_DEPTH))
        return std::unexpected(fmt::format("the arguments nest deeper than {} levels", MAX_DEPTH));
    auto value = parse_json(req.body);
    if (!value || !value->is_object()) return std::unexpected(std::string("the arguments must be a JSON object"));
    return std::move(*value);
}

void stream_events(httplib::Response& res, std::vector<EmittedEvent> first, Receiver<EmittedEvent> events,
                   const std::atomic<bool>& stopping) {
    struct Stream {
        std::deque<EmittedEvent> pending;
        Receiver<EmittedEvent> events;
        bool started = false;
        std::chrono::steady_clock::time_point idle_since = std::chrono::steady_clock::now();
    };
    // The provider runs again and again after this function has returned, so its state lives on
    // the heap and is shared with the lambda. `stopping` is held by reference and must outlive the
    // stream.
    auto stream = std::make_shared<Stream>(Stream{{first.begin(), first.end()}, std::move(events)});
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream", [stream, &stopping](std::size_t, httplib::DataSink& sink) {
            auto write = [&](const std::string& text) { return sink.write(text.data(), text.size()); };
            auto frame = [](const EmittedEvent& e) { return fmt::format("event: {}\ndata: {}\n\n", e.name, e.data); };
            // A line starting with a colon is a comment to an event stream's reader, so it raises
            // no event in the page.
            if (!stream->started) {
                stream->started = true;
                return write(": connected\n\n");
            }
            if (stopping) return false;
            // One event per call, oldest first; the receiver is not read until these are gone,
            // which keeps the order.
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
            // done() ends the response properly, whereas returning false would cut it off.
            if (event.error().kind == RecvError::Kind::Closed) {
                sink.done();
                return true;
            }
            // At 200 ms a poll, about 75 empty polls in a row pass before a keep-alive goes out.
            if (std::chrono::steady_clock::now() - stream->idle_since >= KEEP_ALIVE) {
                stream->idle_since = std::chrono::steady_clock::now();
                return write(": keep-alive\n\n");
            }
            // True without writing anything just asks for another call.
            return sink.is_writable();
        });
}

}  // namespace quorvanel::shell
