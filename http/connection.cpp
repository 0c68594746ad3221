#include "http/serving/connection.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <array>

namespace quorvanel::http::serving {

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

}  // namespace quorvanel::http::serving
