// The statements of the jury scores of kata side nodes.
#include "models/tables/kata_bracket_scores.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string_view>

#include "tests/statement_support.hpp"

namespace quorvanel::models::kata_bracket_scores_test {
namespace {

// Checks the statements on the jury scores of kata sides: their texts, the order scores are read
// in, the upsert that lets a jury member score again, and the storing of a whole list. seed_sides
// gives the later tests two sides in pool 'p', with A scored by juries 3 and 1 and B by jury 1.
// Those three rows are the base of the counts and clashes below, so adding a seeded score changes
// several expectations. A side and a jury number together identify a score, which both the upsert
// and the unique violations rely on.
void seed_sides(Connection& db) {
    test::seed_event_classes(db);
    test::exec_or_fail(
        db,
        "INSERT INTO kata_tournaments (id, event_class_id, pool, checksum) VALUES ('p', 10, 0, 'a');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES ('A', 'p', 'athlete'), "
        "('B', 'p', 'athlete');"
        "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, atlh, locked) VALUES "
        "('s3', 3, 'A', 8.0, 7.5, 0), ('s1', 1, 'A', 8.5, NULL, 1), ('s9', 1, 'B', 7.0, NULL, 0);");
}

// The points are floats in the struct but bound as doubles; 8.5, 7.0 and 8.25 are exact in binary,
// so the comparison holds without a tolerance. A value such as 8.1 would differ after the
// widening.
TEST(KataBracketScores, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    const KataBracketScore all{"s", 2, "A", 8.5f, 7.0f, false};
    // Empty points are left out of the insert altogether, columns included, so this score binds
    // four values where the full one binds six.
    const KataBracketScore no_points{"s", 2, "A", std::nullopt, std::nullopt, true};
    test::expect_texts(
        db, {
                {"write_select_kata_bracket_scores_by_bracket",
                 kata_bracket_scores::write_select_kata_bracket_scores_by_bracket("A").sql,
                 "SELECT kata_bracket_scores.* FROM kata_bracket_scores WHERE "
                 "(kata_bracket_scores.kata_bracket_id = ?) "
                 "ORDER BY kata_bracket_scores.jury ASC",
                 {text_value("A")}},
                {"write_select_kata_bracket_scores_by_id",
                 kata_bracket_scores::write_select_kata_bracket_scores_by_id("s").sql,
                 "SELECT kata_bracket_scores.* FROM kata_bracket_scores WHERE (kata_bracket_scores.id = ?) "
                 "LIMIT ?",
                 {text_value("s"), int64_value(1)}},
                {"write_insert_kata_bracket_scores",
                 kata_bracket_scores::write_insert_kata_bracket_scores(all).sql,
                 "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, atlh, locked) VALUES (?, "
                 "?, ?, ?, ?, "
                 "?) RETURNING kata_bracket_scores.*",
                 {text_value("s"), int32_value(2), text_value("A"), real_value(8.5), real_value(7.0),
                  bool_value(false)}},
                {"write_insert_kata_bracket_scores without points",
                 kata_bracket_scores::write_insert_kata_bracket_scores(no_points).sql,
                 "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, locked) VALUES (?, ?, ?, ?) "
                 "RETURNING "
                 "kata_bracket_scores.*",
                 {text_value("s"), int32_value(2), text_value("A"), bool_value(true)}},
                {"write_upsert_kata_bracket_scores",
                 kata_bracket_scores::write_upsert_kata_bracket_scores("s", 2, "A", 8.25f).sql,
                 "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, locked) VALUES (?, ?, ?, "
                 "?, ?) ON "
                 "CONFLICT (kata_bracket_id, jury) DO UPDATE SET tech = ?, locked = ? RETURNING "
                 "kata_bracket_scores.*",
                 {text_value("s"), int32_value(2), text_value("A"), real_value(8.25), bool_value(true),
                  real_value(8.25), bool_value(true)}},
                {"write_update_kata_bracket_scores_locked",
                 kata_bracket_scores::write_update_kata_bracket_scores_locked(false, "s").sql,
                 "UPDATE kata_bracket_scores SET locked = ? WHERE (kata_bracket_scores.id = ?)",
                 {bool_value(false), text_value("s")}},
                {"write_delete_kata_bracket_score_by_bracket_and_jury",
                 kata_bracket_scores::write_delete_kata_bracket_score_by_bracket_and_jury("A", 2).sql,
                 "DELETE FROM kata_bracket_scores WHERE ((kata_bracket_scores.kata_bracket_id = ?) AND "
                 "(kata_bracket_scores.jury = ?)) RETURNING kata_bracket_scores.*",
                 {text_value("A"), int32_value(2)}},
            });
}

TEST(KataBracketScores, scores_of_a_side_come_by_jury_number) {
    auto db = test::migrated_db();
    seed_sides(db);
    // Jury 3 was inserted before jury 1, so getting s1 first proves the sort by jury. The score s9
    // has jury 1 as well but belongs to B and must not appear. A NULL in atlh reads back as an
    // empty optional, not as zero.
    auto scores =
        test::value_or_fail(run(db, kata_bracket_scores::write_select_kata_bracket_scores_by_bracket("A")));
    EXPECT_EQ(scores, (std::vector<KataBracketScore>{{"s1", 1, "A", 8.5f, std::nullopt, true},
                                                     {"s3", 3, "A", 8.0f, 7.5f, false}}));
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_bracket_scores::write_select_kata_bracket_scores_by_id("s9"))).tech,
        7.0f);
    EXPECT_TRUE(
        run(db, kata_bracket_scores::write_select_kata_bracket_scores_by_id("x")).error().is_not_found());
}

TEST(KataBracketScores, a_second_score_of_a_jury_member_replaces_the_first_and_keeps_its_row) {
    auto db = test::migrated_db();
    seed_sides(db);
    // B has no score from jury 2, so this call inserts: the row takes the id n1, is locked at once
    // and has no atlh, which the upsert does not write.
    auto first = test::value_or_fail(
        run(db, kata_bracket_scores::write_upsert_kata_bracket_scores("n1", 2, "B", 6.5f)));
    EXPECT_EQ(first, (KataBracketScore{"n1", 2, "B", 6.5f, std::nullopt, true}));
    // Jury 3 already scored A with a stored atlh: its row keeps id and atlh.
    auto second = test::value_or_fail(
        run(db, kata_bracket_scores::write_upsert_kata_bracket_scores("n2", 3, "A", 9.0f)));
    EXPECT_EQ(second, (KataBracketScore{"s3", 3, "A", 9.0f, 7.5f, true}));
    // Three seeded scores and n1 make four; the second upsert added none.
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kata_bracket_scores"), std::vector<std::string>{"4"});
    // ON CONFLICT covers the unique key on side and jury, not the foreign key, so a score for an
    // unknown side is still refused.
    EXPECT_EQ(run(db, kata_bracket_scores::write_upsert_kata_bracket_scores("n3", 1, "none", 9.0f))
                  .error()
                  .database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
    // Every score of a kata is this one statement: it is prepared once and kept for the next.
    int kept = 0;
    // sqlite3_next_stmt walks the statements still prepared on this connection, starting from
    // nullptr and ending at null. The prefix has backticks around the table name, so the plain
    // text of the seeding insert cannot match. Three upserts ran above, the last of them refused,
    // and one statement is expected to remain.
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db.handle(), nullptr); stmt; stmt = sqlite3_next_stmt(db.handle(), stmt))
        kept += std::string_view(sqlite3_sql(stmt)).starts_with("INSERT INTO `kata_bracket_scores`");
    EXPECT_EQ(kept, 1);
}

TEST(KataBracketScores, insert_lock_and_delete_change_one_score) {
    auto db = test::migrated_db();
    seed_sides(db);
    // Jury 4 has not scored A yet, so the first insert succeeds with both points empty. Repeating
    // it clashes, because the plain insert has no conflict clause to turn it into an update.
    const KataBracketScore downloaded{"d1", 4, "A", std::nullopt, std::nullopt, false};
    EXPECT_EQ(test::value_or_fail(run(db, kata_bracket_scores::write_insert_kata_bracket_scores(downloaded))),
              downloaded);
    EXPECT_EQ(
        run(db, kata_bracket_scores::write_insert_kata_bracket_scores(downloaded)).error().database_kind,
        DbError::DatabaseKind::UniqueViolation);
    // As an update it returns a count of rows, so the stored flag is read separately afterwards.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kata_bracket_scores::write_update_kata_bracket_scores_locked(true, "d1"))),
              1);
    EXPECT_EQ(test::column(db, "SELECT locked FROM kata_bracket_scores WHERE id = 'd1'"),
              std::vector<std::string>{"1"});
    // The delete returns the row it removed, which identifies the score by its id although it was
    // addressed by side and jury.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kata_bracket_scores::write_delete_kata_bracket_score_by_bracket_and_jury("A", 3)))
                  .id,
              "s3");
    // Deleting again finds no row to return, and this is reported as not found, where an update
    // would give a count of 0.
    EXPECT_TRUE(run(db, kata_bracket_scores::write_delete_kata_bracket_score_by_bracket_and_jury("A", 3))
                    .error()
                    .is_not_found());
    // Deleting the side node takes its scores with it.
    test::exec_or_fail(db, "DELETE FROM kata_brackets WHERE id = 'A';");
    // Before the delete A still had s1 and d1; both go with it, and B's s9 stays.
    EXPECT_EQ(test::column(db, "SELECT id FROM kata_bracket_scores"), std::vector<std::string>{"s9"});
}

TEST(KataBracketScores, the_marks_of_a_downloaded_draw_are_stored_whole_or_not_at_all) {
    auto db = test::migrated_db();
    seed_sides(db);
    // Both marks come from jury 5, which is allowed because they are on different sides. One has
    // points and the other none, so a single list covers both forms of the insert.
    const std::vector<KataBracketScore> marks{{"d1", 5, "A", 8.0f, 7.5f, true},
                                              {"d2", 5, "B", std::nullopt, std::nullopt, false}};
    EXPECT_EQ(test::value_or_fail(kata_bracket_scores::insert_kata_bracket_scores(db, marks)), marks);
    // ifnull turns a real NULL into the word, so the joined text shows that neither point was
    // stored as a number such as 0.
    EXPECT_EQ(test::column(db,
                           "SELECT ifnull(tech, 'NULL') || ifnull(atlh, 'NULL') FROM kata_bracket_scores "
                           "WHERE id = 'd2'"),
              std::vector<std::string>{"NULLNULL"});
    // Jury 1 already marked B: the new mark of A before it is not kept either.
    const std::vector<KataBracketScore> clash{{"d3", 6, "A", 8.0f, std::nullopt, true},
                                              {"d4", 1, "B", 8.0f, std::nullopt, true}};
    EXPECT_EQ(kata_bracket_scores::insert_kata_bracket_scores(db, clash).error().database_kind,
              DbError::DatabaseKind::UniqueViolation);
    // Three seeded scores plus d1 and d2 make five; a sixth would mean that d3 had survived the
    // failure.
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kata_bracket_scores"), std::vector<std::string>{"5"});
    // An empty list succeeds and returns no rows.
    EXPECT_TRUE(test::value_or_fail(kata_bracket_scores::insert_kata_bracket_scores(db, {})).empty());
}

}  // namespace
}  // namespace quorvanel::models::kata_bracket_scores_test
