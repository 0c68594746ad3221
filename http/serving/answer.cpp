// Writing an answer on its connection, and what ends a connection that refused its peer.
#include "http/serving/answer.hpp"

#include <boost/beast/http/span_body.hpp>

#include <array>

#include "http/serving/server_impl.hpp"
#include "http/serving/websocket.hpp"

namespace quorvanel::http {

namespace serving {

namespace {

// How often a lingering connection looks whether its peer has acknowledged the answer yet.
constexpr auto ACKNOWLEDGED_LOOK = 10ms;

}  // namespace

Response status_only(int status) {
    Response res;
    res.status = status;
    res.close = true;
    return res;
}

// Closing with the peer's bytes unread resets the connection, and the kernel then drops whatever of
// the answer the peer has not acknowledged: an answer sent but not yet delivered (its segment lost,
// or held while a loaded machine defers the receiving side's work) never arrives, though the peer
// would have read it. So the linger ends only once the peer has the answer and the end of the
// stream, or its time is up; what the peer holds stays readable after the reset.
asio::awaitable<void> linger(Connection& c, const Limits& limits) {
    error_code ignored;
    c.socket.shutdown(tcp::socket::shutdown_send, ignored);
    c.expires_after(limits.linger);
    std::array<char, 16 * 1024> dropped;
    std::size_t taken = c.buffer.size();
    c.buffer.consume(c.buffer.size());
    bool peer_gone = false;
    while (!c.deadline_passed && taken < limits.linger_bytes) {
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

}  // namespace serving

// A route's answer on the transport the request asked for: a WebSocket's feed only for a request
// that asked to become one.
asio::awaitable<bool> Server::Impl::send_answer(Connection& c, serving::HeadParser& head, Response& res,
                                                const Exchange& exchange) {
    if (res.messages) {
        // A WebSocket's request has no body, so its head was never moved into a body's parser.
        if (exchange.websocket) {
            // A named value, not a temporary in the awaited call: g++ 12 destroys such a temporary
            // twice.
            const auto paced = pacing(res);
            co_await serving::serve_websocket(c, head.get(), res, paced);
            co_return false;
        }
        // A route's feed for a request that cannot take one.
        res = serving::status_only(400);
    }
    co_return co_await write(c, res, exchange);
}

// A request refused on its way: the refusal written, if there is one to say; the connection ends.
asio::awaitable<bool> Server::Impl::refuse(Connection& c, Refusal& refusal, const Exchange& exchange) {
    if (!refusal) co_return false;
    co_return co_await write(c, *refusal, exchange);
}

// Writes the answer; whether the connection may take another request.
asio::awaitable<bool> Server::Impl::write(Connection& c, Response& res, const Exchange& exchange) {
    bool keep = exchange.keep_alive && !res.close && !exchange.body_unread;
    if (res.events && !exchange.head_request) {
        co_await stream_events(c, res, exchange);
        co_return false;
    }
    // The bytes stay where they are (the response's own body or the shared one) while they go out.
    std::string_view bytes =
        res.shared_body ? std::string_view(*res.shared_body) : std::string_view(res.body);
    wire::response<wire::span_body<const char>> out{static_cast<wire::status>(res.status), exchange.version};
    for (const auto& field : res.headers) out.insert(field.name, field.value);
    if (res.events) {
        // The head of a stream alone: its source (and the place it holds) goes with the answer.
        res.events.reset();
        out.chunked(true);
    } else if (exchange.head_request) {
        out.content_length(bytes.size());
    } else {
        out.body() = {bytes.data(), bytes.size()};
        out.prepare_payload();
    }
    out.keep_alive(keep);
    c.expires_after(options.limits.write_deadline, Stage::write);
    error_code failed;
    if (exchange.head_request) {
        wire::response_serializer<wire::span_body<const char>> head{out};
        auto [ec, n] = co_await wire::async_write_header(c.socket, head, as_result);
        failed = ec;
    } else {
        auto [ec, n] = co_await wire::async_write(c.socket, out, as_result);
        failed = ec;
    }
    c.no_deadline();
    if (failed) co_return false;
    // The rest of an unread body must never be read as the next request.
    if (exchange.body_unread) co_await serving::linger(c, options.limits);
    co_return keep;
}

}  // namespace quorvanel::http
