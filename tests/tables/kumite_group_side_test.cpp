// The statements of the sides of team-kumite bouts (fixture: seed_team_kumite).
#include "models/tables/kumite_group_side.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models::kumite_group_side_test {
namespace {

// Checks the statements for a side first as text with bound values, then against a seeded
// database. Optional fields behave differently in the two kinds of write: an insert leaves an
// absent field out of its column list, while an update with no value binds NULL and so clears the
// column. The second test builds one row, n, and changes it step by step, so its later
// expectations depend on the earlier updates.
TEST(KumiteGroupSide, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // The last two fields stay empty even here, so neither insert text names their columns: full
    // writes six columns, id to score, and bare just the two required ones.
    const KumiteGroupSide full{"s", 3, "winner", "chui1", "c2", 4, std::nullopt, std::nullopt};
    const KumiteGroupSide bare{
        "s", 3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    test::expect_texts(
        db,
        {
            {"write_select_kumite_group_sides_by_id",
             kumite_group_side::write_select_kumite_group_sides_by_id("s").sql,
             "SELECT kumite_group_sides.* FROM kumite_group_sides WHERE (kumite_group_sides.id = ?) LIMIT ?",
             {text_value("s"), int64_value(1)}},
            {"write_insert_kumite_group_sides",
             kumite_group_side::write_insert_kumite_group_sides(full).sql,
             "INSERT INTO kumite_group_sides (id, athlete_team_id, status, c1, c2, score) VALUES (?, ?, ?, "
             "?, ?, ?) "
             "RETURNING kumite_group_sides.*",
             {text_value("s"), int32_value(3), text_value("winner"), text_value("chui1"), text_value("c2"),
              int32_value(4)}},
            {"write_insert_kumite_group_sides, required only",
             kumite_group_side::write_insert_kumite_group_sides(bare).sql,
             "INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES (?, ?) RETURNING "
             "kumite_group_sides.*",
             {text_value("s"), int32_value(3)}},
            {"write_update_kumite_group_side_status",
             kumite_group_side::write_update_kumite_group_side_status("winner", "s").sql,
             "UPDATE kumite_group_sides SET status = ? WHERE (kumite_group_sides.id = ?)",
             {text_value("winner"), text_value("s")}},
            {"write_update_kumite_group_side_status_returning",
             kumite_group_side::write_update_kumite_group_side_status_returning(std::nullopt, "s").sql,
             "UPDATE kumite_group_sides SET status = ? WHERE (kumite_group_sides.id = ?) RETURNING "
             "kumite_group_sides.*",
             {null_value(), text_value("s")}},
            {"write_update_kumite_group_sides_score",
             kumite_group_side::write_update_kumite_group_sides_score(3, "s").sql,
             "UPDATE kumite_group_sides SET score = ? WHERE (kumite_group_sides.id = ?)",
             {int32_value(3), text_value("s")}},
            {"write_update_kumite_group_sides_c1",
             kumite_group_side::write_update_kumite_group_sides_c1(std::nullopt, "s").sql,
             "UPDATE kumite_group_sides SET c1 = ? WHERE (kumite_group_sides.id = ?)",
             {null_value(), text_value("s")}},
        });
}

TEST(KumiteGroupSide, sides_are_stored_found_and_updated) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    const KumiteGroupSide bare{
        "n", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_side::write_insert_kumite_group_sides(bare))), bare);
    // The same row again reuses id n, which the table rejects as a duplicate; the first row stays
    // as it was for the updates below.
    EXPECT_EQ(run(db, kumite_group_side::write_insert_kumite_group_sides(bare)).error().database_kind,
              DbError::DatabaseKind::UniqueViolation);
    // This side comes from seed_team_kumite, so the 2 must change along with the fixture.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_side::write_select_kumite_group_sides_by_id("b1l"))).score,
        2);
    EXPECT_TRUE(
        run(db, kumite_group_side::write_select_kumite_group_sides_by_id("x")).error().is_not_found());

    // A plain update yields the number of rows it changed, here 1 for the row n, and not the row
    // itself.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_side::write_update_kumite_group_side_status("winner", "n"))),
        1);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_side::write_update_kumite_group_sides_score(5, "n"))),
              1);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_side::write_update_kumite_group_sides_c1("chui2", "n"))), 1);
    // The returned row shows the sum of the updates: c1 chui2 and score 5 from the two before, and
    // a status that was winner and is now empty again, because nullopt overwrites it.
    auto side = test::value_or_fail(
        run(db, kumite_group_side::write_update_kumite_group_side_status_returning(std::nullopt, "n")));
    EXPECT_EQ(side,
              (KumiteGroupSide{"n", 2, std::nullopt, "chui2", std::nullopt, 5, std::nullopt, std::nullopt}));
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_side::write_update_kumite_group_sides_c1(std::nullopt, "n"))),
              1);
    // Reads the column with plain SQL, past the model's own mapping; a stored null shows as the
    // text NULL.
    EXPECT_EQ(test::column(db, "SELECT c1 FROM kumite_group_sides WHERE id = 'n'"),
              std::vector<std::string>{"NULL"});
    // An update that matches no row has nothing to return, and the RETURNING form reports that as
    // not found.
    EXPECT_TRUE(run(db, kumite_group_side::write_update_kumite_group_side_status_returning(std::nullopt, ""))
                    .error()
                    .is_not_found());
}

}  // namespace
}  // namespace quorvanel::models::kumite_group_side_test
