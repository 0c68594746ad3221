// The medal recheck and the sub-pool redraws over the three bracket trees through the real commands,
// on classes run by the status engine: a recheck must give the medals the engine gave, a redraw must
// draw the pool the engine drew, and a failure in either must leave every row as it was. And what the
// commands cost beside the rest of the file: every statement they run finds its rows through an
// index (no full scan of a table, no index the engine builds for one statement), and a decision or a
// recheck in one class visits about as many rows beside hundreds of other classes as alone, counted
// by the engine's own step counter rather than the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>

#include "tests/kumite_scenario.hpp"

namespace quorvanel::app::bracket_engine_test {
namespace {

using test::B;
using test::ClassSetup;
using test::G;
using test::Medals;
using test::S;
using Names = std::vector<std::string>;
using MedalRows = std::vector<std::tuple<int, int, std::string>>;  // (type, awardee, category), sorted

class BracketMedals : public test::BracketScenario {
  protected:
    // The class on this tree's type, so that the recheck and the redraws read the tree's tables.
    void set_class(const ClassSetup& c) {
        BracketScenario::set_class(c);
        exec("UPDATE event_classes SET type = '" + tree_->class_type + "' WHERE id = 10");
    }
    // Decides every match whose two sides are filled, the aka side winning, until none is left;
    // follow-up pools are played as the engine draws them.
    void play_all() {
        const auto& t = *tree_;
        for (;;) {
            const auto next = query_one(
                "SELECT m.lft_uuid FROM " + t.nodes + " m JOIN " + t.pools + " p ON p.id = m." + t.pool_fk +
                " JOIN " + t.nodes + " a ON a.id = m.lft_uuid JOIN " + t.nodes + " o ON o.id = m.rgt_uuid" +
                " WHERE p.event_class_id = 10 AND m." + t.participant + " IS NULL AND a." + t.participant +
                " IS NOT NULL AND o." + t.participant + " IS NOT NULL ORDER BY p.pool, m.match_num LIMIT 1");
            if (next.empty()) return;
            auto answer = call(t.decide, {{"bracketId", next}, {"status", "winner"}});
            ASSERT_TRUE(answer.ok) << answer.json;
        }
    }
    void recheck() {
        auto answer = call("recheck_medals", {{"eventClassId", 10}});
        ASSERT_TRUE(answer.ok) << answer.json;
    }
    void redraw(int pool) {
        auto answer = call("redraw_sub_pools", {{"eventClassId", 10}, {"pool", pool}});
        ASSERT_TRUE(answer.ok) << answer.json;
    }
    void reset() {
        exec("DELETE FROM " + tree_->pools + "; DELETE FROM medal_awardees;");
        drain();
    }
    MedalRows medal_rows() {
        MedalRows all;
        for (auto& r : query("SELECT type, awardee_id, category FROM medal_awardees"))
            all.emplace_back(std::stoi(r.at(0)), std::stoi(r.at(1)), r.at(2));
        std::ranges::sort(all);
        return all;
    }
};

TEST_P(BracketMedals, recheck_reproduces_the_medals_the_engine_gave_on_every_tournament_system) {
    struct Case {
        ClassSetup setup;
        std::vector<int> pools;
    };
    const std::vector<Case> cases = {
        {{}, {8}},
        {{.mode = "single"}, {8}},
        {{.system = "referchange"}, {8}},
        {{.system = "referchange"}, {16}},
        {{.system = "referchange"}, {4}},  // no finalist beat two: the semifinal losers keep bronze
        {{.system = "referchange", .mode = "single"}, {8}},
        {{.system = "referchange", .mode = "single"}, {4}},
        {{}, {4, 4}},
        {{.mode = "single"}, {4, 4}},
        {{.system = "referchange"}, {8, 8}},
        {{.system = "referchange"}, {4, 4}},
        {{}, {4, 4, 4}},
        {{}, {2, 2, 2, 2, 2}},
        {{.system = "referchange"}, {4, 4, 4, 4}},
        {{.system = "referchange", .mode = "single"}, {8, 8, 8}},
        {{.sub_category = "festival-4"}, {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup.system + " " + c.setup.mode + " " + c.setup.sub_category + " pools " +
                     std::to_string(c.pools.size()) + " of " + std::to_string(c.pools.front()));
        reset();
        set_class(c.setup);
        add_pools(c.pools);
        play_all();
        const MedalRows by_engine = medal_rows();
        ASSERT_FALSE(by_engine.empty());
        exec("DELETE FROM medal_awardees");
        recheck();
        EXPECT_EQ(medal_rows(), by_engine);
        recheck();  // a second recheck replaces, never adds
        EXPECT_EQ(medal_rows(), by_engine);
    }
}

// The recheck writes rows in the order lists and pushes show them: the follow-up pools' bronzes
// first, then gold, silver, the left half's bronze, the right half's.
TEST_P(BracketMedals, a_recheck_writes_follow_up_bronzes_then_gold_silver_left_and_right_bronze) {
    const auto& t = *tree_;
    // The holder of a node reached from pool 0's root by a path of "lft"/"rgt" steps.
    const auto held = [&](const std::vector<std::string>& path) {
        std::string joins;
        std::string at = "r";
        for (std::size_t i = 0; i < path.size(); ++i) {
            const std::string next = "n" + std::to_string(i);
            joins +=
                " JOIN " + t.nodes + " " + next + " ON " + next + ".id = " + at + "." + path[i] + "_uuid";
            at = next;
        }
        return query_one("SELECT " + at + "." + t.participant + " FROM " + t.pools + " p JOIN " + t.nodes +
                         " r ON r." + t.pool_fk + " = p.id AND r.parent_id IS NULL" + joins +
                         " WHERE p.event_class_id = 10 AND p.pool = 0");
    };
    const auto written = [&] {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto& r : query("SELECT type, awardee_id FROM medal_awardees ORDER BY rowid"))
            rows.emplace_back(r.at(0), r.at(1));
        return rows;
    };
    struct Case {
        ClassSetup setup;
        std::vector<std::string> types;
    };
    const std::vector<Case> cases = {
        {{}, {"1", "2", "3", "3"}},
        {{.mode = "single"}, {"3", "1", "2"}},
        {{.system = "referchange"}, {"3", "3", "1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup.system + " " + c.setup.mode);
        reset();
        set_class(c.setup);
        add_pools({8});
        play_all();
        exec("DELETE FROM medal_awardees");
        recheck();
        const auto rows = written();
        std::vector<std::string> types;
        for (const auto& r : rows) types.push_back(r.first);
        ASSERT_EQ(types, c.types);
        const std::size_t b = c.types.front() == "3" ? c.types.size() - 2 : 0;  // where gold stands
        EXPECT_EQ(rows.at(b).second, held({}));
        EXPECT_EQ(rows.at(b + 1).second, held({"rgt"}));  // the aka side always wins
        if (c.types.size() == 4 && b == 0) {
            EXPECT_EQ(rows.at(2).second, held({"lft", "rgt"}));
            EXPECT_EQ(rows.at(3).second, held({"rgt", "rgt"}));
        }
    }
}

// A team-kumite class keeps its nodes in the team tree: its recheck reads that tree and gives the
// teams their "group" medals again, rather than deleting them and writing none.
TEST_P(BracketMedals, a_recheck_gives_each_tree_its_own_medal_category) {
    set_class({});
    add_pools({4});
    play_all();
    recheck();
    // Kata by the class's category, which is not "single" here; team kumite always "group".
    const std::string category = tree_->name == "kumite" ? "single" : "group";
    EXPECT_EQ(medal_rows(),
              (MedalRows{{G, 1, category}, {S, 3, category}, {B, 2, category}, {B, 4, category}}));
}

TEST_P(BracketMedals, festival_recheck_gives_only_each_pool_final_while_the_engine_medals_every_match) {
    set_class({.sub_category = "festival"});
    add_pools({4, 4});
    play_all();
    EXPECT_EQ(
        medals(),
        (Medals{
            {G, 1}, {G, 1}, {G, 3}, {G, 5}, {G, 5}, {G, 7}, {S, 2}, {S, 3}, {S, 4}, {S, 6}, {S, 7}, {S, 8}}));
    recheck();
    EXPECT_EQ(medals(), (Medals{{G, 1}, {G, 5}, {S, 3}, {S, 7}}));
}

// The service expects three medals of a class with a bronze final as soon as that pool is drawn:
// the bronze stands for nobody while it is fought, first in the list, and goes to its winner after.
TEST_P(BracketMedals, an_undecided_bronze_final_gives_a_bronze_for_nobody_and_once_decided_its_winners) {
    set_class({.mode = "single"});
    add_pools({8});
    for (int m = 1; m <= 4; ++m) decide_ok(0, m);
    recheck();
    EXPECT_EQ(medals(), Medals{});  // no bronze final yet
    decide_ok(0, 5);
    decide_ok(0, 6);
    decide_ok(0, 7);
    ASSERT_EQ(pools(), (Names{"0", "1002"}));
    recheck();
    EXPECT_EQ(values("SELECT type || ',' || awardee_id || ',' || coalesce(athlete_name, '-') || coalesce("
                     "athlete_nickname, '-') || coalesce(athlete_school, '-') || coalesce(athlete_contingent,"
                     " '-') FROM medal_awardees ORDER BY rowid")
                  .front(),
              "3,0,----");
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 5}, {B, 0}}));
    const auto listed = ok("get_medals", {{"eventClassId", 10}});  // gold first
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.at(2).at("awardee_id"), 0);
    EXPECT_TRUE(listed.at(2).at("athlete_name").is_null());
    play_all();
    recheck();
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 5}, {B, 3}}));  // the left semifinal loser stood aka
}

// A class of a sub-category no recheck rule names keeps what its decisions gave, on every tree:
// gold and silver at the final, bronze to the semifinal losers; with the best-of-the-best flag only
// the final's gold.
TEST_P(BracketMedals, a_recheck_of_another_sub_category_keeps_the_medals_its_decisions_gave) {
    struct Case {
        ClassSetup setup;
        Medals expected;
    };
    const std::vector<Case> cases = {
        {{.sub_category = "senior"}, {{G, 1}, {S, 5}, {B, 3}, {B, 7}}},
        {{.sub_category = "Regular"}, {{G, 1}, {S, 5}, {B, 3}, {B, 7}}},
        {{.sub_category = "senior", .botb = true}, {{G, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup.sub_category + (c.setup.botb ? " botb" : ""));
        reset();
        set_class(c.setup);
        add_pools({8});
        play_all();
        ASSERT_EQ(medals(), c.expected);
        recheck();
        EXPECT_EQ(medals(), c.expected);
    }
}

TEST_P(BracketMedals, a_failing_recheck_or_redraw_leaves_every_row_and_sends_nothing) {
    set_class({.system = "referchange"});
    add_pools({8});
    play_all();
    drain();
    expect_failed_writes_undone(
        {{"recheck_medals", {{"eventClassId", 10}}, failing("INSERT", "medal_awardees")},
         {"redraw_sub_pools", {{"eventClassId", 10}, {"pool", 1000}}, failing("INSERT", tree_->nodes)},
         {"redraw_sub_pools", {{"eventClassId", 10}, {"pool", 1000}}, failing("INSERT", tree_->pools)}},
        [&] { return CommandFixture::dump(); }, [](const std::string&) {});
}

// Each redraw of a pool the engine drew stores the same tree again, announces it and then the pool it
// replaced.
TEST_P(BracketMedals, a_redraw_draws_the_pool_the_engine_drew) {
    struct Case {
        ClassSetup setup;
        std::vector<int> pools;
        int played_to;  // matches of pool 0 decided; 0 plays everything
        int redrawn;
    };
    const std::vector<Case> cases = {
        {{}, {2, 2, 2, 2, 2}, 0, 100},  // pools 0 and 1
        {{}, {2, 2, 2, 2, 2}, 0, 101},  // pools 2, 3 and 4
        {{}, {2, 2, 2}, 0, 100},        // n = 3: pool 0 alone
        {{}, {2, 2, 2}, 0, 101},
        {{}, {4, 4}, 0, 10000},  // pool 0's winner aka
        {{}, {4, 4, 4}, 0, 10000},
        {{.mode = "single"}, {4, 4}, 0, 1002},  // pool 0's runner-up aka
        {{.mode = "single"}, {8}, 6, 1002},     // the left semifinal loser aka
        {{.system = "referchange"}, {8}, 6, 1000},
        {{.system = "referchange"}, {16}, 14, 1001},
        {{.system = "referchange"}, {8, 8}, 0, 1001},
        {{.system = "referchange", .mode = "single"}, {8}, 0, 1002},  // the ladders' winners
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.redrawn) + " pools " + std::to_string(c.pools.size()) + " of " +
                     std::to_string(c.pools.front()));
        reset();
        set_class(c.setup);
        add_pools(c.pools);
        if (c.played_to == 0) {
            play_all();
        } else {
            for (int m = 1; m <= c.played_to; ++m) decide_ok(0, m);
        }
        const auto drawn = shape(c.redrawn);
        ASSERT_NE(drawn, "empty");
        const auto old_id =
            query_one("SELECT id FROM " + tree_->pools + " WHERE pool = " + std::to_string(c.redrawn));
        drain();
        redraw(c.redrawn);
        EXPECT_EQ(shape(c.redrawn), drawn);
        const auto events = drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].name, "change-tournament");
        const auto change = Json::parse(events[0].data).at("tournament");
        EXPECT_EQ(change.at("pool"), c.redrawn);
        // The nodes as the tree shows them: every node of the pool, each naming its holder's column.
        ASSERT_EQ(change.at("brackets").size(), static_cast<std::size_t>(matches_of(c.redrawn) * 2 + 1));
        EXPECT_TRUE(change.at("brackets").at(0).dump().find("\"" + tree_->participant + "\"") !=
                    std::string::npos);
        EXPECT_EQ(events[1].name, "delete-tournament");
        EXPECT_EQ(Json::parse(events[1].data).at("tournament").at("id"), old_id);
    }
}

// A ladder seats its winner in the bronze final while the class runs referchange. When the class
// has left referchange since its ladders were drawn, a ladder's own final still seats the ladders'
// winners, while a redraw seats the semifinal losers, as the class's system now says.
TEST_P(BracketMedals, ladders_drawn_before_the_class_left_referchange) {
    set_class({.system = "referchange", .mode = "single"});
    add_pools({8});
    for (int m = 1; m <= 6; ++m) decide_ok(0, m);
    ASSERT_EQ(pools(), (Names{"0", "1000", "1001"}));
    set_class({.mode = "single"});
    play_all();
    EXPECT_EQ(shape(1002), "1(2,6)");
    redraw(1002);
    EXPECT_EQ(shape(1002), "1(3,7)");
}

TEST_P(BracketMedals, a_redraw_that_cannot_draw_removes_the_old_pool_and_announces_only_that) {
    // A semifinal of a pool of three already decided, then its feeding pool undone: nothing to draw.
    set_class({});
    add_pools({2, 2, 2});
    play_all();
    exec("UPDATE " + tree_->nodes + " SET " + tree_->participant + " = NULL WHERE parent_id IS NULL AND " +
         tree_->pool_fk + " = 'c10p0'");
    drain();
    redraw(100);
    EXPECT_EQ(pools(), (Names{"0", "1", "2", "101", "10000"}));
    EXPECT_EQ(event_names(), Names{"delete-tournament"});

    // A finalist who beat one athlete only draws no ladder, as the engine does.
    reset();
    set_class({.system = "referchange"});
    add_pools({4});
    play_all();
    drain();
    redraw(1000);
    EXPECT_EQ(pools(), Names{"0"});
    EXPECT_EQ(event_names(), Names{});
}

TEST_P(BracketMedals, pool_numbers_choose_the_redraw_and_other_classes_are_not_redrawn) {
    set_class({});
    add_pools({4, 4});
    play_all();
    for (const int pool : {0, -5, 102, 999, 1003, 10000}) {
        drain();
        redraw(pool);
        EXPECT_EQ(event_names(), (Names{"change-tournament", "delete-tournament"})) << pool;
        EXPECT_EQ(pools(), (Names{"0", "1", "10000"})) << pool;
    }
    set_class({.sub_category = "festival"});
    const auto before = dump();
    redraw(10000);
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(event_names(), Names{});
}

TEST_P(BracketMedals, with_main_closed_the_writes_stand_and_nothing_is_sent) {
    set_class({});
    add_pools({4, 4});
    play_all();
    exec("DELETE FROM medal_awardees");
    drain();
    app.destroy_window("main");
    recheck();
    redraw(10000);
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 5}, {B, 3}, {B, 7}}));
    EXPECT_EQ(pools(), (Names{"0", "1", "10000"}));
    EXPECT_FALSE(events->try_recv());
}

INSTANTIATE_TEST_SUITE_P(Trees, BracketMedals,
                         ::testing::Values(&test::KUMITE_BRACKETS, &test::KATA_BRACKETS,
                                           &test::TEAM_BRACKETS),
                         [](const auto& info) { return info.param->name; });

// The texts of the statements the connection runs and the virtual-machine steps they take.
class StatementLog {
  public:
    explicit StatementLog(models::Connection& db) : db_(db) {
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &StatementLog::record, this);
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;
    ~StatementLog() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }

    std::set<std::string> texts;
    long long steps = 0;

  private:
    static int record(unsigned kind, void* self, void* stmt, void* text) {
        auto* log = static_cast<StatementLog*>(self);
        if (kind == SQLITE_TRACE_STMT) {
            const char* sql = static_cast<const char*>(text);
            // Statements run by triggers come as comments; only the program's own are of interest.
            if (sql != nullptr && sql[0] != '-') log->texts.emplace(sql);
        } else {
            log->steps += sqlite3_stmt_status(static_cast<sqlite3_stmt*>(stmt), SQLITE_STMTSTATUS_VM_STEP, 1);
        }
        return 0;
    }
    models::Connection& db_;
};

class BracketPlans : public BracketMedals {
  protected:
    void start_log() {
        with_db([&](models::Connection& db) { log_ = std::make_unique<StatementLog>(db); });
    }
    void stop_log() {
        with_db([&](models::Connection&) { log_.reset(); });
    }
    long long steps_of(const std::function<void()>& run) {
        start_log();
        run();
        const long long steps = log_->steps;
        stop_log();
        return steps;
    }
    void ok_call(const std::string& name, const Json& args) {
        auto answer = call(name, args);
        ASSERT_TRUE(answer.ok) << name << " " << args.dump() << ": " << answer.json;
    }
    // Copies of pool 0 of class 10 as pools of `n` other classes of the same event, as a file that has
    // kept several seasons holds them.
    void add_other_classes(int n) {
        with_db([&](models::Connection& db) {
            const auto& t = *tree_;
            std::string copied;
            for (const auto& name :
                 test::column(db, "SELECT name FROM pragma_table_info('" + t.nodes + "')")) {
                if (!copied.empty()) copied += ", ";
                if (name == "id" || name == "parent_id" || name == "lft_uuid" || name == "rgt_uuid")
                    copied += name + " || '-N'";
                else if (name == t.pool_fk)
                    copied += "'other-N'";
                else
                    copied += name;
            }
            test::exec_or_fail(db, "BEGIN");
            for (int i = 1; i <= n; ++i) {
                const std::string k = std::to_string(i);
                const std::string cls = std::to_string(1000 + i);
                std::string columns = copied;
                for (auto at = columns.find("-N'"); at != std::string::npos; at = columns.find("-N'", at))
                    columns.replace(at + 1, 1, k);
                test::exec_or_fail(
                    db,
                    "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
                    " VALUES (" +
                        cls + ", 1, 'C" + k + "', '" + t.class_type +
                        "', 'single', 'regular', 'c');"
                        "INSERT INTO " +
                        t.pools + " (id, event_class_id, pool, checksum) VALUES ('other-" + k + "', " + cls +
                        ", 0, 'c');"
                        "INSERT INTO " +
                        t.nodes + " SELECT " + columns + " FROM " + t.nodes + " WHERE " + t.pool_fk +
                        " = 'c10p0'");
            }
            test::exec_or_fail(db, "COMMIT");
        });
    }

    std::unique_ptr<StatementLog> log_;
};

// The plan of every statement a class's commands run, on each tree: decisions through a whole class
// with repechage ladders, a cancel, the medal recheck, the redraws, and the presses of a match.
TEST_P(BracketPlans, every_statement_of_the_bracket_commands_finds_its_rows_through_an_index) {
    set_class({.system = "referchange"});
    add_pools({8, 8});
    start_log();
    decide_ok(0, 1);
    ok_call(tree_->cancel, {{"bracketId", match_id(0, 1)}});
    play_all();
    redraw(1001);
    redraw(10000);
    play_all();
    recheck();
    ok_call(tree_->information, {{"bracketId", side_id(0, 7, true)}});
    if (tree_ == &test::KUMITE_BRACKETS) {
        const auto side = side_id(0, 7, true);
        auto entry = call("add_score", {{"bracketId", side}, {"score", "ippon"}, {"time", 3}});
        ASSERT_TRUE(entry.ok) << entry.json;
        ok_call("update_penalty", {{"bracketId", side}, {"penalty", "c1"}});
        ok_call("remove_score", {{"scoreId", Json::parse(entry.json).at("id")}});
    } else if (tree_ == &test::KATA_BRACKETS) {
        const auto side = side_id(0, 7, true);
        ok_call("update_score", {{"bracketId", side}, {"jury", 1}, {"score", 8.5}});
        ok_call("update_total_score", {{"bracketId", side}, {"totalScore", 25.5}});
    }
    const auto texts = log_->texts;
    stop_log();
    ASSERT_GT(texts.size(), 20u);

    std::string faults;
    with_db([&](models::Connection& db) {
        for (const auto& text : texts) {
            std::string plan;
            bool full = false;
            for (auto& step : test::rows(db, "EXPLAIN QUERY PLAN " + text)) {
                const std::string& detail = step.at(3);
                plan += "\n    " + detail;
                // "SCAN t" reads every row of t; "SCAN t USING INDEX" every entry of an index; an
                // automatic index is built over the whole table for one statement.
                full = full || detail.starts_with("SCAN ") || detail.find("AUTOMATIC") != std::string::npos;
            }
            // An empty list of ids is written as a condition that is never true, which the engine
            // tests once before it opens the table: its plan names a scan that reads no row, in the
            // order asked for or none.
            const auto order = text.rfind(" ORDER BY ");
            const auto condition = std::string_view(text).substr(0, order == std::string::npos ? text.size() : order);
            if (condition.ends_with(" WHERE (1=0)")) full = false;
            if (full) faults += "\n" + text + plan;
        }
    });
    EXPECT_EQ(faults, "") << "statements that read whole tables:";
}

// A first-round decision and the recheck of a 128-entrant class, and a semifinal decision in a class
// of one pool and one bronze final, visit about as many rows beside 300 other classes of 128 as alone.
TEST_P(BracketPlans, a_decision_and_a_recheck_cost_the_same_beside_300_other_classes) {
    set_class({});
    add_pools({128});
    BracketScenario::set_class({.mode = "single"}, 20);
    exec("UPDATE event_classes SET type = '" + tree_->class_type + "' WHERE id = 20");
    add_pools({4}, 20, 200);
    struct Steps {
        long long decision, semifinal, medals;
    };
    const auto measure = [&](int first_round_match) {
        Steps s{};
        s.decision = steps_of([&] { decide_ok(0, first_round_match); });
        // The bronze final's seats are the semifinal losers, looked for below the final of the pool:
        // found through the pool's own nodes, not through the finals of every pool in the file.
        s.semifinal = steps_of([&] { decide_ok(0, 1, true, 20); });
        ok_call(tree_->cancel, {{"bracketId", match_id(0, 1, 20)}});
        s.medals = steps_of([&] { recheck(); });
        return s;
    };
    const auto alone = measure(1);
    add_other_classes(300);
    const auto beside = measure(2);
    // Without indexes the decision's sibling update alone reads every node of every class, hundreds
    // of times the class's own; twice leaves room for what differs between the two matches.
    EXPECT_LE(beside.decision, 2 * alone.decision)
        << "decision alone " << alone.decision << ", beside " << beside.decision;
    EXPECT_LE(beside.semifinal, 2 * alone.semifinal)
        << "semifinal alone " << alone.semifinal << ", beside " << beside.semifinal;
    EXPECT_LE(beside.medals, 2 * alone.medals)
        << "recheck alone " << alone.medals << ", beside " << beside.medals;
    std::printf(
        "steps alone: decision %lld, semifinal %lld, recheck %lld; beside 300 classes: decision %lld, "
        "semifinal %lld, recheck %lld\n",
        alone.decision, alone.semifinal, alone.medals, beside.decision, beside.semifinal, beside.medals);
}

INSTANTIATE_TEST_SUITE_P(Trees, BracketPlans,
                         ::testing::Values(&test::KUMITE_BRACKETS, &test::KATA_BRACKETS,
                                           &test::TEAM_BRACKETS),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace quorvanel::app::bracket_engine_test
