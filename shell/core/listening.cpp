#include "shell/core/listening.hpp"

#include <sys/socket.h>

namespace quorvanel::shell {
namespace {

void reuse_address_only(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

int bind_listener(httplib::Server& server, const std::string& host, int port) {
    // The library keeps its listening socket to itself; the options callback is the one place it is
    // seen. Of the addresses tried, the last socket made is the one that was bound.
    socket_t listener = INVALID_SOCKET;
    server.set_socket_options([&listener](socket_t sock) {
        reuse_address_only(sock);
        listener = sock;
    });
    int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    server.set_socket_options(reuse_address_only);
    // Listening again on a listening socket only changes its backlog, which the kernel caps at its
    // own limit (net.core.somaxconn).
    if (bound >= 0 && ::listen(listener, SOMAXCONN) != 0) return -1;
    return bound;
}

}  // namespace quorvanel::shell
