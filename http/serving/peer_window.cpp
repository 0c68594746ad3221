#include "http/serving/peer_window.hpp"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace quorvanel::http::serving {

std::optional<PeerWindow> peer_window(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return std::nullopt;
    if (size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return std::nullopt;
    PeerWindow out{.acknowledged = info.tcpi_bytes_acked, .edge = info.tcpi_bytes_acked};
    // A kernel that does not give the window: the acknowledged bytes alone tell.
    if (size >= offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd) out.edge += info.tcpi_snd_wnd;
    return out;
}

}  // namespace quorvanel::http::serving
