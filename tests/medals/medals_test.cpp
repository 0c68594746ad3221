// The medal commands through the real commands: the list a recheck announces, and team kata medals.
// The recheck and the redraws over the three trees are in bracket_engine_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "models/brackets/pool_builders.hpp"
#include "tests/kumite_scenario.hpp"

namespace quorvanel::app::medals_test {
namespace {

using test::exec_or_fail;

class MedalScenario : public test::KumiteScenario {
  protected:
    // Decides every match whose two sides are filled, the aka side winning, until none is left;
    // follow-up pools are played as the engine draws them.
    void play_all() {
        // The query runs afresh for each match, because a decided match can fill a side of a later
        // one or bring a new pool into being.
        for (;;) {
            // A match is ready when it has no athlete yet and both of its child brackets have one.
            // The inner joins leave out brackets without two children. The lowest pool and match
            // number come first, and the id returned is that of the left child, the aka side.
            const auto next = query_one(
                "SELECT m.lft_uuid FROM kumite_brackets m JOIN kumite_tournaments t ON t.id ="
                " m.kumite_tournament_id JOIN kumite_brackets a ON a.id = m.lft_uuid JOIN kumite_brackets o"
                " ON o.id = m.rgt_uuid WHERE t.event_class_id = 10 AND m.athlete_id IS NULL AND a.athlete_id"
                " IS NOT NULL AND o.athlete_id IS NOT NULL ORDER BY t.pool, m.match_num LIMIT 1");
            if (next.empty()) return;
            auto answer = call("update_status", {{"bracketId", next}, {"status", "winner"}});
            // Stops the loop on a refused command; otherwise the same match would stay undecided
            // and be picked again without end.
            ASSERT_TRUE(answer.ok) << answer.json;
        }
    }
    void recheck() {
        auto answer = call("recheck_medals", {{"eventClassId", 10}});
        ASSERT_TRUE(answer.ok) << answer.json;
    }
};

TEST_F(MedalScenario, recheck_answers_the_list_that_get_medals_gives_gold_first) {
    set_class({});
    add_pools({8});
    play_all();
    // With the stored medals removed, the list below can only come from the recheck working them
    // out from the brackets again.
    exec("DELETE FROM medal_awardees");
    // Throws away the events sent while playing, so that the next drain holds just what the
    // recheck sends.
    drain();
    recheck();
    const auto sent = drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "change-medal-awardees");
    const auto change = Json::parse(sent[0].data);
    // The event must carry the same medals in the same order as the command, so that a listener
    // may use either.
    const auto list = ok("get_medals", {{"eventClassId", 10}});
    EXPECT_EQ(change.at("medals"), list);
    ASSERT_EQ(list.size(), 4u);
    // A single bracket of eight gives one gold, one silver and two bronzes. The list is not sorted
    // here, since its order is part of what is tested.
    std::vector<int> types;
    for (const auto& m : list) types.push_back(m.at("type_").get<int>());
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(list.at(0).at("awardee_id"), 1);
    EXPECT_TRUE(list.at(0).at("team").is_null());
    // A class that exists but has no medals answers with an empty list, while the unknown class 99
    // is an error for both commands.
    EXPECT_EQ(ok("get_medals", {{"eventClassId", 20}}), Json::array());
    fails_with("get_medals", {{"eventClassId", 99}}, "Record not found");
    fails_with("recheck_medals", {{"eventClassId", 99}}, "Record not found");
}

// A team kata pool of four contingent teams, every match won by its aka side: team 101 beats 102,
// 103 beats 104, 101 wins the final.
class TeamKata : public test::CommandFixture {
  protected:
    // The base SetUp comes first, as the database used below belongs to the fixture. Class 20 is
    // turned into a group class, with two members in team 101, one in 102 and none added for 103
    // and 104.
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
            // The entrants go in by team number, which pairs 101 with 102 and 103 with 104.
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
            // Each pass copies the left child's team and name into brackets that have no team yet.
            // Two passes are enough for four entrants: 101 and 103 take the semifinals, and 101
            // takes the final by the second pass at the latest.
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
    // Sorted by type and then team, so the order of the two bronzes does not matter to the test.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, std::string>>{
                       {1, 101, "group"}, {2, 103, "group"}, {3, 102, "group"}, {3, 104, "group"}}));
    ASSERT_FALSE(list.empty());
    // Read from the unsorted answer, so this also relies on the gold coming first.
    const auto& gold = list.at(0).at("team");
    EXPECT_EQ(gold.at("id"), 101);
    // Exactly two: M3 belongs to team 102 and must not appear here. The size is asserted before
    // the members are read by index.
    ASSERT_EQ(gold.at("members").size(), 2u);
    EXPECT_EQ(gold.at("members").at(0).at("athlete_name"), "M1");
    EXPECT_EQ(gold.at("members").at(1).at("athlete_name"), "M2");
}

// Team kata is read by its contingent teams in a redraw too: the bronze final seats the losing teams,
// the left semifinal's loser aka.
TEST_F(TeamKata, a_bronze_final_redraw_seats_the_teams_that_lost_the_semifinals) {
    exec("UPDATE event_classes SET referchange_mode = 'single' WHERE id = 20");
    ASSERT_TRUE(call("redraw_sub_pools", {{"eventClassId", 20}, {"pool", 1002}}).ok);
    // Joining both children means that only a match with two seated sides gives a row, written as
    // aka then the other side. Team 102 lost to 101 on the left and 104 lost to 103 on the right,
    // hence the single row 102,104.
    EXPECT_EQ(values("SELECT a.contingent_team_id || ',' || o.contingent_team_id FROM kata_brackets m JOIN"
                     " kata_tournaments t ON t.id = m.kata_tournament_id JOIN kata_brackets a ON a.id ="
                     " m.lft_uuid JOIN kata_brackets o ON o.id = m.rgt_uuid WHERE t.pool = 1002"),
              (std::vector<std::string>{"102,104"}));
}

}  // namespace
}  // namespace quorvanel::app::medals_test
