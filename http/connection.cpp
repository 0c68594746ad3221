#include "http/serving/connection.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <array>
#include <cstddef>
#include <exception>
#include <utility>

#include "runtime/log.hpp"

namespace quorvanel::http::serving {

namespace {

using namespace std::chrono_literals;

// How long, and how much, a lingering connection still takes in of what the peer sends, so that the
// peer reads the answer rather than a reset. A peer that sends more than this, or for longer, is
// flooding, and is cut.
constexpr auto LINGER = 2s;
constexpr std::size_t LINGER_BYTES = 256 * 1024;
// How often a lingering connection looks whether its peer has acknowledged the answer yet.
constexpr auto ACKNOWLEDGED_LOOK = 10ms;
// A feed's send buffer, as asked of the kernel, which doubles it for its own bookkeeping: 256 KiB
// held for a feed at most, four of the largest batches a feed writes at once and hours of keep-alives.
// Left to itself the kernel grows the buffer of a peer that does not read to megabytes, all of it
// held until the cut.
constexpr int FEED_SEND_BUFFER = 128 * 1024;

asio::awaitable<bool> write_all(Connection& c, std::string_view bytes, Clock::duration deadline) {
    c.expires_after(deadline, Stage::write);
    c.writing = true;
    auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(bytes), as_result);
    c.writing = false;
    c.no_deadline();
    co_return !ec;
}

}  // namespace

std::string what_of(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

std::optional<std::size_t> unacknowledged(tcp::socket& socket) {
    int queued = 0;
    if (::ioctl(socket.native_handle(), SIOCOUTQ, &queued) != 0 || queued < 0) return std::nullopt;
    return static_cast<std::size_t>(queued);
}

// Closing with the peer's bytes unread resets the connection, and the kernel then drops whatever of
// the answer the peer has not acknowledged: an answer sent but not yet delivered (its segment lost,
// or held while a loaded machine defers the receiving side's work) never arrives, though the peer
// would have read it. So the linger ends only once the peer has the answer and the end of the
// stream, or its time is up; what the peer holds stays readable after the reset.
asio::awaitable<void> linger(Connection& c) {
    error_code ignored;
    c.socket.shutdown(tcp::socket::shutdown_send, ignored);
    c.expires_after(LINGER);
    std::array<char, 16 * 1024> dropped;
    std::size_t taken = c.buffer.size();
    c.buffer.consume(c.buffer.size());
    bool peer_gone = false;
    while (!c.deadline_passed && taken < LINGER_BYTES) {
        auto [ec, n] = co_await c.socket.async_read_some(asio::buffer(dropped), as_result);
        if (ec) {
            peer_gone = !c.deadline_passed;
            break;
        }
        taken += n;
    }
    // Past its share of bytes the flood is no longer read; the peer's acknowledgement comes all the
    // same, as its kernel acknowledges what arrives whatever it sends.
    while (!peer_gone && !c.deadline_passed && !c.ended && unacknowledged(c.socket).value_or(0) > 0)
        (void)co_await c.wait_for_wake(ACKNOWLEDGED_LOOK);
    c.no_deadline();
    c.end();
}

asio::awaitable<void> watch_peer(std::shared_ptr<Connection> c) {
    std::array<char, 512> dropped;
    while (true) {
        auto [ec, n] = co_await c->socket.async_read_some(asio::buffer(dropped), as_result);
        if (ec) break;
    }
    c->peer_gone = true;
    c->woken = true;
    c->signal.cancel();
}

void open_feed(Response& res, std::string_view log_name) {
    if (!res.on_open) return;
    try {
        std::exchange(res.on_open, {})();
    } catch (...) {
        runtime::logger(std::string(log_name))
            ->error("a feed's opening failed: {}", what_of(std::current_exception()));
    }
}

asio::awaitable<FeedEnd> serve_feed(Connection& c, FeedWire& wire, const FeedPacing& pacing) {
    // A feed that throws ends, and its source (with the place it holds) goes with the answer.
    std::exception_ptr failure;
    Delivery delivery;
    auto idle_since = Clock::now();
    bool armed = false;
    error_code ignored;
    c.socket.set_option(asio::socket_base::send_buffer_size(FEED_SEND_BUFFER), ignored);
    while (!pacing.stopping && !c.peer_gone && !c.ended) {
        if (delivery.stalled(peer_window(c.socket.native_handle()), pacing.write_deadline)) {
            c.abort();
            co_return FeedEnd::lost;
        }
        if (wire.peer_ended()) co_return FeedEnd::asked;
        std::string out;
        wire.answer_peer(out);
        const auto answers = out.size();
        bool more = false;
        try {
            more = wire.take(out);
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        // Answers to the peer are no news: only what the feed sent puts off the keep-alive.
        const bool fed = out.size() > answers;
        if (!out.empty()) {
            if (!co_await write_all(c, out, pacing.write_deadline)) co_return FeedEnd::lost;
            delivery.sent(out.size());
            if (fed) idle_since = Clock::now();
        }
        if (!more) co_return FeedEnd::done;
        if (fed) continue;
        if (!armed) {
            armed = true;
            try {
                wire.on_ready(c.waker());
            } catch (...) {
                failure = std::current_exception();
                break;
            }
        }
        // Wakes for the keep-alive, for what the feed or the peer has, and at least once within the
        // write deadline to see whether the peer still takes what it is sent.
        auto left = std::min<Clock::duration>(pacing.keep_alive_after - (Clock::now() - idle_since),
                                              pacing.write_deadline);
        if (left > Clock::duration::zero() && co_await c.wait_for_wake(left)) armed = false;
        if (!c.peer_gone && !c.ended && !wire.peer_ended() &&
            Clock::now() - idle_since >= pacing.keep_alive_after) {
            const auto keep_alive = wire.keep_alive();
            if (!co_await write_all(c, keep_alive, pacing.write_deadline)) co_return FeedEnd::lost;
            delivery.sent(keep_alive.size());
            idle_since = Clock::now();
        }
    }
    if (!failure) co_return FeedEnd::lost;
    runtime::logger(std::string(pacing.log_name))
        ->error("{} ended with an exception: {}", wire.name(), what_of(failure));
    co_return FeedEnd::failed;
}

}  // namespace quorvanel::http::serving
