#pragma once
// An event stream's framing: each write of its source's blocks one chunk of a chunked answer. The
// stream itself runs as `Server::Impl::stream_events`, over the feed loop it shares with the
// WebSocket.

#include <functional>
#include <string>
#include <string_view>

#include "http/server.hpp"
#include "http/serving/feed.hpp"

namespace quorvanel::http::serving {

// An event stream's blocks, each write of them one chunk. Outside an anonymous namespace because a
// stream's coroutine frame holds one.
class EventStreamWire final : public FeedWire {
  public:
    EventStreamWire(EventSource& source, std::string keep_alive)
        : source_(source), keep_alive_(std::move(keep_alive)) {}

    [[nodiscard]] std::string_view name() const override { return "an event stream"; }
    bool take(std::string& out) override;
    void on_ready(std::function<void()> wake) override { source_.on_ready(std::move(wake)); }
    [[nodiscard]] std::string keep_alive() const override { return chunk(keep_alive_); }

  private:
    [[nodiscard]] static std::string chunk(std::string_view text);

    EventSource& source_;
    std::string keep_alive_;
};

}  // namespace quorvanel::http::serving
