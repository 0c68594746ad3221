// The kumite status engine on a 128-entrant pool of a regular "referchange" class, on a database file
// migrated by our own migrations: deciding the pool's final (medals written, the class's medal list
// read for its event, the window event written) and reading the whole pool for the bracket view. The
// counter "sqlite_share" is the part of the timed work the engine reports as spent running
// statements; the layer above SQLite should cost little beside it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>

#include "bench/kumite_app.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/kumite_lookups.hpp"
#include "src/app_state.hpp"
#include "src/db_session.hpp"
#include "src/handlers/kumite.hpp"
#include "src/database_start.hpp"
#include "tests/support.hpp"

namespace {

using namespace quorvanel;

constexpr int ENTRANTS = 128;

int profile(unsigned, void* total, void*, void* ns) {
    *static_cast<std::int64_t*>(total) += static_cast<std::int64_t>(*static_cast<sqlite3_int64*>(ns));
    return 0;
}

// The pool with every match but the final decided, aka always winning.
struct DecidedPool : bench::KumiteApp {
    // `rollback_journal`: the journal the program kept before the write-ahead log, for comparing
    // what a commit costs with each.
    explicit DecidedPool(bool rollback_journal = false) {
        auto db = app::start_database(documents.path());
        if (!db) {
            error = db.error().text();
            return;
        }
        if (rollback_journal) (void)db->exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;");
        (void)db->exec(
            "INSERT INTO events VALUES (1, 'Open', 'referchange', '2023', '2025-03-01 09:00:00', NULL);"
            "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum,"
            " tournament_system) VALUES (10, 1, 'Kumite', 'kumite', 'single', 'regular', 'c', "
            "'referchange')");
        if (!bench::draw_kumite_pool(*db, "pool", 10, ENTRANTS)) error = "the pool was not drawn";
        manage(std::move(*db));
        if (!error.empty()) return;
        with_session([&](app::DbSession& session) {
            for (int m = 1; m < ENTRANTS - 1 && error.empty(); ++m) {
                auto decided = app::update_status(session, aka_of(session.db(), m), "winner");
                if (!decided) error = decided.error().text();
            }
        });
    }

    // The node of match `match`, as stored now.
    static models::KumiteBracket match_node(models::Connection& db, int match) {
        auto nodes = models::kumite_tournaments::list_kumite_brackets(db, "pool");
        for (const auto& n : *nodes)
            if (n.match_num == match) return n;
        return {};
    }
    static std::string aka_of(models::Connection& db, int match) {
        return match_node(db, match).lft_uuid.value_or("");
    }
};

template <class Timed, class Reset>
void measure(benchmark::State& state, DecidedPool& pool, Timed&& timed_work, Reset&& reset) {
    if (!pool.error.empty()) {
        state.SkipWithError(pool.error.c_str());
        return;
    }
    std::int64_t in_sqlite = 0, in_engine = 0, timed = 0;
    pool.with_session([&](app::DbSession& session) {
        sqlite3_trace_v2(session.db().handle(), SQLITE_TRACE_PROFILE, profile, &in_sqlite);
        for (auto _ : state) {
            in_sqlite = 0;
            const auto start = std::chrono::steady_clock::now();
            if (!timed_work(session)) {
                state.SkipWithError("the timed command failed");
                break;
            }
            timed +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                    .count();
            in_engine += in_sqlite;
            state.PauseTiming();
            reset(session);
            state.ResumeTiming();
        }
        sqlite3_trace_v2(session.db().handle(), 0, nullptr, nullptr);
    });
    state.counters["sqlite_share"] =
        timed > 0 ? static_cast<double>(in_engine) / static_cast<double>(timed) : 0.0;
}

// range(0): 0 the write-ahead log, 1 the rollback journal; synchronous FULL with both.
void update_status_deciding_the_final(benchmark::State& state) {
    DecidedPool pool(state.range(0) == 1);
    models::KumiteBracket final_match;
    if (pool.error.empty())
        pool.with_session(
            [&](app::DbSession& s) { final_match = DecidedPool::match_node(s.db(), ENTRANTS - 1); });
    const std::string aka = final_match.lft_uuid.value_or("");
    const std::string final_id = final_match.id;
    measure(
        state, pool,
        [&](app::DbSession& session) { return app::update_status(session, aka, "winner").has_value(); },
        [&](app::DbSession& session) { (void)app::cancel_status(session, final_id); });
}
BENCHMARK(update_status_deciding_the_final)
    ->ArgName("rollback_journal")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// One score on the final's aka side per call, each call its own committed transaction.
void add_score_to_the_final(benchmark::State& state) {
    DecidedPool pool(state.range(0) == 1);
    std::string aka;
    if (pool.error.empty())
        pool.with_session([&](app::DbSession& s) {
            aka = DecidedPool::match_node(s.db(), ENTRANTS - 1).lft_uuid.value_or("");
        });
    measure(
        state, pool,
        [&](app::DbSession& session) { return app::add_score(session, aka, "ippon", 12).has_value(); },
        [](app::DbSession&) {});
}
BENCHMARK(add_score_to_the_final)->ArgName("rollback_journal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void get_kumite_tournament_of_the_pool(benchmark::State& state) {
    DecidedPool pool;
    std::size_t bytes = 0;
    measure(
        state, pool,
        [&](app::DbSession& session) {
            auto data = app::get_kumite_tournament(session, "pool");
            if (data) bytes = models::write_json(*data).size();
            return data.has_value();
        },
        [](app::DbSession&) {});
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(get_kumite_tournament_of_the_pool)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
