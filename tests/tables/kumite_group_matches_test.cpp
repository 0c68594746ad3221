// The statements of the bouts of a team match (fixture: seed_team_kumite).
#include "models/tables/kumite_group_matches.hpp"

#include "models/tables/kumite_group_scores.hpp"
#include "models/tables/kumite_group_side.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models::kumite_group_matches_test {
namespace {

// Each builder is compared with its exact SQL text, so even a moved bracket or a reordered column
// in a statement fails here and the expected text has to change with it.
TEST(KumiteGroupMatches, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // The two trailing optionals are left empty, and the expected INSERT names only the first five
    // columns. The statement therefore never writes those two, and RETURNING hands back the whole
    // row as stored.
    const KumiteGroupMatch bout{"b", "S1", 4, "l", "r", std::nullopt, std::nullopt};
    // Each entry holds a label, the built SQL, the expected text and the values in the order of
    // the question marks. The lookup by side binds "s" twice because its OR has two placeholders.
    // The row limit is bound as a 64-bit value, while match numbers are 32-bit. The shift takes
    // the amount, the bracket id and the threshold in that order, and its numbers are both plain
    // integers, so swapping them would still compile.
    test::expect_texts(
        db,
        {
            {"write_select_kumite_group_matches_by_id",
             kumite_group_matches::write_select_kumite_group_matches_by_id("b").sql,
             "SELECT kumite_group_matches.* FROM kumite_group_matches WHERE (kumite_group_matches.id = ?) "
             "LIMIT ?",
             {text_value("b"), int64_value(1)}},
            {"write_select_kumite_group_match_by_side",
             kumite_group_matches::write_select_kumite_group_match_by_side("s").sql,
             "SELECT kumite_group_matches.* FROM kumite_group_matches WHERE "
             "((kumite_group_matches.lft_side_id = ?) OR "
             "(kumite_group_matches.rgt_side_id = ?)) LIMIT ?",
             {text_value("s"), text_value("s"), int64_value(1)}},
            {"write_select_kumite_group_matches_with_sides",
             kumite_group_matches::write_select_kumite_group_matches_with_sides("S1").sql,
             "SELECT kumite_group_matches.*, left_kumite_group_sides.*, right_kumite_group_sides.*, "
             "left_athlte_team.*, "
             "right_athlte_team.* FROM ((((kumite_group_matches INNER JOIN kumite_group_sides AS "
             "left_kumite_group_sides "
             "ON (left_kumite_group_sides.id = kumite_group_matches.lft_side_id)) INNER JOIN "
             "kumite_group_sides AS "
             "right_kumite_group_sides ON (right_kumite_group_sides.id = kumite_group_matches.rgt_side_id)) "
             "INNER JOIN "
             "athlete_team AS left_athlte_team ON (left_athlte_team.id = "
             "left_kumite_group_sides.athlete_team_id)) INNER "
             "JOIN athlete_team AS right_athlte_team ON (right_athlte_team.id = "
             "right_kumite_group_sides.athlete_team_id)) "
             "WHERE (kumite_group_matches.kumite_group_bracket_id = ?)",
             {text_value("S1")}},
            {"write_insert_kumite_group_matches",
             kumite_group_matches::write_insert_kumite_group_matches(bout).sql,
             "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, "
             "rgt_side_id) VALUES "
             "(?, ?, ?, ?, ?) RETURNING kumite_group_matches.*",
             {text_value("b"), text_value("S1"), int32_value(4), text_value("l"), text_value("r")}},
            {"write_shift_kumite_group_match_numbers",
             kumite_group_matches::write_shift_kumite_group_match_numbers(1, "S1", 2).sql,
             "UPDATE kumite_group_matches SET match_num = (kumite_group_matches.match_num - ?) WHERE "
             "((kumite_group_matches.kumite_group_bracket_id = ?) AND (kumite_group_matches.match_num > ?))",
             {int32_value(1), text_value("S1"), int32_value(2)}},
            {"write_delete_kumite_group_matches_by_id",
             kumite_group_matches::write_delete_kumite_group_matches_by_id("b").sql,
             "DELETE FROM kumite_group_matches WHERE (kumite_group_matches.id = ?)",
             {text_value("b")}},
        });
}

TEST(KumiteGroupMatches, bouts_are_found_by_id_side_and_match_node_with_both_sides) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_matches::write_select_kumite_group_matches_by_id("b2")))
            .match_num,
        2);
    // One lookup uses a right side and the next a left side, so both halves of the OR have to
    // match.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_matches::write_select_kumite_group_match_by_side("b2r"))).id,
        "b2");
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_matches::write_select_kumite_group_match_by_side("b1l"))).id,
        "b1");
    // A side that belongs to no bout gives a not-found error, not an empty success.
    EXPECT_TRUE(run(db, kumite_group_matches::write_select_kumite_group_match_by_side("none"))
                    .error()
                    .is_not_found());

    // b3's right side names a member that is not stored: the bout is left out, and stays stored.
    auto bouts = test::value_or_fail(
        run(db, kumite_group_matches::write_select_kumite_group_matches_with_sides("S1")));
    // The assertion ends the test on a wrong count, before the indexing below could read past the
    // end.
    ASSERT_EQ(bouts.size(), 2u);
    // The joined SELECT has no ORDER BY, so the row order is not guaranteed; sorting by match
    // number makes the indexes below dependable.
    std::sort(bouts.begin(), bouts.end(),
              [](const auto& a, const auto& b) { return a.match.match_num < b.match.match_num; });
    EXPECT_EQ(bouts[0].match.id, "b1");
    // Sides and members are each joined twice under left and right aliases. Checking values from
    // both shows that the repeated column names are read into the proper half.
    EXPECT_EQ(bouts[0].left.status, "winner");
    EXPECT_EQ(bouts[0].right.id, "b1r");
    EXPECT_EQ(bouts[0].left_member.athlete_name, "Aiko");
    EXPECT_EQ(bouts[0].right_member.athlete_name, "Chie");
    // For a list, no rows is a success with an empty vector, unlike the single-row lookup above.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kumite_group_matches::write_select_kumite_group_matches_with_sides("S2")))
            .empty());
}

TEST(KumiteGroupMatches, removing_a_bout_renumbers_the_later_ones_of_its_match_only) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The sides go in before the bout that refers to them, since the foreign keys are enforced.
    // Bout o1 has number 3, above the threshold used below, so only the bracket condition keeps it
    // from being shifted.
    test::exec_or_fail(
        db,
        "INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('b4l', 2), ('b4r', 4), ('o1l', 1), "
        "('o1r', 3);"
        "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id) "
        "VALUES ('o1', 'S2', 3, 'o1l', 'o1r');");
    const KumiteGroupMatch fourth{"b4", "S1", 4, "b4l", "b4r", std::nullopt, std::nullopt};
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_matches::write_insert_kumite_group_matches(fourth))),
              fourth);
    // The comparison is strictly greater than 2: b3 goes from 3 to 2 and b4 from 4 to 3, which
    // makes two changed rows, while b1 and b2 keep their numbers.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_matches::write_shift_kumite_group_match_numbers(1, "S1", 2))),
              2);
    // Because the shift ran first, b2 and b3 both hold number 2 until this delete. Deleting by id
    // removes the right one; the match number would not tell them apart.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_matches::write_delete_kumite_group_matches_by_id("b2"))), 1);
    EXPECT_EQ(test::rows(db, "SELECT id, match_num FROM kumite_group_matches ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"b1", "1"}, {"b3", "2"}, {"b4", "3"}, {"o1", "3"}}));
    // The removed bout's sides and their points stay.
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kumite_group_sides WHERE id IN ('b2l', 'b2r')"),
              std::vector<std::string>{"2"});
    // The copy gets a fresh id so that the insert cannot fail on a duplicate key, leaving the
    // unknown left side as the cause.
    KumiteGroupMatch orphan = fourth;
    orphan.id = "b5";
    orphan.lft_side_id = "none";
    EXPECT_EQ(run(db, kumite_group_matches::write_insert_kumite_group_matches(orphan)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
}

TEST(KumiteGroupMatches, the_sides_bouts_and_points_of_a_downloaded_draw_are_stored_all_or_none) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    const std::vector<KumiteGroupSide> sides = {{"d1l", 1, "winner", "c1", std::nullopt, 3, {}, {}},
                                                {"d1r", 3, "loser", std::nullopt, std::nullopt, 0, {}, {}}};
    // Sides are stored first because bouts and points refer to them by id. The returned rows are
    // expected in input order.
    const auto stored_sides = test::value_or_fail(kumite_group_side::insert_kumite_group_side(db, sides));
    EXPECT_EQ(test::ids_of(stored_sides), (std::vector<std::string>{"d1l", "d1r"}));
    EXPECT_EQ(stored_sides[0].status, "winner");
    // A missing creation time stays empty and is not filled in with the current time.
    EXPECT_EQ(stored_sides[0].created_at, std::nullopt);

    // The valid bout comes first, so an insert that kept earlier rows after a failure would leave
    // d1 behind.
    const std::vector<KumiteGroupMatch> bouts = {{"d1", "S2", 1, "d1l", "d1r", {}, {}},
                                                 {"d2", "S2", 2, "d1l", "no-side", {}, {}}};
    // The second bout names no stored side: neither bout stays.
    EXPECT_FALSE(kumite_group_matches::insert_kumite_group_match(db, bouts));
    EXPECT_TRUE(
        test::column(db, "SELECT id FROM kumite_group_matches WHERE kumite_group_bracket_id = 'S2'").empty());
    // The same d1 now succeeds alone, so the earlier failure came from d2 and left no row to
    // collide with.
    const auto stored =
        test::value_or_fail(kumite_group_matches::insert_kumite_group_match(db, std::span(bouts).first(1)));
    EXPECT_EQ(stored.front().created_at, std::nullopt);

    const std::vector<KumiteGroupScore> points = {
        {"dp1", "d1l", 40, "ippon", DateTime{2025, 6, 1, 9, 5, 0, 0}}};
    const auto kept = test::value_or_fail(kumite_group_scores::insert_kumite_group_score(db, points));
    EXPECT_EQ(kept, points);  // the point's own created_at, as downloaded
    // An empty list is a success that returns no rows, so a draw without points needs no special
    // case.
    EXPECT_TRUE(test::value_or_fail(kumite_group_scores::insert_kumite_group_score(db, {})).empty());
    // This filters the points already in memory and takes no database; the only point belongs to
    // d1l, so d1r gets none.
    EXPECT_EQ(kumite_group_scores::select_kumite_group_side_scores(kept, "d1r").size(), 0u);
}

}  // namespace
}  // namespace quorvanel::models::kumite_group_matches_test
