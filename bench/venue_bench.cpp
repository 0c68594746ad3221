// A jury device's score on its way to the operator window: PUT "/jury" on the venue server, the jury
// relay, the window event "update-score", and its arrival on the controller window's event stream of
// the bridge; against a bare loopback HTTP round trip (bench/loopback.hpp).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench/loopback.hpp"
#include "shell/bridge/bridge.hpp"
#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"
#include "src/database_start.hpp"
#include "venue/relays/device_relays.hpp"
#include "src/program.hpp"
#include "venue/venue_server.hpp"

namespace {

using namespace quorvanel;
using namespace std::chrono_literals;

// Counts the "update-score" events that reach a window's page.
class ScoreEvents {
  public:
    ScoreEvents(int port, const std::string& token) : client_("127.0.0.1", port) {
        client_.set_read_timeout(60s);
        reader_ = std::thread([this, token] {
            client_.Get(("/__bridge/events?token=" + token).c_str(), [this](const char* data, std::size_t n) {
                std::lock_guard lock(mutex_);
                seen_.append(data, n);
                if (seen_.find(": connected") != std::string::npos) connected_ = true;
                for (auto at = seen_.find("event: update-score"); at != std::string::npos;
                     at = seen_.find("event: update-score")) {
                    ++count_;
                    seen_.erase(0, at + 1);
                }
                if (seen_.size() > 4096) seen_.erase(0, seen_.size() - 64);
                changed_.notify_all();
                return !stop_;
            });
        });
    }
    ~ScoreEvents() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        client_.stop();
        reader_.join();
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return count_ >= count; });
    }
    // The bridge has subscribed the stream: every event from now on reaches it.
    bool wait_connected() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return connected_; });
    }

  private:
    httplib::Client client_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string seen_;
    std::size_t count_ = 0;
    bool connected_ = false;
    bool stop_ = false;
    std::thread reader_;
};

void jury_score_to_update_score_event(benchmark::State& state) {
    char pattern[] = "/tmp/quorvanel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return state.SkipWithError("no temporary folder");
    std::filesystem::path documents = pattern;
    {
        shell::App app(shell::AppOptions{
            .workers = 4,
            .documents = [&] { return std::expected<std::filesystem::path, std::string>(documents); }});
        app.set_invoke_handler(app::make_invoke_handler(app::command_table()));
        app.open_window("main");
        auto controller = app.open_window("controller");
        shell::Bridge bridge(app);
        auto db = app::start_database(documents);
        if (!db || !bridge.start()) return state.SkipWithError("start-up failed");
        auto started =
            app::start_venue(app, std::move(*db), venue::VenueAddress{.host = "127.0.0.1", .port = 0});
        auto& server = *started;
        while (server.port() == 0 || server.feeds().jury_in.receiver_count() == 0)
            std::this_thread::sleep_for(1ms);
        ScoreEvents events(bridge.port(), controller->token());
        if (!events.wait_connected()) return state.SkipWithError("the event stream did not open");
        httplib::Client device("127.0.0.1", server.port());
        device.set_keep_alive(true);
        device.set_tcp_nodelay(true);
        const httplib::Headers headers{{venue::JURY_KEY_HEADER, server.jury_key()}};
        std::size_t sent = 0;
        for (auto _ : state) {
            auto res = device.Put("/jury", headers, R"({"jury":2,"score":81})", "application/json");
            if (!res || res->status != 200 || !events.wait_for(++sent)) {
                state.SkipWithError("the score did not arrive");
                break;
            }
        }
    }
    std::filesystem::remove_all(documents);
}

// Ten runs, each with a program of its own: a lost score in any of them fails the run.
BENCHMARK(jury_score_to_update_score_event)->UseRealTime()->Repetitions(10);
BENCHMARK(quorvanel::bench::bare_round_trip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
