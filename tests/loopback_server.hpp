#pragma once
// A plain HTTP server of a test's own on loopback.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace quorvanel::test {

// A plain HTTP server on 127.0.0.1 with a free port, counting what it is asked.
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
        port = server_->bind_to_any_port("127.0.0.1");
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
