// The kata medal standings of a decided pool: the winner, the final's loser and the two semifinal
// losers by half; in a team pool the participant is the contingent team.
#include "models/medals/kata_standings.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kumite_scenario.hpp"

namespace quorvanel::test::kata_standings_test {
namespace {

// Draws a pool whose entrants are contingent teams; each number in holders is a team id, and their
// order is the order of the entrants.
void draw_kata_teams(models::Connection& db, const models::Tournament& pool,
                     const std::vector<int>& holders) {
    std::vector<models::KataBracket> entrants(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        // The team rows are stored before the tree that names them. OR IGNORE lets a team that
        // already exists stand, so the same holders can be drawn more than once.
        exec_or_fail(db,
                     "INSERT OR IGNORE INTO contingent_teams (id, contingent_id, name, contingent_name,"
                     " event_class_id) VALUES (" +
                         std::to_string(holders[i]) + ", 1, 'T', 'C', 10)");
        entrants[i].type_ = "team";
        entrants[i].contingent_team_id = holders[i];
    }
    auto stored = models::create_kata_pool_tree(db, models::KataTournament{pool}, entrants);
    ASSERT_TRUE(stored) << stored.error().text();
}

// A copy of the athletes' kata tree with only its name, participant column and draw function
// replaced; whatever else the tree holds is shared by both runs.
const BracketTree KATA_TEAM_BRACKETS = [] {
    BracketTree tree = KATA_BRACKETS;
    tree.name = "kata teams";
    tree.participant = "contingent_team_id";
    tree.draw = draw_kata_teams;
    return tree;
}();

class KataStandings : public KumiteScenario, public ::testing::WithParamInterface<const BracketTree*> {
  protected:
    // The tree is set in the constructor, which GoogleTest runs before SetUp, so the whole
    // scenario works on the chosen tree.
    KataStandings() { tree_ = GetParam(); }
};

// The winner, 1, carries no side. The others carry their half: 2 lost the left semifinal, 4 the
// right one, and 3 came to the final from the right.
TEST_P(KataStandings, a_decided_pool_of_four_ranks_one_two_and_three_by_half) {
    set_class({});
    add_pools({4});
    play(0);
    auto standings = with_db(
        [](models::Connection& db) { return models::kata_brackets::kata_medal_standings(db, "c10p0"); });
    ASSERT_TRUE(standings) << standings.error().text();
    struct Rank {
        std::int32_t who, medal;
        std::optional<std::string> side;
        bool operator==(const Rank&) const = default;
    };
    std::vector<Rank> got;
    // A standing without a participant becomes 0, which matches none of the expected 1 to 4 and so
    // fails the comparison.
    for (const auto& s : *standings) got.push_back({s.participant_id.value_or(0), s.medal, s.side});
    // Sorted by participant, so the test does not depend on the order in which the standings are
    // returned.
    std::sort(got.begin(), got.end(), [](const Rank& a, const Rank& b) { return a.who < b.who; });
    // 1 beat 2 and 3 beat 4 in the semifinals; 1 beat 3 in the final.
    EXPECT_EQ(got, (std::vector<Rank>{{1, 1, std::nullopt}, {2, 3, "lft"}, {3, 2, "rgt"}, {4, 3, "rgt"}}));
}

INSTANTIATE_TEST_SUITE_P(Pools, KataStandings, ::testing::Values(&KATA_BRACKETS, &KATA_TEAM_BRACKETS),
                         [](const auto& info) {
                             // The names become part of the test names, where GoogleTest allows no
                             // spaces, so "kata teams" cannot be used as it is.
                             return info.param->name == "kata" ? std::string("athletes")
                                                               : std::string("teams");
                         });

}  // namespace
}  // namespace quorvanel::test::kata_standings_test
