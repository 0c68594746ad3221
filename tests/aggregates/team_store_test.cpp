// Contingent teams and their members on a migrated database: membership by team_id, the performs flag,
// and lists stored all or nothing.
#include <gtest/gtest.h>

#include "models/aggregates/team_store.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/contingent_teams.hpp"
#include "tests/draw_fixtures.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::team_store_test {
namespace {

// Gives each test a fresh migrated database that already holds an event with its classes, then
// calls the store functions on it directly, without the command layer. Results carry either a
// value or an error, so a test checks success before it reads the value, or looks at the kind of
// error.
class Teams : public ::testing::Test {
  protected:
    void SetUp() override { test::insert_event_with_classes(db); }
    Connection db = test::migrated_db();
};

TEST_F(Teams, a_team_comes_with_exactly_the_members_that_name_it) {
    const auto rows = team_rows(std::vector{test::team(1, 20, 2), test::team(2, 20, 0)});
    ASSERT_TRUE(store_team_rows(db, rows));
    auto first = find_contingent_team_with_members(db, 1);
    ASSERT_TRUE(first) << first.error().message;
    // Team 2 was stored without members, so the whole member list belongs to team 1 and must come
    // back complete and in order.
    EXPECT_EQ(first->members, rows.members);
    auto empty = find_contingent_team_with_members(db, 2);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->members.empty());
    // A team without members is a success with an empty list; only a missing team is an error.
    EXPECT_TRUE(find_contingent_team_with_members(db, 3).error().is_not_found());
}

TEST_F(Teams, performs_changes_by_id) {
    ASSERT_TRUE(store_team_rows(db, team_rows(std::vector{test::team(1, 20, 2)})));
    auto member = find_athlete_team(db, 12);
    ASSERT_TRUE(member);
    EXPECT_FALSE(member->performs);
    EXPECT_TRUE(set_athlete_team_performs(db, *member, true));
    EXPECT_TRUE(find_athlete_team(db, 12)->performs);
    test::exec_or_fail(db, "DELETE FROM athlete_team WHERE id = 12");
    EXPECT_TRUE(find_athlete_team(db, 12).error().is_not_found());
}

TEST_F(Teams, a_list_with_a_stored_id_keeps_none_of_its_rows) {
    ASSERT_TRUE(store_team_rows(db, team_rows(std::vector{test::team(2, 20, 1)})));
    // The clash on 2 stands between two free ids, so the list must lose both team 1, placed before
    // it, and team 3, placed after it.
    const std::vector teams = {test::team(1, 20).team, test::team(2, 20).team, test::team(3, 20).team};
    auto failed = insert_contingent_team(db, teams);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().database_kind, DbError::DatabaseKind::UniqueViolation);
    EXPECT_EQ(test::column(db, "SELECT id FROM contingent_teams"), std::vector<std::string>{"2"});
}

}  // namespace
}  // namespace quorvanel::models::team_store_test
