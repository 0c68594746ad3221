#include "venue/relays/venue_server_thread.hpp"

#include "runtime/log.hpp"

namespace quorvanel::venue {

using namespace std::chrono_literals;

VenueServerThread::VenueServerThread(shell::App& app, Feeds feeds, std::shared_ptr<FollowedStore> followed,
                                     std::shared_ptr<DbLock> db, std::string jury_key, VenueAddress address)
    : app_(app),
      address_(std::move(address)),
      feeds_(std::move(feeds)),
      followed_(std::move(followed)),
      db_(db),
      jury_key_(std::move(jury_key)) {
    server_ = std::make_unique<VenueServer>(
        VenueServerState{feeds_, std::move(db)},
        VenueOptions{.view_root = address_.view_root, .jury_key = jury_key_, .bounds = address_.bounds});
    thread_ = std::thread([this] {
        // The thread's edge: serving that throws is logged and ends the venue server, not the program.
        try {
            serve();
        } catch (const std::exception& e) {
            runtime::logger("venue::relays")->error("the venue server ended with an exception: {}", e.what());
        } catch (...) {
            runtime::logger("venue::relays")->error("the venue server ended with an unknown exception");
        }
        finished_ = true;
    });
}

VenueServerThread::~VenueServerThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_requested_.notify_all();
    // The server's stop only takes effect once it runs, so a stop that falls between the bind and the
    // listen is repeated until the serving thread has ended.
    while (!finished_) {
        server_->stop();
        std::this_thread::sleep_for(1ms);
    }
    thread_.join();
    relays_.reset();
}

void VenueServerThread::serve() {
    auto log = runtime::logger("venue::relays");
    // What the server holds, before it can listen: the start-up's log says the bounds first.
    log->info("{}", bounds_line(server_->bounds()));
    while (true) {
        int port = server_->bind(address_.host, address_.port);
        if (port >= 0) {
            port_ = port;
            break;
        }
        ++failed_binds_;
        log->error("cannot listen on {}:{}; trying again in {} ms", address_.host, address_.port,
                   address_.retry.count());
        std::unique_lock lock(mutex_);
        if (stop_requested_.wait_for(lock, address_.retry, [&] { return stopping_; })) {
            finished_ = true;
            return;
        }
    }
    log->info("venue server listening on {}:{}", address_.host, port_.load());
    relays_ = std::make_unique<Relays>(app_, feeds_, followed_, db_);
    if (!server_->listen_after_bind()) log->error("the venue server stopped serving with an error");
    log->info("the venue server has stopped serving");
    finished_ = true;
}

}  // namespace quorvanel::venue
