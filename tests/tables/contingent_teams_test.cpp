// The statements of the contingent teams, and storing a list of them all or nothing.
#include "models/tables/contingent_teams.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models::contingent_teams_test {
namespace {

// Checks the contingent_teams statements by text and values, then by storing and reading teams,
// and last by making a list fail halfway through insert_all. The three teams are shared by the
// tests as input and as expected rows. NORTH and SOUTH belong to class 10 and CUP to class 30, so
// seed_event_classes has to run before any of them is stored.
const ContingentTeam NORTH{7, 70, "Team A", "North", 10};
const ContingentTeam SOUTH{8, 80, "Team B", "South", 10};
const ContingentTeam CUP{9, 90, "Team C", "West", 30};

// The value kinds differ by column: team and contingent ids are bound as int32, the class id and
// the limit as int64. A wrong kind fails here even when the number is right.
TEST(ContingentTeams, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    test::expect_texts(
        db,
        {
            {"write_select_contingent_teams_by_id",
             contingent_teams::write_select_contingent_teams_by_id(7).sql,
             "SELECT contingent_teams.* FROM contingent_teams WHERE (contingent_teams.id = ?) LIMIT ?",
             {int32_value(7), int64_value(1)}},
            {"write_select_contingent_teams_by_event_class",
             contingent_teams::write_select_contingent_teams_by_event_class(10).sql,
             "SELECT contingent_teams.* FROM contingent_teams WHERE (contingent_teams.event_class_id = ?)",
             {int64_value(10)}},
            {"write_insert_contingent_teams",
             contingent_teams::write_insert_contingent_teams(NORTH).sql,
             "INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id) VALUES "
             "(?, ?, ?, "
             "?, ?) RETURNING contingent_teams.*",
             {int32_value(7), int32_value(70), text_value("Team A"), text_value("North"), int64_value(10)}},
        });
}

TEST(ContingentTeams, teams_are_stored_and_found_by_id_and_class) {
    auto db = test::migrated_db();
    test::seed_event_classes(db);
    // insert_all returns the stored rows in the order of the list, which is why the result can be
    // compared with the input directly. CUP's class 30 keeps it out of the lookup by class 10
    // below, leaving two teams.
    const std::vector<ContingentTeam> teams{NORTH, SOUTH, CUP};
    EXPECT_EQ(test::value_or_fail(insert_all(db, std::span<const ContingentTeam>(teams),
                                             contingent_teams::write_insert_contingent_teams)),
              teams);
    EXPECT_EQ(test::value_or_fail(run(db, contingent_teams::write_select_contingent_teams_by_id(8))), SOUTH);
    EXPECT_TRUE(run(db, contingent_teams::write_select_contingent_teams_by_id(99)).error().is_not_found());
    EXPECT_EQ(test::value_or_fail(run(db, contingent_teams::write_select_contingent_teams_by_event_class(10)))
                  .size(),
              2u);
    // Id 11 is unused, so the refusal comes from class 99, which is not stored.
    ContingentTeam orphan{11, 1, "X", "Y", 99};
    EXPECT_EQ(run(db, contingent_teams::write_insert_contingent_teams(orphan)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
}

TEST(ContingentTeams,
     a_failing_team_in_a_list_leaves_the_database_as_it_was_and_the_list_can_be_stored_again) {
    auto db = test::migrated_db();
    test::seed_event_classes(db);
    // One team is stored beforehand so that the snapshot is not empty: undoing too much would lose
    // row 9, undoing too little would leave row 7.
    ASSERT_TRUE(run(db, contingent_teams::write_insert_contingent_teams(CUP)));
    const auto before = test::rows(db, "SELECT * FROM contingent_teams ORDER BY id");
    // The trigger refuses id 8 alone, so NORTH goes in before SOUTH fails. ABORT takes back just
    // the failing statement in SQLite, which leaves the removal of NORTH to insert_all.
    test::exec_or_fail(db,
                       "CREATE TEMP TRIGGER refuse_south BEFORE INSERT ON contingent_teams WHEN NEW.id = 8 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::vector<ContingentTeam> teams{NORTH, SOUTH};
    auto failed = insert_all(db, std::span<const ContingentTeam>(teams),
                             contingent_teams::write_insert_contingent_teams);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "refused");
    EXPECT_EQ(test::rows(db, "SELECT * FROM contingent_teams ORDER BY id"), before);

    // Inside an open guard the list is a nested part: its failure undoes only itself.
    test::exec_or_fail(db, "DROP TRIGGER refuse_south;");
    {
        // Ids 7 and 8 can be inserted now because the failed attempt left neither behind.
        auto outer = test::value_or_fail(Savepoint::open(db));
        EXPECT_EQ(test::value_or_fail(insert_all(db, std::span<const ContingentTeam>(teams),
                                                 contingent_teams::write_insert_contingent_teams))
                      .size(),
                  2u);
        // The outer guard is released after the nested list has finished, and the ids are read
        // once the guard is out of scope, so the check covers what outlives both.
        ASSERT_TRUE(outer.release());
    }
    EXPECT_EQ(test::column(db, "SELECT id FROM contingent_teams ORDER BY id"),
              (std::vector<std::string>{"7", "8", "9"}));
    // An empty list is a success with no rows, not an error.
    EXPECT_TRUE(test::value_or_fail(insert_all(db, std::span<const ContingentTeam>(),
                                               contingent_teams::write_insert_contingent_teams))
                    .empty());
}

}  // namespace
}  // namespace quorvanel::models::contingent_teams_test
