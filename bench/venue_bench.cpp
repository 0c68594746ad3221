// A jury device's score on its way to the operator window: PUT "/jury" on the venue server, decided
// against the jury's panel and stored on the panel's side node before the answer, the jury relay, the
// window event "jury-score-stored", and its arrival on the controller window's event stream of the
// bridge; against a bare loopback HTTP round trip (bench/loopback.hpp).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <httplib.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench/loopback.hpp"
#include "shell/bridge/bridge.hpp"
#include "src/app_commands.hpp"
#include "src/app_state.hpp"
#include "src/database_start.hpp"
#include "src/dispatcher.hpp"
#include "src/program.hpp"
#include "venue/jury_keys.hpp"
#include "venue/relays/device_relays.hpp"
#include "venue/venue_server.hpp"

namespace {

using namespace quorvanel;
using namespace std::chrono_literals;

constexpr auto STORED_EVENT = "event: jury-score-stored";

// A kata pool of class 20: match "m1" over the sides "a1" (AKA) and "o1" (AO).
constexpr auto KATA_POOL =
    "INSERT INTO events VALUES (1, 'Open', 'single', '2023', '2025-03-01 09:00:00', NULL);"
    "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
    " VALUES (20, 1, 'Kata', 'kata', 'senior', 'female', 'c20');"
    "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'ck');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, lft_uuid, rgt_uuid, type_)"
    " VALUES ('m1', 't', 1, 'a1', 'o1', 'athlete');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, athlete_id, athlete_name) VALUES"
    " ('a1', 't', 'm1', 'athlete', 1, 'Ann'), ('o1', 't', 'm1', 'athlete', 2, 'Bea');";

// Counts the "jury-score-stored" events that reach a window's page.
class ScoreEvents {
  public:
    ScoreEvents(int port, const std::string& token) : client_("127.0.0.1", port) {
        client_.set_read_timeout(60s);
        reader_ = std::thread([this, token] {
            client_.Get(("/__bridge/events?token=" + token).c_str(), [this](const char* data, std::size_t n) {
                std::lock_guard lock(mutex_);
                seen_.append(data, n);
                if (seen_.find(": connected") != std::string::npos) connected_ = true;
                for (auto at = seen_.find(STORED_EVENT); at != std::string::npos;
                     at = seen_.find(STORED_EVENT)) {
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

// Each post is stored and locks jury 2's slot on AKA; the operator's unlock before the next, outside
// the measured time, lets the next be stored too.
void jury_score_to_stored_event(benchmark::State& state) {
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
        if (!db || !bridge.start() || !db->exec(KATA_POOL)) return state.SkipWithError("start-up failed");
        auto started =
            app::start_venue(app, std::move(*db), venue::VenueAddress{.host = "127.0.0.1", .port = 0});
        auto& server = *started;
        auto& panels = *server.feeds().jury_panels;
        while (server.port() == 0 || server.feeds().jury_in.receiver_count() == 0 || !panels.scoring_window())
            std::this_thread::sleep_for(1ms);
        // Jury 2 is shown Ann on AKA, as the operator's activation of the side sends it.
        panels.send(server.feeds().jury_out,
                    venue::JuryMessage{venue::InitJuryPanel{
                        70, 2, "aka", venue::Participant{models::SingleParticipant{"Ann", "Dojo", "North"}},
                        false, std::nullopt}},
                    venue::PanelTarget{"m1", "a1", 5});
        const auto panel = panels.current(2).value().number;
        const auto app_state = app.try_state<app::AppState>();
        ScoreEvents events(bridge.port(), controller->token());
        if (!events.wait_connected()) return state.SkipWithError("the event stream did not open");
        httplib::Client device("127.0.0.1", server.port());
        device.set_keep_alive(true);
        device.set_tcp_nodelay(true);
        const httplib::Headers headers{{venue::JURY_KEY_HEADER, venue::jury_key(server.jury_key(), 2)}};
        std::size_t sent = 0;
        for (auto _ : state) {
            const auto body = fmt::format(R"({{"jury":2,"score":81,"panel":{},"device":"bench","seq":{}}})",
                                          panel, sent + 1);
            auto res = device.Put("/jury", headers, body, "application/json");
            if (!res || res->status != 200 || !events.wait_for(++sent)) {
                const auto why = res ? fmt::format("the score was not stored: {} {}", res->status, res->body)
                                     : std::string("the score got no answer");
                state.SkipWithError(why.c_str());
                break;
            }
            state.PauseTiming();
            auto unlocked = app_state->db->lock_blocking([](models::Connection& c) {
                return c.exec("UPDATE kata_bracket_scores SET locked = 0 WHERE kata_bracket_id = 'a1'");
            });
            state.ResumeTiming();
            if (!unlocked) {
                state.SkipWithError("the slot could not be unlocked");
                break;
            }
        }
    }
    std::filesystem::remove_all(documents);
}

// Ten runs, each with a program of its own: a lost score in any of them fails the run.
BENCHMARK(jury_score_to_stored_event)->UseRealTime()->Repetitions(10);
BENCHMARK(quorvanel::bench::bare_round_trip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
