// Storing a class's downloaded draw and reading back its full data for the upload: a 256-entrant
// kumite class and a 64-team team-kumite class, on a database file migrated by our own migrations.
// Each iteration stores the draw in one transaction, loads the full data and writes it as JSON; the
// stored rows are removed again outside the timing. The counter "sqlite_share" is the part of the
// timed work that the engine reports as spent running statements.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>

#include "models/db/transaction.hpp"
#include "models/json/json_write.hpp"
#include "models/aggregates/class_full_data.hpp"
#include "models/aggregates/draw_store.hpp"
#include "src/database_start.hpp"
#include "tests/draw_fixtures.hpp"
#include "tests/support.hpp"

namespace {

using namespace quorvanel;

// Nanoseconds the engine reports for every finished statement.
int profile(unsigned, void* total, void*, void* ns) {
    *static_cast<std::int64_t*>(total) += static_cast<std::int64_t>(*static_cast<sqlite3_int64*>(ns));
    return 0;
}

void run(benchmark::State& state, const models::SaveEventClassBrackets& draw) {
    test::TempDir documents;
    auto db = app::start_database(documents.path());
    if (!db) {
        state.SkipWithError(db.error().text().c_str());
        return;
    }
    const auto& c = draw.event_class;
    (void)db->exec(
        "INSERT INTO events VALUES (1, 'Open', 'referchange', '2023', '2025-03-01 09:00:00', NULL);"
        "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum) VALUES (" +
        std::to_string(c.id) + ", 1, 'n', '" + c.type_ + "', '" + c.category + "', 's', 'c')");
    std::int64_t in_sqlite = 0;
    sqlite3_trace_v2(db->handle(), SQLITE_TRACE_PROFILE, profile, &in_sqlite);
    std::int64_t timed = 0;
    std::int64_t in_engine = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        in_sqlite = 0;
        const auto start = std::chrono::steady_clock::now();
        auto guard = models::Savepoint::open_for_writes(*db);
        auto stored = models::store_downloaded_draw(*db, draw, models::StoredPools::None, models::now_utc());
        if (!guard || !stored || !guard->release()) {
            state.SkipWithError("the draw was not stored");
            break;
        }
        auto full = models::load_event_class_full_data(*db, c.id);
        if (!full) {
            state.SkipWithError(full.error().message.c_str());
            break;
        }
        bytes = models::write_json(*full).size();
        timed +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count();
        in_engine += in_sqlite;
        state.PauseTiming();
        (void)db->exec(
            "DELETE FROM kumite_tournaments; DELETE FROM contingent_teams; DELETE FROM kumite_group_sides;"
            "DELETE FROM medal_awardees;");
        state.ResumeTiming();
    }
    sqlite3_trace_v2(db->handle(), 0, nullptr, nullptr);
    state.counters["sqlite_share"] =
        timed > 0 ? static_cast<double>(in_engine) / static_cast<double>(timed) : 0.0;
    state.counters["json_bytes"] = static_cast<double>(bytes);
}

void kumite_class_of_256(benchmark::State& state) {
    models::SaveEventClassBrackets draw;
    draw.event_class = test::class_record(10, "kumite");
    draw.data.pools = std::vector{test::kumite_pool("p", 10, 0, 256, 1)};
    for (int m = 0; m < 4; ++m) draw.medals.push_back(test::medal("m" + std::to_string(m), m + 1, 10, m + 1));
    run(state, draw);
}
BENCHMARK(kumite_class_of_256)->Unit(benchmark::kMillisecond);

void team_kumite_class_of_64(benchmark::State& state) {
    std::vector<models::ContingentTeamMembers> teams;
    for (int t = 1; t <= 64; ++t) teams.push_back(test::team(t, 40, 5));
    models::SaveEventClassBrackets draw;
    draw.event_class = test::class_record(40, "kumite", "group");
    draw.data.pools = std::vector{test::group_pool("g", 40, 0, teams, 5)};
    draw.teams = teams;
    run(state, draw);
}
BENCHMARK(team_kumite_class_of_64)->Unit(benchmark::kMillisecond);

// The full data of a kata class of `range(0)` entrants (two jury marks each), stored once, read and
// written as JSON at every iteration, as the command answers it. "per_entrant" is the time divided by
// the entrants and should stay flat from 8 to 2048.
void kata_class_full_data_by_entrants(benchmark::State& state) {
    const auto entrants = static_cast<int>(state.range(0));
    test::TempDir documents;
    auto db = app::start_database(documents.path());
    if (!db) return state.SkipWithError(db.error().text().c_str());
    models::SaveEventClassBrackets draw;
    draw.event_class = test::class_record(20, "kata");
    draw.data.pools = std::vector{test::kata_pool("p", 20, 0, entrants, 1)};
    (void)db->exec(
        "INSERT INTO events VALUES (1, 'Open', 'referchange', '2023', '2025-03-01 09:00:00', NULL);"
        "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum) VALUES"
        " (20, 1, 'n', 'kata', 'single', 's', 'c')");
    if (!models::store_downloaded_draw(*db, draw, models::StoredPools::None, models::now_utc()))
        return state.SkipWithError("the draw was not stored");
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto full = models::load_event_class_full_data(*db, 20);
        if (!full) return state.SkipWithError(full.error().message.c_str());
        bytes = models::write_json(*full).size();
    }
    state.counters["per_entrant"] = benchmark::Counter(
        entrants, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(kata_class_full_data_by_entrants)
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
