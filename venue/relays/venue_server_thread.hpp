#pragma once
// The venue server on a thread of its own: bound (a failed bind is retried), then served, with the
// two relays started once it listens, given the feeds and the followed store they serve.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/core/app.hpp"
#include "venue/relays/device_relays.hpp"
#include "venue/state.hpp"
#include "venue/venue_server.hpp"

namespace quorvanel::venue {

struct VenueAddress {
    std::string host = "0.0.0.0";
    int port = 8080;  // 0: a free port (tests)
    std::chrono::milliseconds retry = std::chrono::seconds(5);
    // The pages and assets, relative to the working directory in the product.
    std::filesystem::path view_root = "view";
    // Every bound of the server; the program's start-up passes `venue_bounds` of the raised
    // open-file limit.
    VenueBounds bounds = venue_bounds(http::UNRAISED_DESKTOP_LIMIT);
};

class VenueServerThread {
  public:
    // Binds and serves on a thread of its own, retrying a failed bind every `retry`, with the feeds,
    // the followed store and the database lock the commands share.
    VenueServerThread(shell::App& app, Feeds feeds, std::shared_ptr<FollowedStore> followed,
                      std::shared_ptr<DbLock> db, std::string jury_key, VenueAddress address = {});
    VenueServerThread(const VenueServerThread&) = delete;
    VenueServerThread& operator=(const VenueServerThread&) = delete;
    ~VenueServerThread();

    [[nodiscard]] const Feeds& feeds() const { return feeds_; }
    // The bound port once listening, else 0.
    [[nodiscard]] int port() const { return port_; }
    // How many binds have failed so far (each is retried after `retry`).
    [[nodiscard]] int failed_binds() const { return failed_binds_; }
    [[nodiscard]] const std::string& jury_key() const { return jury_key_; }

  private:
    void serve();

    shell::App& app_;
    VenueAddress address_;
    Feeds feeds_;
    std::shared_ptr<FollowedStore> followed_;
    std::shared_ptr<DbLock> db_;  // shared with the server; the relays read a device's seat from it
    std::string jury_key_;
    std::unique_ptr<VenueServer> server_;
    std::unique_ptr<Relays> relays_;
    std::atomic<int> port_ = 0;
    std::atomic<int> failed_binds_ = 0;
    std::mutex mutex_;
    std::condition_variable stop_requested_;
    bool stopping_ = false;
    std::atomic<bool> finished_ = false;
    std::thread thread_;
};

}  // namespace quorvanel::venue
