// What a command of one class costs beside the other classes a file keeps (seasons of events): a
// first-round and a semifinal decision, the medal recheck and the bronze-final redraw of a
// 128-entrant "regular" kumite class, beside 0, 300 and 1,000 other classes of 128, on a database file
// migrated by our own migrations. range(1) = 1 drops the indexes the tree statements and the foreign
// keys are read through, which is the schema before them. And a point press with nothing else on the
// file, its transaction begun for writes (BEGIN IMMEDIATE) or deferred as a savepoint. The statements
// are the commands' own; only the schema and the begin differ between the variants.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

#include "bench/kumite_app.hpp"
#include "models/brackets/kumite_points.hpp"
#include "models/tables/kumite_lookups.hpp"
#include "src/app_state.hpp"
#include "src/db_session.hpp"
#include "src/handlers/kumite.hpp"
#include "src/handlers/medals.hpp"
#include "src/database_start.hpp"
#include "tests/support.hpp"

namespace {

using namespace quorvanel;

constexpr int ENTRANTS = 128;

// The indexes of the migration that made every tree statement and foreign-key check find its rows:
// name, then table and column.
struct TreeIndex {
    const char* name;
    const char* on;
};
constexpr TreeIndex TREE_INDEXES[] = {
    {"kumite_brackets_parent_id", "kumite_brackets (parent_id)"},
    {"kata_brackets_parent_id", "kata_brackets (parent_id)"},
    {"kumite_group_brackets_parent_id", "kumite_group_brackets (parent_id)"},
    {"kumite_group_brackets_kumite_tournament_id", "kumite_group_brackets (kumite_tournament_id)"},
    {"kumite_group_brackets_team_id", "kumite_group_brackets (team_id)"},
    {"kumite_group_matches_kumite_group_bracket_id", "kumite_group_matches (kumite_group_bracket_id)"},
    {"kumite_group_matches_lft_side_id", "kumite_group_matches (lft_side_id)"},
    {"kumite_group_matches_rgt_side_id", "kumite_group_matches (rgt_side_id)"},
    {"kumite_group_scores_kumite_group_side_id", "kumite_group_scores (kumite_group_side_id)"},
    {"kata_brackets_contingent_team_id", "kata_brackets (contingent_team_id)"},
    {"contingent_teams_event_class_id", "contingent_teams (event_class_id)"},
    {"athlete_team_team_id", "athlete_team (team_id)"},
    {"event_classes_event_id", "event_classes (event_id)"},
    {"kata_groups_event_class_id", "kata_groups (event_class_id)"},
    {"kata_group_athletes_kata_group_id", "kata_group_athletes (kata_group_id)"},
    {"kata_athlete_scores_kata_group_athlete_id", "kata_athlete_scores (kata_group_athlete_id)"},
    {"kata_group_teams_kata_group_id", "kata_group_teams (kata_group_id)"},
    {"kata_group_teams_contingent_team_id", "kata_group_teams (contingent_team_id)"},
    {"kata_team_scores_kata_group_team_id", "kata_team_scores (kata_group_team_id)"},
    {"kumite_tournaments_event_class_id_pool", "kumite_tournaments (event_class_id, pool)"},
    {"kata_tournaments_event_class_id_pool", "kata_tournaments (event_class_id, pool)"},
    {"kumite_brackets_lft_uuid_parent_id", "kumite_brackets (lft_uuid, parent_id)"},
    {"kumite_brackets_rgt_uuid_parent_id", "kumite_brackets (rgt_uuid, parent_id)"},
    {"kata_brackets_lft_uuid_parent_id", "kata_brackets (lft_uuid, parent_id)"},
    {"kata_brackets_rgt_uuid_parent_id", "kata_brackets (rgt_uuid, parent_id)"},
    {"kumite_group_brackets_lft_uuid_parent_id", "kumite_group_brackets (lft_uuid, parent_id)"},
    {"kumite_group_brackets_rgt_uuid_parent_id", "kumite_group_brackets (rgt_uuid, parent_id)"},
};

// Class 10: its pool decided up to the semifinals. Class 11: nothing decided. Class 12: decided up to
// the final, one bronze final ("single" mode), for the redraw. Then `others` copies of class 10's pool
// as the pools of other classes.
struct Classes : bench::KumiteApp {
    Classes(int others, bool without_indexes) {
        auto db = app::start_database(documents.path());
        if (!db) {
            error = db.error().text();
            return;
        }
        exec(*db, "INSERT INTO events VALUES (1, 'Open', 'single', '2023', '2025-03-01 09:00:00', NULL)");
        for (int c : {10, 11, 12}) {
            exec(*db,
                 "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum,"
                 " tournament_system, referchange_mode) VALUES (" +
                     std::to_string(c) + ", 1, 'K', 'kumite', 'single', 'regular', 'c', 'single', 'single')");
            if (!bench::draw_kumite_pool(*db, "pool" + std::to_string(c), c, ENTRANTS, c * 1000 + 1))
                error = "the pool was not drawn";
        }
        manage(std::move(*db));
        if (!error.empty()) return;
        with_session([&](app::DbSession& session) {
            for (int m = 1; m <= ENTRANTS - 4 && error.empty(); ++m) decide(session, "pool10", m);
            for (int m = 1; m <= ENTRANTS - 2 && error.empty(); ++m) decide(session, "pool12", m);
            auto& db = session.db();
            std::string copied;
            for (const auto& name :
                 test::column(db, "SELECT name FROM pragma_table_info('kumite_brackets')")) {
                if (!copied.empty()) copied += ", ";
                if (name == "id" || name == "parent_id" || name == "lft_uuid" || name == "rgt_uuid")
                    copied += name + " || '-' || :n";
                else if (name == "kumite_tournament_id")
                    copied += "'other-' || :n";
                else
                    copied += name;
            }
            exec(db, "BEGIN");
            for (int n = 1; n <= others; ++n) {
                const std::string k = std::to_string(n), id = std::to_string(1000 + n);
                exec(db,
                     "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
                     " VALUES (" +
                         id +
                         ", 1, 'C', 'kumite', 'single', 'regular', 'c');"
                         "INSERT INTO kumite_tournaments (id, event_class_id, pool, checksum) VALUES "
                         "('other-" +
                         k + "', " + id + ", 0, 'c')");
                auto stmt = db.prepare("INSERT INTO kumite_brackets SELECT " + copied +
                                       " FROM kumite_brackets WHERE kumite_tournament_id = 'pool10'");
                if (!stmt || !stmt->bind_text(1, k) || !stmt->step())
                    error = "the other classes were not stored";
            }
            exec(db, "COMMIT");
            // Made here too, so that the same program measures both schemas on any build of the commands.
            for (const auto& index : TREE_INDEXES)
                exec(db, without_indexes
                             ? std::string("DROP INDEX IF EXISTS ") + index.name
                             : std::string("CREATE INDEX IF NOT EXISTS ") + index.name + " ON " + index.on);
        });
    }

    void exec(models::Connection& db, const std::string& sql) {
        if (auto done = db.exec(sql); !done && error.empty()) error = done.error().text() + ": " + sql;
    }
    static models::KumiteBracket node(models::Connection& db, const std::string& pool, int match) {
        auto nodes = models::kumite_tournaments::list_kumite_brackets(db, pool);
        for (const auto& n : *nodes)
            if (n.match_num == match) return n;
        return {};
    }
    void decide(app::DbSession& session, const std::string& pool, int match) {
        auto decided =
            app::update_status(session, node(session.db(), pool, match).lft_uuid.value_or(""), "winner");
        if (!decided) error = decided.error().text();
    }
};

// One database per count of other classes and schema, made once: the larger ones take a while.
Classes& classes(int others, bool without_indexes) {
    static std::map<std::pair<int, bool>, std::unique_ptr<Classes>> made;
    auto& slot = made[{others, without_indexes}];
    if (!slot) slot = std::make_unique<Classes>(others, without_indexes);
    return *slot;
}

template <class Timed, class Reset>
void measure(benchmark::State& state, Timed&& timed, Reset&& reset) {
    auto& c = classes(static_cast<int>(state.range(0)), state.range(1) == 1);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    c.with_session([&](app::DbSession& session) {
        for (auto _ : state) {
            if (!timed(session)) {
                state.SkipWithError("the timed command failed");
                break;
            }
            state.PauseTiming();
            reset(session);
            state.ResumeTiming();
        }
    });
}

// Deciding match `match` of `pool`, the aka side winning; it is cancelled again, untimed.
void decision(benchmark::State& state, const char* pool, int match) {
    std::string aka, decided;
    measure(
        state,
        [&](app::DbSession& s) {
            if (aka.empty()) {
                auto node = Classes::node(s.db(), pool, match);
                aka = node.lft_uuid.value_or("");
                decided = node.id;
            }
            return app::update_status(s, aka, "winner").has_value();
        },
        [&](app::DbSession& s) { (void)app::cancel_status(s, decided); });
}

void first_round_decision(benchmark::State& state) {
    decision(state, "pool11", 1);
}

void semifinal_decision(benchmark::State& state) {
    decision(state, "pool10", ENTRANTS - 3);
}

void recheck_medals(benchmark::State& state) {
    measure(
        state, [](app::DbSession& s) { return app::recheck_medals(s, 10).has_value(); },
        [](app::DbSession&) {});
}

void redraw_sub_pools(benchmark::State& state) {
    measure(
        state, [](app::DbSession& s) { return app::redraw_sub_pools(s, 12, 1002).has_value(); },
        [](app::DbSession&) {});
}

void class_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"other_classes", "without_indexes"});
    for (int others : {0, 300, 1000})
        for (int without : {0, 1}) b->Args({others, without});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(first_round_decision)->Apply(class_args);
BENCHMARK(semifinal_decision)->Apply(class_args);
BENCHMARK(recheck_medals)->Apply(class_args);
BENCHMARK(redraw_sub_pools)->Apply(class_args);

// A point on a side of the undecided class, each press its own committed transaction with nothing
// else on the file. range(0): 1 begins it as a write transaction (BEGIN IMMEDIATE), as the commands
// do; 0 as a deferred savepoint, as they did before.
void point_press(benchmark::State& state) {
    auto& c = classes(0, false);
    if (!c.error.empty()) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    const bool for_writes = state.range(0) == 1;
    c.with_session([&](app::DbSession& session) {
        auto& db = session.db();
        const std::string side = Classes::node(db, "pool11", 1).lft_uuid.value_or("");
        for (auto _ : state) {
            auto begun = db.exec(for_writes ? "BEGIN IMMEDIATE" : "SAVEPOINT press");
            auto node = models::kumite_brackets::find_kumite_bracket(db, side);
            const bool pressed = begun && node &&
                                 models::kumite_brackets::add_kumite_bracket_score(*node, db, "yuko", 1) &&
                                 db.exec(for_writes ? "COMMIT" : "RELEASE press");
            if (!pressed) {
                state.SkipWithError("the press failed");
                break;
            }
        }
    });
}
BENCHMARK(point_press)->ArgName("begun_for_writes")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
