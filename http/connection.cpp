#include "http/serving/connection.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <array>
#include <exception>

#include "runtime/log.hpp"

namespace quorvanel::http::serving {

namespace {

asio::awaitable<bool> write_all(Connection& c, std::string_view bytes, Clock::duration deadline) {
    c.expires_after(deadline, Stage::write);
    auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(bytes), as_result);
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

asio::awaitable<FeedEnd> serve_feed(Connection& c, FeedWire& wire, const FeedPacing& pacing) {
    // A feed that throws ends, and its source (with the place it holds) goes with the answer.
    std::exception_ptr failure;
    Delivery delivery;
    auto idle_since = Clock::now();
    bool armed = false;
    while (!pacing.stopping && !c.peer_gone && !c.ended) {
        if (delivery.stalled(unacknowledged(c.socket), pacing.write_deadline)) co_return FeedEnd::lost;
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
