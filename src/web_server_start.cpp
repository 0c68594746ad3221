#include "src/web_server_start.hpp"

#include "shell/log.hpp"

namespace quorvanel::app {

using namespace std::chrono_literals;

WebServer::WebServer(shell::App& app, models::Connection db, VenueAddress address)
    : address_(std::move(address)), feeds_(make_feeds()) {
    // Event streams hold a thread each for their whole life; a large pool keeps requests moving.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    app.manage(make_app_state(std::move(db), feeds_, app.runtime()));
    thread_ = std::thread([this] { serve(); });
}

WebServer::~WebServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_requested_.notify_all();
    // The server's stop only takes effect once it runs, so a stop that falls between the bind and the
    // listen is repeated until the serving thread has ended.
    while (!finished_) {
        server_.stop();
        std::this_thread::sleep_for(1ms);
    }
    thread_.join();
}

void WebServer::serve() {
    auto log = shell::logger("app_lib");
    while (true) {
        int port = address_.port == 0
                       ? server_.bind_to_any_port(address_.host)
                       : (server_.bind_to_port(address_.host, address_.port) ? address_.port : -1);
        if (port >= 0) {
            port_ = port;
            break;
        }
        log->error("cannot listen on {}:{}; trying again in {} ms", address_.host, address_.port,
                   address_.retry.count());
        std::unique_lock lock(mutex_);
        if (stop_requested_.wait_for(lock, address_.retry, [&] { return stopping_; })) {
            finished_ = true;
            return;
        }
    }
    log->info("venue server listening on {}:{}", address_.host, port_.load());
    server_.listen_after_bind();
    log->info("Server dropped");
    finished_ = true;
}

}  // namespace quorvanel::app
