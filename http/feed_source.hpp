#pragma once
// An event stream over a broadcast feed: each message the receiver gets becomes one block, taken
// without ever blocking the serving thread (the feed wakes the stream when a message arrives).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "http/server.hpp"
#include "runtime/broadcast.hpp"

namespace quorvanel::http {

template <class T>
class FeedSource : public EventSource {
  public:
    using Format = std::function<std::string(const T&)>;
    // The block that tells the page it missed `skipped` messages; none: the stream goes on quietly.
    using Lagged = std::function<std::string(std::uint64_t skipped)>;

    FeedSource(runtime::Receiver<T> receiver, Format format, Lagged lagged = {}, std::string first = {})
        : receiver_(std::move(receiver)),
          format_(std::move(format)),
          lagged_(std::move(lagged)),
          first_(std::move(first)) {}

    bool take(std::string& out) override {
        out += std::exchange(first_, {});
        // A feed far ahead of a slow page goes out in pieces, so one block never grows without bound.
        while (out.size() < BATCH) {
            auto message = receiver_.try_recv();
            if (message) {
                out += format_(*message);
                continue;
            }
            switch (message.error().kind) {
                case runtime::RecvError::Kind::Lagged:
                    // The missed messages are gone; go on with the oldest held.
                    if (lagged_) out += lagged_(message.error().skipped);
                    continue;
                case runtime::RecvError::Kind::Closed:
                    return false;
                case runtime::RecvError::Kind::Empty:
                    return true;
            }
        }
        return true;
    }

    void on_ready(std::function<void()> wake) override { receiver_.on_ready(std::move(wake)); }

  private:
    static constexpr std::size_t BATCH = 64 * 1024;

    runtime::Receiver<T> receiver_;
    Format format_;
    Lagged lagged_;
    std::string first_;
};

}  // namespace quorvanel::http
