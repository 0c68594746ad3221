#pragma once
// The venue server on 127.0.0.1 and a free port over a view folder of the test's own and a migrated
// database in memory, with the feeds it sends on.

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "runtime/tasks.hpp"
#include "src/app_state.hpp"
#include "tests/query_support.hpp"
#include "tests/support.hpp"
#include "venue/jury_keys.hpp"
#include "venue/venue_server.hpp"

namespace quorvanel::test {

// The desk's secret in the tests; each jury's key is derived from it.
inline constexpr auto JURY_KEY = "0123456789abcdef0123456789abcdef";

// Jury `jury`'s key, as its link carries it.
[[nodiscard]] inline std::string key_of(std::int32_t jury) {
    return venue::jury_key(JURY_KEY, jury);
}

inline void write_file(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class RunningVenue {
  public:
    // `options` gives the limits; the view folder and the jury key are the test's.
    explicit RunningVenue(std::filesystem::path view_root, venue::VenueOptions options = {})
        : feeds(app::make_feeds()), db(std::make_shared<venue::DbLock>(migrated_db(), pool)) {
        options.view_root = std::move(view_root);
        options.jury_key = JURY_KEY;
        server = std::make_unique<venue::VenueServer>(venue::VenueServerState{feeds, db}, std::move(options));
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->listen_after_bind(); });
        while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RunningVenue() {
        server->stop();
        thread.join();
    }

    // A client as a device uses it, with short timeouts and the raw (undecoded) body.
    [[nodiscard]] std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_decompress(false);
        c->set_read_timeout(std::chrono::seconds(5));
        c->set_connection_timeout(std::chrono::seconds(2));
        return c;
    }

    runtime::WorkerPool pool{2};
    app::Feeds feeds;
    std::shared_ptr<venue::DbLock> db;
    std::unique_ptr<venue::VenueServer> server;
    int port = -1;
    std::thread thread;
};

}  // namespace quorvanel::test
