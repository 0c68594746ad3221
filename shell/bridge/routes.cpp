#include "shell/bridge/routes.hpp"

#include <fmt/format.h>

#include <chrono>

#include "http/feed_source.hpp"

namespace quorvanel::shell {

namespace {

using namespace std::chrono_literals;

// How often an idle event stream sends a comment, so that the page sees the connection alive.
constexpr auto KEEP_ALIVE = 15s;

// A JSON dump has no raw line breaks, so one data line carries the whole payload.
std::string frame(const EmittedEvent& e) {
    return e.id == 0 ? fmt::format("event: {}\ndata: {}\n\n", e.name, e.data)
                     : fmt::format("id: {}\nevent: {}\ndata: {}\n\n", e.id, e.name, e.data);
}

}  // namespace

// A window's events that end once the shell stops.
class WindowEvents : public http::FeedSource<EmittedEvent> {
  public:
    WindowEvents(Receiver<EmittedEvent> events, Lagged lagged, std::string first, const std::atomic<bool>& stopping)
        : http::FeedSource<EmittedEvent>(std::move(events), frame, std::move(lagged), std::move(first)),
          stopping_(stopping) {}
    bool take(std::string& out) override { return !stopping_ && http::FeedSource<EmittedEvent>::take(out); }

  private:
    const std::atomic<bool>& stopping_;
};

std::shared_ptr<Window> calling_window(const App& app, const http::Request& req) {
    auto token = req.header("X-Bridge-Token");
    return token.empty() ? nullptr : app.window_by_token(token);
}

void send_json(http::Response& res, int status, const nlohmann::json& value) {
    res.status = status;
    res.headers.set("Content-Type", "application/json");
    res.body = dump_json(value);
}

void send_text(http::Response& res, int status, std::string_view text) {
    res.status = status;
    res.headers.set("Content-Type", "text/plain");
    res.body = std::string(text);
}

void send_unauthorized(http::Response& res) {
    send_text(res, 401, "unauthorized");
}

http::Response stream_events(std::vector<EmittedEvent> first, Receiver<EmittedEvent> events,
                             const std::atomic<bool>& stopping, std::string_view lagged_event) {
    // Tells the page (and tests) that the stream is live.
    std::string opening = ": connected\n\n";
    for (const auto& e : first) opening += frame(e);
    WindowEvents::Lagged lagged;
    if (!lagged_event.empty())
        lagged = [name = std::string(lagged_event)](std::uint64_t skipped) {
            return frame(EmittedEvent{name, fmt::format(R"({{"missed":{}}})", skipped)});
        };
    http::Response res;
    res.headers.set("Content-Type", "text/event-stream");
    res.headers.set("Cache-Control", "no-cache");
    res.events = std::make_shared<WindowEvents>(std::move(events), std::move(lagged), std::move(opening), stopping);
    res.keep_alive_after = KEEP_ALIVE;
    res.keep_alive_block = ": keep-alive\n\n";
    return res;
}

}  // namespace quorvanel::shell
