#pragma once
// A plain HTTP server of a test's own on loopback.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "shell/core/listening.hpp"

namespace quorvanel::test {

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
        port = shell::bind_listener(*server_, "127.0.0.1", 0);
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
