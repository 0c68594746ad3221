/*
 * Drives a feed over a connection until one side is finished. Each round of send_feed checks the
 * peer, collects its answers and the feed's bytes in one buffer, writes them, and sleeps only when
 * the feed had nothing new. watch_peer runs beside it and reports the peer's end through peer_gone
 * and a wake, which the loop sees on its next round.
 */
#include "http/serving/feed.hpp"

#include <array>
#include <exception>
#include <utility>

#include "runtime/log.hpp"

namespace quorvanel::http::serving {

namespace {

// The caller keeps bytes alive until this completes; false means that the write failed.
asio::awaitable<bool> write_all(Connection& c, std::string_view bytes, Clock::duration deadline) {
    c.expires_after(deadline, Stage::write);
    c.writing = true;
    auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(bytes), as_result);
    c.writing = false;
    c.no_deadline();
    co_return !ec;
}

}  // namespace

asio::awaitable<void> watch_peer(std::shared_ptr<Connection> c) {
    std::array<char, 512> dropped;
    while (true) {
        auto [ec, n] = co_await c->socket.async_read_some(asio::buffer(dropped), as_result);
        if (ec) break;
    }
    // The flags are set before the cancel, so the loop finds them when its wait ends.
    c->peer_gone = true;
    c->woken = true;
    c->signal.cancel();
}

void open_feed(Response& res, std::string_view log_name) {
    if (!res.on_open) return;
    try {
        // The callback is emptied out of the response before it runs, so it cannot run twice even
        // if it throws.
        std::exchange(res.on_open, {})();
    } catch (...) {
        runtime::logger(std::string(log_name))
            ->error("a feed's opening failed: {}", what_of(std::current_exception()));
    }
}

asio::awaitable<FeedEnd> send_feed(Connection& c, FeedWire& wire, const FeedPacing& pacing) {
    // A feed that throws ends, and its source (with the place it holds) goes with the answer.
    std::exception_ptr failure;
    Delivery delivery;
    auto idle_since = Clock::now();
    // True while a wake is registered with the wire, so that a wait that merely times out does not
    // register a second one.
    bool armed = false;
    error_code ignored;
    c.socket.set_option(asio::socket_base::send_buffer_size(pacing.limits.feed_send_buffer), ignored);
    while (!pacing.stopping && !c.peer_gone && !c.ended) {
        if (delivery.stalled(peer_window(c.socket.native_handle()), pacing.limits.write_deadline)) {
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
            // The exception is kept and logged after the loop; whatever out held is not sent.
            failure = std::current_exception();
            break;
        }
        // Answers to the peer are no news: only what the feed sent puts off the keep-alive.
        const bool fed = out.size() > answers;
        if (!out.empty()) {
            if (!co_await write_all(c, out, pacing.limits.write_deadline)) co_return FeedEnd::lost;
            delivery.sent(out.size());
            if (fed) idle_since = Clock::now();
        }
        // Checked after the write, so the bytes of a final take still go out.
        if (!more) co_return FeedEnd::done;
        // A feed that just gave something is asked again before any sleep, as it may already hold
        // more.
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
                                              pacing.limits.write_deadline);
        // With a keep-alive after 15 s, 4 s of quiet and a write deadline of 10 s, left is min(11,
        // 10) = 10 s. A left of zero or less skips the wait.
        if (left > Clock::duration::zero() && co_await c.wait_for_wake(left)) armed = false;
        // The state is tested again because the peer may have gone during the wait, and the time
        // because a wake can come before the keep-alive is due.
        if (!c.peer_gone && !c.ended && !wire.peer_ended() &&
            Clock::now() - idle_since >= pacing.keep_alive_after) {
            const auto keep_alive = wire.keep_alive();
            if (!co_await write_all(c, keep_alive, pacing.limits.write_deadline)) co_return FeedEnd::lost;
            delivery.sent(keep_alive.size());
            idle_since = Clock::now();
        }
    }
    // No failure here means the loop's own condition ended it: the server stops, the peer went or
    // the connection ended.
    if (!failure) co_return FeedEnd::lost;
    runtime::logger(std::string(pacing.log_name))
        ->error("{} ended with an exception: {}", wire.name(), what_of(failure));
    co_return FeedEnd::failed;
}

}  // namespace quorvanel::http::serving
