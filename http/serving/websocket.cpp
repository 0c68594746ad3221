// A feed over a WebSocket. The page that holds one sends nothing but control frames: a ping (answered
// with a pong), a pong (ignored), a close (answered with its own code, or with why the protocol
// does not allow it, then the end). Anything else is refused at its frame's first bytes, and the
// bytes a peer may send over the whole connection are bounded, so that a client that floods or
// sends endless fragments costs no more than a few reads. The close that ends a peer reaches it
// even while it goes on sending: the connection lingers until the peer has acknowledged it.
#include "http/serving/websocket.hpp"

#include <boost/beast/websocket.hpp>

#include <array>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "http/serving/answer.hpp"

namespace quorvanel::http::serving {

// These stand outside the anonymous namespace because the coroutines' frames hold them: compiled
// together with other files, g++ would take this file for a header and refuse a member that names a
// type of no linkage.

// What the peer asked for, which the feed's writer sends: the answer to its last ping, and the close.
struct WebSocketAsks {
    std::optional<std::string> pong;
    std::optional<std::uint16_t> close;
};

// One control frame of the peer, or what ends the connection, or nothing yet (more bytes needed).
struct PeerFrame {
    std::uint8_t opcode = 0;
    std::string payload;
    std::size_t size = 0;
};
struct FrameRefusal {
    std::uint16_t code;
};

namespace {

namespace websocket = boost::beast::websocket;

enum Opcode : std::uint8_t {
    CONTINUATION = 0x0,
    TEXT = 0x1,
    BINARY = 0x2,
    CLOSE = 0x8,
    PING = 0x9,
    PONG = 0xA
};

enum CloseCode : std::uint16_t {
    NORMAL = 1000,
    GOING_AWAY = 1001,
    PROTOCOL_ERROR = 1002,
    INVALID_DATA = 1007,
    POLICY_VIOLATION = 1008,
    INTERNAL_ERROR = 1011,
};

// Whether a peer may close with the code: those the protocol defines for a close frame, those
// registered since (1012 to 1014), and the ranges for libraries and applications. 1005, 1006 and
// 1015 stand for a close without a frame and are never sent in one; the rest are not assigned.
bool allowed_close_code(std::uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// Whether the bytes are UTF-8 as the protocol has it: shortest forms only, no surrogates, nothing
// past U+10FFFF.
bool utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t more = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= more) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const std::uint32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

// The answer to the peer's close: its own code when the frame is one the protocol allows (1000 for
// one without a code), else why it is not.
std::uint16_t close_answer(std::string_view payload) {
    if (payload.empty()) return NORMAL;
    if (payload.size() == 1) return PROTOCOL_ERROR;
    const auto code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                                 static_cast<std::uint8_t>(payload[1]));
    if (!allowed_close_code(code)) return PROTOCOL_ERROR;
    if (!utf8(payload.substr(2))) return INVALID_DATA;
    return code;
}

// The largest payload of a control frame the protocol allows.
constexpr std::size_t CONTROL_PAYLOAD = 125;

std::string frame(Opcode opcode, std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 10);
    out += static_cast<char>(0x80 | opcode);
    const auto size = payload.size();
    if (size < 126) {
        out += static_cast<char>(size);
    } else if (size <= 0xFFFF) {
        out += static_cast<char>(126);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(size & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xFF);
    }
    out += payload;
    return out;
}

std::string close_frame(std::uint16_t code) {
    const std::array<char, 2> payload = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return frame(CLOSE, {payload.data(), payload.size()});
}

// Reads the frame at the front of `held`. A frame the peer may not send is refused from its first
// two bytes, before its payload arrives: a data frame (this feed takes none), a reserved opcode or
// bit, an unmasked frame, a control frame fragmented or longer than the protocol allows.
std::optional<std::variant<PeerFrame, FrameRefusal>> next_frame(std::string_view held) {
    if (held.size() < 2) return std::nullopt;
    const auto first = static_cast<std::uint8_t>(held[0]);
    const auto second = static_cast<std::uint8_t>(held[1]);
    const auto opcode = static_cast<Opcode>(first & 0x0F);
    if (opcode == CONTINUATION || opcode == TEXT || opcode == BINARY) return FrameRefusal{POLICY_VIOLATION};
    const bool known = opcode == CLOSE || opcode == PING || opcode == PONG;
    const std::size_t length = second & 0x7F;
    if (!known || (first & 0x70) != 0 || (first & 0x80) == 0 || (second & 0x80) == 0 ||
        length > CONTROL_PAYLOAD)
        return FrameRefusal{PROTOCOL_ERROR};
    const std::size_t size = 2 + 4 + length;
    if (held.size() < size) return std::nullopt;
    PeerFrame out{.opcode = opcode, .payload = std::string(held.substr(6, length)), .size = size};
    for (std::size_t i = 0; i < length; ++i) out.payload[i] ^= held[2 + (i % 4)];
    return out;
}

void wake(Connection& c) {
    c.woken = true;
    c.signal.cancel();
}

// Reads what the peer sends, answers nothing itself (the writer does), and ends its reading at the
// first thing that ends the connection, or once the peer has sent more than `peer_bytes` in all.
asio::awaitable<void> read_peer(std::shared_ptr<Connection> c, std::shared_ptr<WebSocketAsks> asks,
                                std::size_t peer_bytes) {
    std::string held(boost::beast::buffers_to_string(c->buffer.data()));
    c->buffer.consume(c->buffer.size());
    std::size_t received = held.size();
    std::array<char, 512> chunk;
    while (true) {
        while (auto parsed = next_frame(held)) {
            if (auto* refusal = std::get_if<FrameRefusal>(&*parsed)) {
                asks->close = refusal->code;
                wake(*c);
                co_return;
            }
            auto& got = std::get<PeerFrame>(*parsed);
            held.erase(0, got.size);
            if (got.opcode == CLOSE) {
                asks->close = close_answer(got.payload);
                wake(*c);
                co_return;
            }
            // Only the last ping needs its pong.
            if (got.opcode == PING) {
                asks->pong = std::move(got.payload);
                wake(*c);
            }
        }
        auto [ec, n] = co_await c->socket.async_read_some(asio::buffer(chunk), as_result);
        if (ec) break;
        received += n;
        if (received > peer_bytes) {
            asks->close = POLICY_VIOLATION;
            wake(*c);
            co_return;
        }
        held.append(chunk.data(), n);
    }
    c->peer_gone = true;
    wake(*c);
}

}  // namespace

bool asks_for_websocket(const Request& req) {
    auto names = [&req](std::string_view header, std::string_view token) {
        auto list = req.headers.joined(header);
        std::string_view rest = list;
        while (!rest.empty())
            if (equals_ignoring_case(trim_spaces(take_item(rest, ',')), token)) return true;
        return false;
    };
    return req.method == "GET" && !req.announced_body && names("Connection", "upgrade") &&
           names("Upgrade", "websocket");
}

// The feed's messages, each one text frame, with the answers the peer is owed.
class WebSocketWire final : public FeedWire {
  public:
    WebSocketWire(MessageSource& messages, std::string keep_alive, std::shared_ptr<WebSocketAsks> asks)
        : messages_(messages), keep_alive_(std::move(keep_alive)), asks_(std::move(asks)) {}

    [[nodiscard]] std::string_view name() const override { return "a WebSocket feed"; }
    bool take(std::string& out) override {
        std::vector<std::string> messages;
        const bool more = messages_.take(messages);
        for (const auto& message : messages) out += frame(TEXT, message);
        return more;
    }
    void on_ready(std::function<void()> wake) override { messages_.on_ready(std::move(wake)); }
    [[nodiscard]] std::string keep_alive() const override { return frame(TEXT, keep_alive_); }
    void answer_peer(std::string& out) override {
        if (asks_->pong) out += frame(PONG, *std::exchange(asks_->pong, std::nullopt));
    }
    [[nodiscard]] bool peer_ended() const override { return asks_->close.has_value(); }

  private:
    MessageSource& messages_;
    std::string keep_alive_;
    std::shared_ptr<WebSocketAsks> asks_;
};

namespace {

// Whether the page that opens the socket is one of the server's own, or no page at all. A browser
// names the page's origin in every handshake, and a page of any other site that a device on the
// network visits must not read the feeds nor hold their places; overlay programs and scripts send
// none. The server's own origin is the one the device reached it by: plain HTTP to the Host it
// named (a phone may know the desk by any of its addresses or names), the default port when it
// named none.
bool from_own_origin(const boost::beast::http::request<boost::beast::http::empty_body>& head) {
    const auto origins = head.count(boost::beast::http::field::origin);
    if (origins == 0) return true;
    if (origins > 1) return false;
    // "host[:port]", without the user part or path an origin never has: empty when it is not that.
    auto authority = [](std::string_view text) -> std::string {
        if (text.empty() || text.find_first_of("/?#@ \t") != std::string_view::npos) return {};
        std::string out(text);
        for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const auto colon = out.rfind(':');
        const bool has_port = colon != std::string::npos && out.find(']', colon) == std::string::npos;
        if (!has_port) return out + ":80";
        if (colon + 1 == out.size()) return out + "80";
        return out;
    };
    std::string_view origin = head[boost::beast::http::field::origin];
    constexpr std::string_view SCHEME = "http://";
    if (origin.size() <= SCHEME.size() || !equals_ignoring_case(origin.substr(0, SCHEME.size()), SCHEME))
        return false;
    const auto own = authority(head[boost::beast::http::field::host]);
    return !own.empty() && authority(origin.substr(SCHEME.size())) == own;
}

}  // namespace

asio::awaitable<void> serve_websocket(Connection& c,
                                      const boost::beast::http::request<boost::beast::http::empty_body>& head,
                                      Response& res, const FeedPacing& pacing) {
    if (!from_own_origin(head)) {
        constexpr std::string_view FORBIDDEN =
            "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\nForbidden";
        c.expires_after(pacing.limits.write_deadline, Stage::write);
        co_await asio::async_write(c.socket, asio::buffer(FORBIDDEN), as_result);
        c.no_deadline();
        co_return;
    }
    {
        // Beast checks the request and writes the answer (101, or a refusal); it reads nothing.
        websocket::stream<tcp::socket&> handshake(c.socket);
        c.expires_after(pacing.limits.write_deadline, Stage::write);
        auto [ec] = co_await handshake.async_accept(head, as_result);
        c.no_deadline();
        if (ec) co_return;
    }
    auto asks = std::make_shared<WebSocketAsks>();
    asio::co_spawn(c.socket.get_executor(), read_peer(c.shared_from_this(), asks, pacing.limits.websocket_peer_bytes), asio::detached);
    c.farewell = close_frame(GOING_AWAY);
    open_feed(res, pacing.log_name);

    WebSocketWire feed(*res.messages, res.keep_alive_message, asks);
    std::uint16_t closing = NORMAL;
    const auto end = co_await send_feed(c, feed, pacing);
    // A feed that saw the stop before the stop reached its connection: its peer is told all the same.
    if (end == FeedEnd::lost && pacing.stopping) c.stop();
    c.farewell.clear();
    switch (end) {
        case FeedEnd::done:
            break;
        case FeedEnd::failed:
            closing = INTERNAL_ERROR;
            break;
        case FeedEnd::asked:
            closing = *asks->close;
            break;
        case FeedEnd::lost:
            co_return;
    }
    if (c.peer_gone || c.ended) co_return;
    const auto close = close_frame(closing);
    c.expires_after(pacing.limits.write_deadline, Stage::write);
    c.writing = true;
    auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(close), as_result);
    c.writing = false;
    c.no_deadline();
    // The peer asked for the end, or broke the rules and may go on sending: its connection ends only
    // once it has the answer, whatever it still sends. (Its reader has returned, so the linger reads
    // alone.)
    if (!ec && end == FeedEnd::asked) co_await linger(c, pacing.limits);
}

}  // namespace quorvanel::http::serving
