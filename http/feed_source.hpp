#pragma once
// A broadcast feed served to one page: as an event stream, each message the receiver gets one block,
// or over a WebSocket, each message one frame. Both take what is ready without ever blocking the
// serving thread (the feed wakes the connection when a message arrives).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "http/server.hpp"
#include "runtime/broadcast.hpp"

namespace quorvanel::http {

// What the feed holds for the page, formatted: `put` takes each piece; false once the feed is over.
// A message the format makes nothing of (an empty text) is not for this page and is left out.
// A feed far ahead of a slow page goes out in pieces of about BATCH bytes, so one write never grows
// without bound.
template <class T>
class FeedReceiver {
  public:
    using Format = std::function<std::string(const T&)>;
    // What tells the page it missed `skipped` messages; none: the feed goes on quietly.
    using Lagged = std::function<std::string(std::uint64_t skipped)>;

    FeedReceiver(runtime::Receiver<T> receiver, Format format, Lagged lagged)
        : receiver_(std::move(receiver)), format_(std::move(format)), lagged_(std::move(lagged)) {}

    template <class Put>
    bool drain(std::size_t taken, Put&& put) {
        while (taken < BATCH) {
            auto message = receiver_.try_recv();
            if (message) {
                if (auto text = format_(*message); !text.empty()) taken += put(std::move(text));
                continue;
            }
            switch (message.error().kind) {
                case runtime::RecvError::Kind::Lagged:
                    // The missed messages are gone; go on with the oldest held.
                    if (lagged_) taken += put(lagged_(message.error().skipped));
                    continue;
                case runtime::RecvError::Kind::Closed:
                    return false;
                case runtime::RecvError::Kind::Empty:
                    return true;
            }
        }
        return true;
    }

    void on_ready(std::function<void()> wake) { receiver_.on_ready(std::move(wake)); }

  private:
    static constexpr std::size_t BATCH = 64 * 1024;

    runtime::Receiver<T> receiver_;
    Format format_;
    Lagged lagged_;
};

template <class T>
class FeedSource : public EventSource {
  public:
    using Format = typename FeedReceiver<T>::Format;
    using Lagged = typename FeedReceiver<T>::Lagged;

    FeedSource(runtime::Receiver<T> receiver, Format format, Lagged lagged = {}, std::string first = {})
        : feed_(std::move(receiver), std::move(format), std::move(lagged)), first_(std::move(first)) {}

    bool take(std::string& out) override {
        out += std::exchange(first_, {});
        return feed_.drain(out.size(), [&out](std::string block) {
            out += block;
            return block.size();
        });
    }

    void on_ready(std::function<void()> wake) override { feed_.on_ready(std::move(wake)); }

  private:
    FeedReceiver<T> feed_;
    std::string first_;
};

// The same feed over a WebSocket: each message one text frame.
template <class T>
class FeedMessages : public MessageSource {
  public:
    using Format = typename FeedReceiver<T>::Format;
    using Lagged = typename FeedReceiver<T>::Lagged;

    FeedMessages(runtime::Receiver<T> receiver, Format format, Lagged lagged = {})
        : feed_(std::move(receiver), std::move(format), std::move(lagged)) {}

    bool take(std::vector<std::string>& out) override {
        return feed_.drain(0, [&out](std::string message) {
            out.push_back(std::move(message));
            return out.back().size();
        });
    }

    void on_ready(std::function<void()> wake) override { feed_.on_ready(std::move(wake)); }

  private:
    FeedReceiver<T> feed_;
};

}  // namespace quorvanel::http
