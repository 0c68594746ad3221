#pragma once
// A WebSocket client written byte by byte over a raw connection: the handshake, the server's frames
// as they come, and any frame the test makes up, a broken one included.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/raw_http.hpp"

namespace quorvanel::test {

class WebSocketClient {
  public:
    struct Frame {
        std::uint8_t opcode;
        std::string payload;
    };
    enum Opcode : std::uint8_t {
        CONTINUATION = 0x0,
        TEXT = 0x1,
        BINARY = 0x2,
        CLOSE = 0x8,
        PING = 0x9,
        PONG = 0xA
    };
    static constexpr std::uint8_t FIN = 0x80;

    explicit WebSocketClient(int port, const char* from = nullptr, int receive_buffer = 0)
        : raw_(port, from, receive_buffer) {}

    // Asks for `target` as a WebSocket, with `headers` ("Name: value\r\n" each) besides a browser's
    // own; the status of the answer (101 when taken), 0 when none came.
    int handshake(std::string_view target, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                  std::string_view headers = "Host: x\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n") {
        std::string request =
            "GET " + std::string(target) + " HTTP/1.1\r\n" + std::string(headers) +
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!raw_.send(request)) return 0;
        int status = raw_.status(timeout);
        at_ = raw_.received().find("\r\n\r\n") + 4;
        return status;
    }

    // The server's next frame when it comes within `timeout`.
    std::optional<Frame> next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (true) {
            if (auto frame = parse()) return frame;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !raw_.read_more(left)) return std::nullopt;
        }
    }
    // The next frame that is not `skipped` (a keep-alive), within `timeout`.
    std::optional<Frame> next_besides(std::string_view skipped,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        while (auto frame = next(timeout))
            if (frame->opcode != TEXT || frame->payload != skipped) return frame;
        return std::nullopt;
    }

    // Sends one frame whose first byte is `first` (FIN, the reserved bits, the opcode), masked unless
    // told otherwise; false once the server stopped taking.
    bool send_frame(std::uint8_t first, std::string_view payload, bool masked = true) {
        std::string out(1, static_cast<char>(first));
        const auto mask_bit = static_cast<std::uint8_t>(masked ? 0x80 : 0);
        if (payload.size() < 126) {
            out += static_cast<char>(mask_bit | payload.size());
        } else {
            out += static_cast<char>(mask_bit | 126);
            out += static_cast<char>(payload.size() >> 8);
            out += static_cast<char>(payload.size() & 0xFF);
        }
        const std::array<char, 4> mask = {'\x12', '\x34', '\x56', '\x78'};
        if (masked) out.append(mask.data(), mask.size());
        for (std::size_t i = 0; i < payload.size(); ++i)
            out += static_cast<char>(payload[i] ^ (masked ? mask[i % 4] : 0));
        return raw_.send(out);
    }

    // The close code of a close frame.
    static std::uint16_t close_code(const Frame& frame) {
        if (frame.payload.size() < 2) return 0;
        return static_cast<std::uint16_t>((static_cast<std::uint8_t>(frame.payload[0]) << 8) |
                                          static_cast<std::uint8_t>(frame.payload[1]));
    }

    RawConnection& raw() { return raw_; }

  private:
    std::optional<Frame> parse() {
        std::string_view held = std::string_view(raw_.received()).substr(at_);
        if (held.size() < 2) return std::nullopt;
        std::size_t length = static_cast<std::uint8_t>(held[1]) & 0x7F;
        std::size_t header = 2;
        if (length >= 126) {
            const std::size_t bytes = length == 126 ? 2 : 8;
            if (held.size() < 2 + bytes) return std::nullopt;
            length = 0;
            for (std::size_t i = 0; i < bytes; ++i)
                length = (length << 8) | static_cast<std::uint8_t>(held[2 + i]);
            header += bytes;
        }
        if (held.size() < header + length) return std::nullopt;
        at_ += header + length;
        return Frame{static_cast<std::uint8_t>(held[0] & 0x0F), std::string(held.substr(header, length))};
    }

    RawConnection raw_;
    std::size_t at_ = 0;
};

}  // namespace quorvanel::test
