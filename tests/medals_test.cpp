// The medal commands and the sub-pool redraws through the real commands on a kumite class run by the
// status engine: a recheck must give the medals the engine gave, a redraw must draw the pool the
// engine drew, and a failure in either must leave every row as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "models/pool_builders.hpp"
#include "tests/kumite_scenario.hpp"

namespace quorvanel::app {
namespace {

using test::B;
using test::ClassSetup;
using test::exec_or_fail;
using test::G;
using test::Medals;
using test::S;
using Names = std::vector<std::string>;

class MedalScenario : public test::KumiteScenario {
  protected:
    // Decides every match whose two sides are filled, the aka side winning, until none is left;
    // follow-up pools are played as the engine draws them.
    void play_all() {
        for (;;) {
            const auto next = query_one(
                "SELECT m.lft_uuid FROM kumite_brackets m JOIN kumite_tournaments t ON t.id ="
                " m.kumite_tournament_id JOIN kumite_brackets a ON a.id = m.lft_uuid JOIN kumite_brackets o"
                " ON o.id = m.rgt_uuid WHERE t.event_class_id = 10 AND m.athlete_id IS NULL AND a.athlete_id"
                " IS NOT NULL AND o.athlete_id IS NOT NULL ORDER BY t.pool, m.match_num LIMIT 1");
            if (next.empty()) return;
            auto answer = call("update_status", {{"bracketId", next}, {"status", "winner"}});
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
        exec("DELETE FROM kumite_tournaments; DELETE FROM medal_awardees;");
        drain();
    }
};

TEST_F(MedalScenario, recheck_reproduces_the_medals_the_engine_gave_on_every_tournament_system) {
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
        const Medals by_engine = medals();
        ASSERT_FALSE(by_engine.empty());
        exec("DELETE FROM medal_awardees");
        recheck();
        EXPECT_EQ(medals(), by_engine);
        recheck();  // a second recheck replaces, never adds
        EXPECT_EQ(medals(), by_engine);
    }
}

TEST_F(MedalScenario, festival_recheck_gives_only_each_pool_final_while_the_engine_medals_every_match) {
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

TEST_F(MedalScenario, recheck_answers_the_list_that_get_medals_gives_gold_first) {
    set_class({});
    add_pools({8});
    play_all();
    exec("DELETE FROM medal_awardees");
    drain();
    recheck();
    const auto sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "change-medal-awardees");
    const auto change = Json::parse(sent[0].data);
    const auto list = ok("get_medals", {{"eventClassId", 10}});
    EXPECT_EQ(change.at("medals"), list);
    ASSERT_EQ(list.size(), 4u);
    std::vector<int> types;
    for (const auto& m : list) types.push_back(m.at("type_").get<int>());
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(list.at(0).at("awardee_id"), 1);
    EXPECT_TRUE(list.at(0).at("team").is_null());
    EXPECT_EQ(ok("get_medals", {{"eventClassId", 20}}), Json::array());
    fails_with("get_medals", {{"eventClassId", 99}}, "Record not found");
    fails_with("recheck_medals", {{"eventClassId", 99}}, "Record not found");
}

TEST_F(MedalScenario, a_bronze_final_gives_a_bronze_only_once_decided) {
    set_class({.mode = "single"});
    add_pools({8});
    for (int m = 1; m <= 4; ++m) decide_ok(0, m);
    recheck();
    EXPECT_EQ(medals(), Medals{});  // no bronze final yet
    decide_ok(0, 5);
    decide_ok(0, 6);
    ASSERT_EQ(pools(), (Names{"0", "1002"}));
    recheck();
    EXPECT_EQ(medals(), Medals{});  // undecided: no row, not awardee 0
    play_all();
    recheck();
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 5}, {B, 3}}));  // the left semifinal loser stood aka
}

TEST_F(MedalScenario, a_failing_recheck_or_redraw_leaves_every_row_and_sends_nothing) {
    set_class({.system = "referchange"});
    add_pools({8});
    play_all();
    drain();
    expect_failed_writes_undone(
        {{"recheck_medals", {{"eventClassId", 10}}, failing("INSERT", "medal_awardees")},
         {"redraw_sub_pools", {{"eventClassId", 10}, {"pool", 1000}}, failing("INSERT", "kumite_brackets")},
         {"redraw_sub_pools",
          {{"eventClassId", 10}, {"pool", 1000}},
          failing("INSERT", "kumite_tournaments")}},
        [&] { return CommandFixture::dump(); }, [](const std::string&) {});
}

// Each redraw of a pool the engine drew stores the same tree again, announces it and then the pool it
// replaced.
TEST_F(MedalScenario, a_redraw_draws_the_pool_the_engine_drew) {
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
            query_one("SELECT id FROM kumite_tournaments WHERE pool = " + std::to_string(c.redrawn));
        drain();
        redraw(c.redrawn);
        EXPECT_EQ(shape(c.redrawn), drawn);
        const auto events = drain();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].name, "change-tournament");
        EXPECT_EQ(Json::parse(events[0].data).at("tournament").at("pool"), c.redrawn);
        EXPECT_EQ(events[1].name, "delete-tournament");
        EXPECT_EQ(Json::parse(events[1].data).at("tournament").at("id"), old_id);
    }
}

TEST_F(MedalScenario, a_redraw_that_cannot_draw_removes_the_old_pool_and_announces_only_that) {
    // A semifinal of a pool of three already decided, then its feeding pool undone: nothing to draw.
    set_class({});
    add_pools({2, 2, 2});
    play_all();
    exec(
        "UPDATE kumite_brackets SET athlete_id = NULL WHERE parent_id IS NULL AND kumite_tournament_id ="
        " 'c10p0'");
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

TEST_F(MedalScenario, pool_numbers_choose_the_redraw_and_other_classes_are_not_redrawn) {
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

TEST_F(MedalScenario, with_main_closed_the_writes_stand_and_nothing_is_sent) {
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

// A team kata pool of four contingent teams, every match won by its aka side: team 101 beats 102,
// 103 beats 104, 101 wins the final.
class TeamKata : public test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        with_db([](models::Connection& db) {
            test::insert_event_with_classes(db);
            exec_or_fail(
                db,
                "UPDATE event_classes SET category = 'group', sub_category = 'regular' WHERE id = 20;"
                "INSERT INTO contingent_teams VALUES (101, 1, 'T1', 'North', 20), (102, 1, 'T2',"
                " 'South', 20), (103, 1, 'T3', 'East', 20), (104, 1, 'T4', 'West', 20);"
                "INSERT INTO athlete_team VALUES (1, 11, 'M1', '', '', 1, 101), (2, 12, 'M2', '', '',"
                " 1, 101), (3, 13, 'M3', '', '', 1, 102);");
            std::vector<models::KataBracket> entrants(4);
            for (int i = 0; i < 4; ++i) {
                entrants[i].type_ = "team";
                entrants[i].contingent_team_id = 101 + i;
                entrants[i].athlete_name = "T" + std::to_string(i + 1);
            }
            models::KataTournament pool;
            pool.id = "k0";
            pool.event_class_id = 20;
            pool.checksum = "ck";
            ASSERT_TRUE(models::create_kata_pool_tree(db, pool, entrants));
            for (int round = 0; round < 2; ++round)
                exec_or_fail(
                    db,
                    "UPDATE kata_brackets SET contingent_team_id = (SELECT c.contingent_team_id FROM"
                    " kata_brackets c WHERE c.id = kata_brackets.lft_uuid), athlete_name = (SELECT"
                    " c.athlete_name FROM kata_brackets c WHERE c.id = kata_brackets.lft_uuid) WHERE"
                    " contingent_team_id IS NULL AND lft_uuid IS NOT NULL AND (SELECT c.contingent_team_id"
                    " FROM kata_brackets c WHERE c.id = kata_brackets.lft_uuid) IS NOT NULL");
        });
    }
};

TEST_F(TeamKata, recheck_gives_team_medals_as_group_with_exactly_each_teams_members) {
    ASSERT_TRUE(call("recheck_medals", {{"eventClassId", 20}}).ok);
    const auto list = ok("get_medals", {{"eventClassId", 20}});
    std::vector<std::tuple<int, int, std::string>> got;
    for (const auto& m : list)
        got.emplace_back(m.at("type_").get<int>(), m.at("awardee_id").get<int>(),
                         m.at("category").get<std::string>());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, std::string>>{
                       {1, 101, "group"}, {2, 103, "group"}, {3, 102, "group"}, {3, 104, "group"}}));
    ASSERT_FALSE(list.empty());
    const auto& gold = list.at(0).at("team");
    EXPECT_EQ(gold.at("id"), 101);
    ASSERT_EQ(gold.at("members").size(), 2u);
    EXPECT_EQ(gold.at("members").at(0).at("athlete_name"), "M1");
    EXPECT_EQ(gold.at("members").at(1).at("athlete_name"), "M2");
}

}  // namespace
}  // namespace quorvanel::app
