// An event stream: its head, then each write of the source's blocks one chunk, until the source
// ends (then the last chunk) or the peer goes.
#include "http/serving/event_stream.hpp"

#include "http/serving/server_impl.hpp"

namespace quorvanel::http {

namespace serving {

bool EventStreamWire::take(std::string& out) {
    std::string blocks;
    const bool more = source_.take(blocks);
    // An empty take adds nothing, because a chunk of size zero would end the chunked body.
    if (!blocks.empty()) out += chunk(blocks);
    return more;
}

// Puts the size in hexadecimal before the text, so "hello" becomes "5", CRLF, "hello", CRLF. The
// result is a copy that does not refer to text.
std::string EventStreamWire::chunk(std::string_view text) {
    return boost::beast::buffers_to_string(wire::make_chunk(asio::const_buffer(text.data(), text.size())));
}

}  // namespace serving

asio::awaitable<void> Server::Impl::stream_events(Connection& c, Response& res, const Exchange& exchange) {
    wire::response<wire::empty_body> out{static_cast<wire::status>(res.status), exchange.version};
    for (const auto& field : res.headers) out.insert(field.name, field.value);
    out.chunked(true);
    // The serializer sends the head alone; the body is framed by hand, chunk by chunk.
    wire::response_serializer<wire::empty_body> serializer{out};
    c.expires_after(options.limits.write_deadline, Stage::write);
    auto [header_error, header_bytes] = co_await wire::async_write_header(c.socket, serializer, as_result);
    if (header_error) co_return;
    c.no_deadline();
    asio::co_spawn(c.socket.get_executor(), serving::watch_peer(c.shared_from_this()), asio::detached);
    serving::open_feed(res, options.log_name);

    serving::EventStreamWire feed(*res.events, res.keep_alive_block);
    const auto paced = pacing(res);
    // Without the last chunk the peer can tell a stream that was cut off or failed from one that
    // finished, so it is sent for done alone.
    if (co_await serving::send_feed(c, feed, paced) != serving::FeedEnd::done) co_return;
    c.expires_after(options.limits.write_deadline, Stage::write);
    co_await asio::async_write(c.socket, wire::make_chunk_last(), as_result);
    c.no_deadline();
}

}  // namespace quorvanel::http
