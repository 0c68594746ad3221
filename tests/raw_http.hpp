#pragma once
// A connection to a local server written byte by byte, for requests a client library will not send:
// a body announced and never sent, chunks sent for as long as the server reads them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorvanel::test {

class RawConnection {
  public:
    // `from`: the client's own address on loopback (127.0.0.2, …), for a second device.
    // `receive_buffer`: a receive buffer this small (the kernel's least is about 2 KiB), for a device
    // that takes little and then nothing.
    explicit RawConnection(int port, const char* from = nullptr, int receive_buffer = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        if (from != nullptr) {
            sockaddr_in own{};
            own.sin_family = AF_INET;
            inet_pton(AF_INET, from, &own.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&own), sizeof own);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection() { ::close(fd_); }

    [[nodiscard]] bool connected() const { return connected_; }

    // False once the server has closed its side, has stopped reading for five seconds or, with
    // `until_answered`, has begun to answer.
    bool send(std::string_view bytes, bool until_answered = false) {
        while (!bytes.empty()) {
            pollfd p{fd_, static_cast<short>(POLLOUT | (until_answered ? POLLIN : 0)), 0};
            if (::poll(&p, 1, 5000) <= 0 || (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) return false;
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Sends `total` bytes of body as chunks of `chunk` bytes, stopping early when the server answers
    // or closes; gives how many body bytes went out.
    std::size_t send_chunks(std::size_t total, std::size_t chunk = 64 * 1024) {
        const std::string data(chunk, 'a');
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk);
        std::size_t sent = 0;
        while (sent < total) {
            if (!send(size, true) || !send(data, true) || !send("\r\n", true)) break;
            sent += chunk;
        }
        return sent;
    }

    // The head of the server's answer (up to its blank line) when it comes within `timeout`, else
    // what came (nothing, most often).
    std::string read_head(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (received_.find("\r\n\r\n") == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readable(left)) break;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return received_.substr(0, received_.find("\r\n\r\n"));
    }

    // The status of the answer's head, or 0 when none came.
    int status(std::chrono::milliseconds timeout) {
        auto head = read_head(timeout);
        int code = 0;
        return std::sscanf(head.c_str(), "HTTP/1.1 %d", &code) == 1 ? code : 0;
    }

    // Whether the server ends the connection within `timeout`, reading whatever else it sends.
    bool closed_by_server(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readable(left)) return false;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return true;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Everything the server sent that was read so far.
    [[nodiscard]] const std::string& received() const { return received_; }

    // Reads what the server sends next, waiting at most `timeout`; false when nothing came (the
    // server closed, or was silent).
    bool read_more(std::chrono::milliseconds timeout) {
        if (!readable(timeout)) return false;
        char buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        received_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

  private:
    bool readable(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }

    int fd_;
    bool connected_ = false;
    std::string received_;
};

}  // namespace quorvanel::test
