#pragma once
// How every server of the program opens its listening socket. The library's own way listens with a
// backlog of 5, which a burst of connects overflows (three windows loading at once, a venue's devices
// reconnecting): the kernel then answers with SYN cookies and resets connections it cannot complete.
// It also sets SO_REUSEPORT, with which a second program could bind the same port and take half of
// its connections.

#include <httplib.h>

#include <string>

namespace quorvanel::shell {

// Binds `server` to `host` and `port` (0: a free port) with SO_REUSEADDR and never SO_REUSEPORT, then
// raises the socket's backlog to SOMAXCONN. Gives the bound port, or -1 when the address cannot be
// bound. The library's socket options are left set to the same rule for a later bind.
[[nodiscard]] int bind_listener(httplib::Server& server, const std::string& host, int port);

}  // namespace quorvanel::shell
