#pragma once
// A plain HTTP server of a test's own on loopback.

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quorvanel::test {

// Binds `server` to `host` and `port` (0: a free port) with SO_REUSEADDR, never SO_REUSEPORT, and
// raises the listening socket's backlog to SOMAXCONN; the bound port, or -1.
inline int bind_listener(httplib::Server& server, const std::string& host, int port) {
    auto reuse_address_only = [](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    };
    // The library keeps its listening socket to itself; the options callback is the one place it is
    // seen. Of the addresses tried, the last socket made is the one that was bound.
    socket_t listener = INVALID_SOCKET;
    server.set_socket_options([&listener, reuse_address_only](socket_t sock) {
        reuse_address_only(sock);
        listener = sock;
    });
    int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    server.set_socket_options(reuse_address_only);
    if (bound >= 0 && ::listen(listener, SOMAXCONN) != 0) return -1;
    return bound;
}

// A plain HTTP server on 127.0.0.1 with a free port, counting what it is asked. It listens as the
// program's own servers do: with the library's backlog of 5, the HTTP client's burst of connects
// would overflow the stand-in's queue, which no real service has.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        server_->set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests; });
    }
    ~LoopbackServer() {
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::Server& routes() { return *server_; }
    void start() {
        port = bind_listener(*server_, "127.0.0.1", 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string origin(const std::string& scheme = "http") const {
        return scheme + "://127.0.0.1:" + std::to_string(port);
    }
    int port = 0;
    std::atomic<int> requests = 0;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

}  // namespace quorvanel::test
