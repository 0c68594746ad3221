#pragma once
// A connection: its socket with the deadline of the stage it is in, the signal a stream or a deferred
// answer waits on, and what a stream has sent and the peer taken. Beast's and Asio's headers stay
// inside the serving library: only its own sources include this.

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "http/server.hpp"
#include "http/serving/admission.hpp"

namespace quorvanel::http {

namespace asio = boost::asio;
namespace wire = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// The connection's own types stand outside an anonymous namespace because coroutine frames of the
// server's members hold them: compiled together with other files, g++ would take a source for a
// header and refuse a member that names a type of no linkage.
namespace serving {

inline constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Whether the server still stands. Wakers and replies that outlive a request hold it weakly and post
// only while it is alive: a command that answers after the exit must find nothing rather than an
// io context already gone.
struct Lifeline {
    std::mutex mutex;
    bool alive = true;
};

// What a deadline does when it passes. A read is cancelled and the reading loop, which looks at
// `deadline_passed` after every completion, stops: a peer that keeps sending cannot outrun it, and
// a late header still gets its 408. A write is ended by closing the socket, as nothing more can be
// said on a connection whose peer does not take what it is sent.
enum class Stage { read, write };

// One connection's socket with its stage's deadline and the signal a stream or a deferred answer
// waits on. Every handler of a connection runs on its strand, so none of this needs a lock but
// `idle_since`, which the accept loop reads to find the connection idle longest.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(tcp::socket s, std::unique_ptr<Permit> permit, std::weak_ptr<Lifeline> lifeline,
               std::size_t read_buffer)
        : socket(std::move(s)),
          buffer(read_buffer),
          deadline(socket.get_executor()),
          signal(socket.get_executor()),
          lifeline(std::move(lifeline)),
          permit(std::move(permit)) {}

    // From now, the operations under way are cut off once `duration` has passed.
    void expires_after(Clock::duration duration, Stage kind = Stage::read) {
        deadline_passed = false;
        deadline.expires_after(duration);
        deadline.async_wait([weak = weak_from_this(), stage = ++stage, kind](error_code ec) {
            auto self = weak.lock();
            if (ec || !self || self->stage != stage) return;
            self->deadline_passed = true;
            error_code ignored;
            if (kind == Stage::write)
                self->abort_socket();
            else
                self->socket.cancel(ignored);
        });
    }
    void no_deadline() {
        ++stage;
        deadline.cancel();
    }
    // Ends the connection from outside its coroutine: the stop, or room made for a new one.
    void end() {
        ended = true;
        error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        signal.cancel();
        stop_waiter.reset();
    }
    // Ends a connection whose peer does not take what it is sent, at once: the kernel drops what it
    // still holds for the peer and resets the connection. A plain close would keep those bytes (up
    // to the whole send buffer) until the peer takes them or TCP gives up, minutes on.
    void abort() {
        ended = true;
        abort_socket();
        signal.cancel();
        stop_waiter.reset();
    }
    // The stop's end: first the farewell, when it can go at once, then the end. While a write of the
    // connection's own is under way (the farewell would cut into it), the connection is only woken,
    // and its feed, which sees the stop once the write is done, says it then; `until_ended` is held
    // until the connection ends, so that the stop can wait for it.
    void stop(std::shared_ptr<void> until_ended = {}) {
        if (!farewell.empty() && writing && !ended) {
            stop_waiter = std::move(until_ended);
            woken = true;
            signal.cancel();
            return;
        }
        if (!farewell.empty() && !ended && socket.is_open())
            (void)::send(socket.native_handle(), farewell.data(), farewell.size(),
                         MSG_DONTWAIT | MSG_NOSIGNAL);
        end();
    }

    // A waker for a stream's source or a deferred answer, callable from any thread, and harmless
    // once the server has gone. It holds nothing of the io context (not even an executor, whose
    // copy reaches into the context when it goes), only weak handles.
    std::function<void()> waker() {
        return [weak = weak_from_this(), life = lifeline] {
            auto held = life.lock();
            if (!held) return;
            std::lock_guard lock(held->mutex);
            if (!held->alive) return;
            auto self = weak.lock();
            if (!self) return;
            auto executor = self->socket.get_executor();
            asio::post(executor, [self = std::move(self)] {
                self->woken = true;
                self->signal.cancel();
            });
        };
    }
    // Waits until woken or `at_most` has passed; whether it was woken.
    asio::awaitable<bool> wait_for_wake(Clock::duration at_most) {
        if (!woken) {
            signal.expires_after(at_most);
            co_await signal.async_wait(as_result);
        }
        co_return std::exchange(woken, false);
    }

    // Marks the connection idle from now (kept from when it was when it is idle already), or busy.
    // Busy: false when it was told to make room first, as it then ends whatever it was sent: it was
    // counted off the cap when it was told.
    [[nodiscard]] bool idle(bool now) {
        if (now) {
            std::int64_t busy = 0;
            idle_since.compare_exchange_strong(
                busy, std::max<std::int64_t>(1, Clock::now().time_since_epoch().count()));
            return true;
        }
        return idle_since.exchange(0) != MAKING_ROOM;
    }
    // Tells the connection to make room if it is still idle since `since`, in one step with its own
    // change to busy; whether it was told.
    [[nodiscard]] bool tell_to_make_room(std::int64_t since) {
        return since > 0 && idle_since.compare_exchange_strong(since, MAKING_ROOM);
    }
    static constexpr std::int64_t MAKING_ROOM = -1;

    void abort_socket() {
        error_code ignored;
        socket.set_option(asio::socket_base::linger(true, 0), ignored);
        socket.close(ignored);
    }

    tcp::socket socket;
    boost::beast::flat_buffer buffer;
    asio::steady_timer deadline;
    bool deadline_passed = false;
    std::uint64_t stage = 0;
    asio::steady_timer signal;
    bool woken = false;
    bool peer_gone = false;
    bool ended = false;
    // A write of the connection's own is under way.
    bool writing = false;
    // What the stop sends before it ends the connection (a WebSocket's close frame), if anything.
    std::string farewell;
    std::shared_ptr<void> stop_waiter;
    // When the connection began to wait for a request's first byte; 0 while it is busy, MAKING_ROOM
    // once it was told to go.
    std::atomic<std::int64_t> idle_since = 0;
    std::weak_ptr<Lifeline> lifeline;
    // Last, so that it is the first member to go: the connection leaves the list before its socket.
    std::unique_ptr<Permit> permit;
};

// The bytes the peer has not yet taken (sent or not, but not acknowledged), or none when the kernel
// does not say.
[[nodiscard]] std::optional<std::size_t> unacknowledged(tcp::socket& socket);

// What a caught exception says, for the log.
[[nodiscard]] std::string what_of(std::exception_ptr caught);

}  // namespace serving

}  // namespace quorvanel::http
