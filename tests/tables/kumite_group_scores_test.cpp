// The statements of the points of team-kumite bout sides (fixture: seed_team_kumite).
#include "models/tables/kumite_group_scores.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models::kumite_group_scores_test {
namespace {

// Covers the select, insert and delete of points twice: once as exact SQL with bound values, once
// by running them on a migrated database. Both tests use POINT, whose side b2l has to be among the
// sides seed_team_kumite stores, because the table refuses a point without its side. The second
// test is one sequence, in which later steps rely on the row that earlier ones left or removed.
const KumiteGroupScore POINT{"p9", "b2l", 44, "ippon", DateTime{2025, 6, 1, 9, 5, 0, 123'456'000}};

TEST(KumiteGroupScores, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // The 123'456'000 nanoseconds of POINT are expected as the text .123456, so the time is bound
    // with six decimals.
    test::expect_texts(db, {
                               {"write_select_kumite_group_scores_by_id",
                                kumite_group_scores::write_select_kumite_group_scores_by_id("p").sql,
                                "SELECT kumite_group_scores.* FROM kumite_group_scores WHERE "
                                "(kumite_group_scores.id = ?) LIMIT ?",
                                {text_value("p"), int64_value(1)}},
                               {"write_insert_kumite_group_scores",
                                kumite_group_scores::write_insert_kumite_group_scores(POINT).sql,
                                "INSERT INTO kumite_group_scores (id, kumite_group_side_id, time, score, "
                                "created_at) VALUES (?, ?, ?, ?, ?) "
                                "RETURNING kumite_group_scores.*",
                                {text_value("p9"), text_value("b2l"), int32_value(44), text_value("ippon"),
                                 test::datetime_text("2025-06-01 09:05:00.123456")}},
                               {"write_delete_kumite_group_scores_by_id",
                                kumite_group_scores::write_delete_kumite_group_scores_by_id("p").sql,
                                "DELETE FROM kumite_group_scores WHERE (kumite_group_scores.id = ?)",
                                {text_value("p")}},
                           });
}

TEST(KumiteGroupScores, points_are_stored_found_and_removed) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_scores::write_insert_kumite_group_scores(POINT))),
              POINT);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_scores::write_select_kumite_group_scores_by_id("p9"))),
              POINT);
    // Only the id and the side differ from POINT. The fresh id p10 keeps the stored p9 from
    // causing a duplicate key, so the refusal comes from the missing side alone.
    KumiteGroupScore orphan = POINT;
    orphan.id = "p10";
    orphan.kumite_group_side_id = "none";
    EXPECT_EQ(run(db, kumite_group_scores::write_insert_kumite_group_scores(orphan)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_scores::write_delete_kumite_group_scores_by_id("p9"))),
              1);
    // Deleting an id that is already gone is no error: it succeeds with a count of 0. A select of
    // the same id does fail, with not found.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_scores::write_delete_kumite_group_scores_by_id("p9"))),
              0);
    EXPECT_TRUE(
        run(db, kumite_group_scores::write_select_kumite_group_scores_by_id("p9")).error().is_not_found());
}

}  // namespace
}  // namespace quorvanel::models::kumite_group_scores_test
