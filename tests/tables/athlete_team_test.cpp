// The statements of the members of contingent teams.
#include "models/tables/athlete_team.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models::athlete_team_test {
namespace {

// Checks the athlete_team statements twice over: first their text and bound values, through
// expect_texts, then what they do when run on a migrated database. Each test opens its own
// database, and the two that run statements call seed_members before anything else. AIKO, BEN and
// CHIE are both the rows written and the results expected, so a change to one of their fields
// moves both sides of a comparison.
const AthleteTeam AIKO{1, 100, "Aiko", "Ai", "Dojo", true, 7};
const AthleteTeam BEN{2, 200, "Ben", "B", "Dojo", false, 7};
const AthleteTeam CHIE{3, 300, "Chie", "C", "Kan", true, 8};

// The order follows the foreign keys: a team needs its class and a member needs its team. Team 9
// gets no member, which gives the lookups a stored team with nothing to find.
void seed_members(Connection& db) {
    test::seed_event_classes(db);
    test::exec_or_fail(
        db,
        "INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id) VALUES "
        "(7, 70, 'Team A', 'North', 10), (8, 80, 'Team B', 'South', 10), (9, 90, 'Team C', 'East', 10);");
    for (const auto& m : {AIKO, BEN, CHIE}) ASSERT_TRUE(run(db, athlete_team::write_insert_athlete_team(m)));
}

// The lookup by id binds its limit of 1 after the id, while the team lookups have no limit. The IN
// list gets one placeholder per id, so {7, 8} gives (?, ?); an empty list becomes 1=0 with no
// values, a condition that matches no row.
TEST(AthleteTeam, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    const std::vector<std::int32_t> teams{7, 8};
    test::expect_texts(
        db, {
                {"write_select_athlete_team_by_id",
                 athlete_team::write_select_athlete_team_by_id(1).sql,
                 "SELECT athlete_team.* FROM athlete_team WHERE (athlete_team.id = ?) LIMIT ?",
                 {int32_value(1), int64_value(1)}},
                {"write_select_athlete_team_by_team",
                 athlete_team::write_select_athlete_team_by_team(7).sql,
                 "SELECT athlete_team.* FROM athlete_team WHERE (athlete_team.team_id = ?)",
                 {int32_value(7)}},
                {"write_select_athlete_team_by_team_ids",
                 athlete_team::write_select_athlete_team_by_team_ids(teams).sql,
                 "SELECT athlete_team.* FROM athlete_team WHERE (athlete_team.team_id IN (?, ?))",
                 {int32_value(7), int32_value(8)}},
                {"write_select_athlete_team_by_team_ids, none",
                 athlete_team::write_select_athlete_team_by_team_ids({}).sql,
                 "SELECT athlete_team.* FROM athlete_team WHERE (1=0)",
                 {}},
                {"write_insert_athlete_team",
                 athlete_team::write_insert_athlete_team(AIKO).sql,
                 "INSERT INTO athlete_team (id, athlete_id, athlete_name, athlete_nickname, athlete_school, "
                 "performs, "
                 "team_id) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING athlete_team.*",
                 {int32_value(1), int64_value(100), text_value("Aiko"), text_value("Ai"), text_value("Dojo"),
                  bool_value(true), int32_value(7)}},
                {"write_update_athlete_team_performs",
                 athlete_team::write_update_athlete_team_performs(false, 1).sql,
                 "UPDATE athlete_team SET performs = ? WHERE (athlete_team.id = ?)",
                 {bool_value(false), int32_value(1)}},
            });
}

TEST(AthleteTeam, members_are_found_by_id_and_by_team) {
    auto db = test::migrated_db();
    seed_members(db);
    EXPECT_EQ(test::value_or_fail(run(db, athlete_team::write_select_athlete_team_by_id(2))), BEN);
    // Ids 1 to 3 are stored. A lookup of one row reports a missing one as an error, unlike the
    // list lookups below, which succeed with an empty list.
    EXPECT_TRUE(run(db, athlete_team::write_select_athlete_team_by_id(4)).error().is_not_found());
    EXPECT_EQ(test::value_or_fail(run(db, athlete_team::write_select_athlete_team_by_team(7))).size(), 2u);
    const std::vector<std::int32_t> teams{8, 9};
    EXPECT_EQ(test::value_or_fail(run(db, athlete_team::write_select_athlete_team_by_team_ids(teams))),
              std::vector<AthleteTeam>{CHIE});
    EXPECT_TRUE(
        test::value_or_fail(run(db, athlete_team::write_select_athlete_team_by_team_ids({}))).empty());
    // Id 5 is free, so the primary key cannot be what refuses this copy; the unknown team 99 is.
    AthleteTeam orphan = AIKO;
    orphan.id = 5;
    orphan.team_id = 99;
    EXPECT_EQ(run(db, athlete_team::write_insert_athlete_team(orphan)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
}

TEST(AthleteTeam, performs_is_set_on_one_member) {
    auto db = test::migrated_db();
    seed_members(db);
    // The update returns the number of rows it changed. Aiko goes from true to false and Ben from
    // false to true, so both calls flip a stored value, and Chie's untouched 1 ends the column.
    EXPECT_EQ(test::value_or_fail(run(db, athlete_team::write_update_athlete_team_performs(false, 1))), 1);
    EXPECT_EQ(test::value_or_fail(run(db, athlete_team::write_update_athlete_team_performs(true, 2))), 1);
    EXPECT_EQ(test::column(db, "SELECT performs FROM athlete_team ORDER BY id"),
              (std::vector<std::string>{"0", "1", "1"}));
    // An id without a row is no error for an update: it succeeds with a count of 0.
    EXPECT_EQ(test::value_or_fail(run(db, athlete_team::write_update_athlete_team_performs(true, 42))), 0);
}

}  // namespace
}  // namespace quorvanel::models::athlete_team_test
