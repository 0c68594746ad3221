// The statements of the team-kumite tree nodes (fixture: seed_team_kumite).
#include "models/kumite_group_brackets.hpp"

#include <gtest/gtest.h>

#include "models/tree_statements.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models {
namespace {

// Pins SQL text and bound values side by side, so a change in a clause, a parenthesis, the
// placeholder order or the integer width of a value shows up here without depending on seeded
// rows. The other tests run the same builders against the fixture and check which nodes come back.
// A deliberate change to a statement needs its expected text here updated as well.
TEST(KumiteGroupBrackets, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // Two ids give two placeholders, IN (?, ?), with the values bound in list order. The empty
    // list has its own case below: it gives WHERE (1=0) with no bound values, which is valid SQL
    // that matches no row, whereas the list form would need at least one placeholder.
    const std::vector<std::string> two{"a", "b"};
    // Value-initialised, so the optional fields stay unset. The insert leaves unset columns out
    // rather than binding NULL to them, which is why this node with its three assigned fields
    // yields exactly three columns and three placeholders.
    KumiteGroupBracket node{};
    node.id = "n";
    node.kumite_tournament_id = "g";
    node.created_at = DateTime{2025, 6, 1, 9, 0, 0, 0};
    // The copy keeps the three required fields and gains seven optional ones, so its insert lists
    // ten columns. Values follow column order, not assignment order: team_id comes right after id,
    // and created_at stays last. The review flag vr_status is in neither column list, so the table
    // default decides it on insert.
    KumiteGroupBracket full = node;
    full.team_id = 7;
    full.match_num = 1;
    full.status = "winner";
    full.score = 2;
    full.parent_id = "p";
    full.lft_uuid = "l";
    full.rgt_uuid = "r";
    // Each row holds a label, the built statement, the expected text and the expected values. In
    // single-row lookups LIMIT is a bound int64 1 and comes after the filter values. An empty id,
    // as in the tournament-and-id case, is still bound as a text value and does not drop its
    // condition. The match range takes a start and a count: 1 and 2 become match_num > 1 and
    // match_num <= 3, so 1 and 3 are bound.
    const std::vector<test::TextCase> cases = {
        {"write_select_kumite_group_brackets_by_id",
         kumite_group_brackets::write_select_kumite_group_brackets_by_id("n").sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE (kumite_group_brackets.id = ?) "
         "LIMIT ?",
         {text_value("n"), int64_value(1)}},
        {"write_select_kumite_group_bracket_by_tournament_and_id",
         kumite_group_brackets::write_select_kumite_group_bracket_by_tournament_and_id("g", "").sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE "
         "((kumite_group_brackets.kumite_tournament_id = ?) AND (kumite_group_brackets.id = ?)) LIMIT ?",
         {text_value("g"), text_value(""), int64_value(1)}},
        {"write_select_kumite_group_bracket_by_match_num",
         kumite_group_brackets::write_select_kumite_group_bracket_by_match_num("g", 2).sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE "
         "((kumite_group_brackets.kumite_tournament_id = ?) AND (kumite_group_brackets.match_num = ?)) LIMIT "
         "?",
         {text_value("g"), int32_value(2), int64_value(1)}},
        {"write_select_kumite_group_bracket_root",
         kumite_group_brackets::write_select_kumite_group_bracket_root("g").sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE "
         "((kumite_group_brackets.kumite_tournament_id = ?) AND (kumite_group_brackets.parent_id IS NULL)) "
         "LIMIT ?",
         {text_value("g"), int64_value(1)}},
        {"write_select_kumite_group_bracket_with_team_by_id",
         kumite_group_brackets::write_select_kumite_group_bracket_with_team_by_id("n").sql,
         "SELECT kumite_group_brackets.*, contingent_teams.* FROM (kumite_group_brackets LEFT OUTER JOIN "
         "contingent_teams ON (kumite_group_brackets.team_id = contingent_teams.id)) WHERE "
         "(kumite_group_brackets.id "
         "= ?) LIMIT ?",
         {text_value("n"), int64_value(1)}},
        {"write_select_kumite_group_brackets_with_teams_by_tournament",
         kumite_group_brackets::write_select_kumite_group_brackets_with_teams_by_tournament("g").sql,
         "SELECT kumite_group_brackets.*, contingent_teams.* FROM (kumite_group_brackets LEFT OUTER JOIN "
         "contingent_teams ON (kumite_group_brackets.team_id = contingent_teams.id)) WHERE "
         "(kumite_group_brackets.kumite_tournament_id = ?) ORDER BY kumite_group_brackets.match_num DESC",
         {text_value("g")}},
        {"write_select_kumite_group_brackets_by_tournament",
         kumite_group_brackets::write_select_kumite_group_brackets_by_tournament("g").sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE "
         "(kumite_group_brackets.kumite_tournament_id "
         "= ?)",
         {text_value("g")}},
        {"write_select_kumite_group_brackets_match_range",
         kumite_group_brackets::write_select_kumite_group_brackets_match_range("g", 1, 2).sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE "
         "(((kumite_group_brackets.kumite_tournament_id = ?) AND (kumite_group_brackets.match_num > ?)) AND "
         "(kumite_group_brackets.match_num <= ?)) ORDER BY kumite_group_brackets.match_num ASC",
         {text_value("g"), int32_value(1), int32_value(3)}},
        {"write_select_kumite_group_brackets_by_parents",
         kumite_group_brackets::write_select_kumite_group_brackets_by_parents(two).sql,
         "SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE (kumite_group_brackets.parent_id "
         "IN (?, ?))",
         {text_value("a"), text_value("b")}},
        {"kumite_group_brackets::write_select_kumite_group_scores_by_sides",
         kumite_group_brackets::write_select_kumite_group_scores_by_sides(two).sql,
         "SELECT kumite_group_scores.* FROM kumite_group_scores WHERE "
         "(kumite_group_scores.kumite_group_side_id IN "
         "(?, ?))",
         {text_value("a"), text_value("b")}},
        {"kumite_group_brackets::write_select_kumite_group_scores_by_sides, none",
         kumite_group_brackets::write_select_kumite_group_scores_by_sides({}).sql,
         "SELECT kumite_group_scores.* FROM kumite_group_scores WHERE (1=0)",
         {}},
        {"kumite_group_brackets::write_select_contingent_teams_by_id",
         kumite_group_brackets::write_select_contingent_teams_by_id(7).sql,
         "SELECT contingent_teams.* FROM contingent_teams WHERE (contingent_teams.id = ?) LIMIT ?",
         {int32_value(7), int64_value(1)}},
        {"write_select_kumite_group_pool_winners_below",
         kumite_group_brackets::write_select_kumite_group_pool_winners_below(20, 1).sql,
         "SELECT kumite_group_brackets.* FROM (kumite_group_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_group_brackets.kumite_tournament_id = kumite_tournaments.id)) WHERE "
         "((((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool < ?)) AND "
         "(kumite_group_brackets.parent_id IS NULL)) AND (kumite_group_brackets.team_id IS NOT NULL)) ORDER "
         "BY "
         "kumite_tournaments.pool ASC",
         {int64_value(20), int32_value(1)}},
        {"write_select_kumite_group_pool_winners_from",
         kumite_group_brackets::write_select_kumite_group_pool_winners_from(20, 1).sql,
         "SELECT kumite_group_brackets.* FROM (kumite_group_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_group_brackets.kumite_tournament_id = kumite_tournaments.id)) WHERE "
         "((((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool >= ?)) AND "
         "(kumite_group_brackets.parent_id IS NULL)) AND (kumite_group_brackets.team_id IS NOT NULL)) ORDER "
         "BY "
         "kumite_tournaments.pool ASC",
         {int64_value(20), int32_value(1)}},
        {"write_select_kumite_group_left_semifinal_loser",
         kumite_group_brackets::write_select_kumite_group_left_semifinal_loser(20, 0).sql,
         "SELECT kumite_group_brackets.* FROM (((kumite_group_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_group_brackets.kumite_tournament_id = kumite_tournaments.id)) INNER JOIN "
         "kumite_group_brackets AS "
         "bracket_parent ON (bracket_parent.id = kumite_group_brackets.parent_id)) INNER JOIN "
         "kumite_group_brackets "
         "AS bracket_grandparent ON (bracket_grandparent.lft_uuid = bracket_parent.id)) WHERE "
         "((((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool = ?)) AND "
         "(bracket_parent.team_id "
         "!= kumite_group_brackets.team_id)) AND (bracket_grandparent.parent_id IS NULL)) LIMIT ?",
         {int64_value(20), int32_value(0), int64_value(1)}},
        {"write_select_kumite_group_right_semifinal_loser",
         kumite_group_brackets::write_select_kumite_group_right_semifinal_loser(20, 0).sql,
         "SELECT kumite_group_brackets.* FROM (((kumite_group_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_group_brackets.kumite_tournament_id = kumite_tournaments.id)) INNER JOIN "
         "kumite_group_brackets AS "
         "bracket_parent ON (bracket_parent.id = kumite_group_brackets.parent_id)) INNER JOIN "
         "kumite_group_brackets "
         "AS bracket_grandparent ON (bracket_grandparent.rgt_uuid = bracket_parent.id)) WHERE "
         "((((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool = ?)) AND "
         "(bracket_parent.team_id "
         "!= kumite_group_brackets.team_id)) AND (bracket_grandparent.parent_id IS NULL)) LIMIT ?",
         {int64_value(20), int32_value(0), int64_value(1)}},
        {"write_select_kumite_group_final_loser",
         kumite_group_brackets::write_select_kumite_group_final_loser("g").sql,
         "SELECT kumite_group_brackets.* FROM (kumite_group_brackets INNER JOIN kumite_group_brackets AS "
         "bracket_parent ON (bracket_parent.id = kumite_group_brackets.parent_id)) WHERE "
         "(((kumite_group_brackets.kumite_tournament_id = ?) AND (bracket_parent.team_id != "
         "kumite_group_brackets.team_id)) AND (bracket_parent.parent_id IS NULL)) LIMIT ?",
         {text_value("g"), int64_value(1)}},
        {"write_insert_kumite_group_brackets",
         kumite_group_brackets::write_insert_kumite_group_brackets(full).sql,
         "INSERT INTO kumite_group_brackets (id, team_id, kumite_tournament_id, match_num, status, score, "
         "parent_id, "
         "lft_uuid, rgt_uuid, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING "
         "kumite_group_brackets.*",
         {text_value("n"), int32_value(7), text_value("g"), int32_value(1), text_value("winner"),
          int32_value(2), text_value("p"), text_value("l"), text_value("r"),
          test::datetime_text("2025-06-01 09:00:00")}},
        {"write_insert_kumite_group_brackets, required only",
         kumite_group_brackets::write_insert_kumite_group_brackets(node).sql,
         "INSERT INTO kumite_group_brackets (id, kumite_tournament_id, created_at) VALUES (?, ?, ?) "
         "RETURNING "
         "kumite_group_brackets.*",
         {text_value("n"), text_value("g"), test::datetime_text("2025-06-01 09:00:00")}},
        {"write_update_kumite_group_bracket_status",
         kumite_group_brackets::write_update_kumite_group_bracket_status("winner", "n").sql,
         "UPDATE kumite_group_brackets SET status = ? WHERE (kumite_group_brackets.id = ?)",
         {text_value("winner"), text_value("n")}},
        {"write_update_kumite_group_sibling_status",
         kumite_group_brackets::write_update_kumite_group_sibling_status("loser", "n", std::string("p")).sql,
         "UPDATE kumite_group_brackets SET status = ? WHERE ((kumite_group_brackets.id IS NOT ?) AND "
         "(kumite_group_brackets.parent_id = ?)) RETURNING kumite_group_brackets.*",
         {text_value("loser"), text_value("n"), text_value("p")}},
        {"write_update_kumite_group_bracket_team_returning",
         kumite_group_brackets::write_update_kumite_group_bracket_team_returning({7, false}, "m").sql,
         "UPDATE kumite_group_brackets SET team_id = ?, vr_status = ? WHERE (kumite_group_brackets.id = ?) "
         "RETURNING "
         "kumite_group_brackets.*",
         {int32_value(7), bool_value(false), text_value("m")}},
        {"write_update_kumite_group_bracket_team",
         kumite_group_brackets::write_update_kumite_group_bracket_team({}, "m").sql,
         "UPDATE kumite_group_brackets SET team_id = ?, vr_status = ? WHERE (kumite_group_brackets.id = ?)",
         {null_value(), bool_value(true), text_value("m")}},
        {"write_update_kumite_group_bracket_status_returning",
         kumite_group_brackets::write_update_kumite_group_bracket_status_returning(std::nullopt, "n").sql,
         "UPDATE kumite_group_brackets SET status = ? WHERE (kumite_group_brackets.id = ?) RETURNING "
         "kumite_group_brackets.*",
         {null_value(), text_value("n")}},
        {"write_update_kumite_group_brackets_score",
         kumite_group_brackets::write_update_kumite_group_brackets_score(2, "n").sql,
         "UPDATE kumite_group_brackets SET score = ? WHERE (kumite_group_brackets.id = ?)",
         {int32_value(2), text_value("n")}},
    };
    // Labels tell cases of one builder apart, such as the full insert and the one with required
    // fields only. Keep them distinct so a failing case can be found.
    test::expect_texts(db, cases);
}

// Reads through the seeded trees g0 and g1. Single-row statements report a missing row as a
// not-found error, while list statements succeed with an empty vector, so callers have to handle
// the two outcomes differently.
TEST(KumiteGroupBrackets, lookups_find_nodes_with_and_without_their_team) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_brackets_by_id("S1")))
            .team_id,
        7);
    // The tournament g0 exists, but no node has an empty id. Both conditions must hold, so the
    // lookup ends in not found instead of falling back to some node of the tournament.
    EXPECT_TRUE(
        run(db, kumite_group_brackets::write_select_kumite_group_bracket_by_tournament_and_id("g0", ""))
            .error()
            .is_not_found());
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_bracket_by_match_num("g0", 2)))
                  .id,
              "S2");
    // The root is recognised by its missing parent_id, not by its match number or id. LIMIT 1
    // means a second parentless node in the same tournament would go unnoticed here.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_bracket_root("g1"))).id,
        "R1");
    // Start 1 is excluded and the count of 2 reaches up to match 3, so match 2 (S2) comes first
    // and then R. The ids are compared in order because the statement sorts by match_num
    // ascending.
    EXPECT_EQ(test::ids_of(test::value_or_fail(run(
                  db, kumite_group_brackets::write_select_kumite_group_brackets_match_range("g0", 1, 2)))),
              (std::vector<std::string>{"S2", "R"}));
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_brackets_by_tournament("g1")))
                  .size(),
              3u);
    const std::vector<std::string> parents{"S2"};
    auto children = test::ids_of(test::value_or_fail(
        run(db, kumite_group_brackets::write_select_kumite_group_brackets_by_parents(parents))));
    // The statement by parents has no ORDER BY, so the database may return C and D in either
    // order. Sorting first keeps the check independent of that.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"C", "D"}));

    auto s1 = test::value_or_fail(
        run(db, kumite_group_brackets::write_select_kumite_group_bracket_with_team_by_id("S1")));
    // Stops the test if no team was joined, since the next check dereferences the optional.
    ASSERT_TRUE(s1.team);
    EXPECT_EQ(s1.team->name, "T7");
    // R has no team yet. The LEFT OUTER JOIN still returns the node, with an empty team; an inner
    // join would lose undecided matches altogether.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_bracket_with_team_by_id("R")))
                  .team,
              std::nullopt);
    std::vector<std::string> order;
    for (const auto& n : test::value_or_fail(run(
             db, kumite_group_brackets::write_select_kumite_group_brackets_with_teams_by_tournament("g0"))))
        order.push_back(n.bracket.id);
    // Must stop the test on a short result, because the range below reads up to begin() + 3.
    ASSERT_EQ(order.size(), 7u);
    // Descending match numbers put the root first, then S2, then S1. Only these three positions
    // are compared; the other four nodes are covered by the size check alone.
    EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 3)),
              (std::vector<std::string>{"R", "S2", "S1"}));

    // Two sides return three scores, so the result is one row per score and not one per side.
    const std::vector<std::string> sides{"b1l", "b2r"};
    EXPECT_EQ(test::ids_of(test::value_or_fail(run(
                               db, kumite_group_brackets::write_select_kumite_group_scores_by_sides(sides))))
                  .size(),
              3u);
    // The empty list runs as WHERE (1=0) and gives an empty vector, not an error, so a caller can
    // pass its list of sides without checking it first.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_scores_by_sides({})))
            .empty());
}

// The losers are found by comparing teams, not by reading the status column: a losing node is one
// whose team differs from the team that its parent match now holds. An undecided parent has a NULL
// team, and a comparison with NULL is not true in SQL, so no loser is reported before the match is
// decided.
TEST(KumiteGroupBrackets, standings_joins_find_losing_teams_and_decided_roots) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The joins climb two levels: B to its parent match, then to the grandparent whose lft_uuid
    // names that match and which has no parent itself. B qualifies because its team is not the one
    // that advanced to the parent.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_left_semifinal_loser(20, 0)))
                  .id,
              "B");
    // The right side takes the same path through rgt_uuid, but its match S2 holds no team yet, so
    // neither C nor D counts as a loser. The next test decides S2 and gets a row from this same
    // statement.
    EXPECT_TRUE(run(db, kumite_group_brackets::write_select_kumite_group_right_semifinal_loser(20, 0))
                    .error()
                    .is_not_found());
    // One level is enough for the final: Y sits directly under the root R1 and its team differs
    // from the one R1 holds.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_final_loser("g1"))).id,
        "Y");
    // The root of g0 has no team, so its final has no loser yet even though one semifinal is
    // already decided.
    EXPECT_TRUE(
        run(db, kumite_group_brackets::write_select_kumite_group_final_loser("g0")).error().is_not_found());
    // Below is strict: with pool 1 as the limit, only pool 0 qualifies here. Its root has no team,
    // and the team_id IS NOT NULL condition drops it, leaving an empty list.
    EXPECT_TRUE(test::value_or_fail(
                    run(db, kumite_group_brackets::write_select_kumite_group_pool_winners_below(20, 1)))
                    .empty());
    // From includes the given pool, so the two statements split the pools of an event class
    // without overlap or gap. R1 comes before Z because the rows are sorted by pool, ascending.
    EXPECT_EQ(test::ids_of(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_pool_winners_from(20, 1)))),
              (std::vector<std::string>{"R1", "Z"}));
}

// The steps build on each other in one database: the status of C, then its sibling, then the team
// of S2. Later checks read what earlier updates stored, so reordering them changes the expected
// results.
TEST(KumiteGroupBrackets, insert_and_the_updates_of_a_decided_team_match) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    KumiteGroupBracket node{};
    node.id = "n";
    node.kumite_tournament_id = "g1";
    node.created_at = DateTime{2025, 6, 1, 9, 0, 0, 0};
    // The stored node has no update time and its review allowance.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_brackets::write_insert_kumite_group_brackets(node))),
              node);
    // A new id, because n was stored just above; reusing it could fail as a duplicate before
    // showing anything about the team reference.
    node.id = "m";
    // No team 99 exists in the fixture, so the insert must be rejected by the foreign key and
    // reported as that kind of database error.
    node.team_id = 99;
    EXPECT_EQ(run(db, kumite_group_brackets::write_insert_kumite_group_brackets(node)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);

    // Without RETURNING, an update yields the number of changed rows, here 1. The variants with
    // RETURNING yield the updated node instead.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_update_kumite_group_bracket_status("winner", "C"))),
              1);
    // The sibling is addressed as the node under the same parent whose id is not the given one:
    // under S2, excluding C leaves D. The status passed in is derived from the winner's, and the
    // stored result confirms that winner maps to loser.
    auto sibling =
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_sibling_status(
                                        sibling_status_after("winner"), "C", "S2")));
    EXPECT_EQ(sibling.id, "D");
    EXPECT_EQ(sibling.status, "loser");
    // Moves the winning team up into S2 and turns its review flag off in the same statement. The
    // returned node shows both new values without a second read.
    auto match = test::value_or_fail(
        run(db, kumite_group_brackets::write_update_kumite_group_bracket_team_returning({9, false}, "S2")));
    EXPECT_EQ(match.team_id, 9);
    EXPECT_FALSE(match.vr_status);
    // S2 now holds team 9, so the comparison with its children has a value to work with, and D,
    // whose team is another one, becomes the right semifinal loser. The same query found nothing
    // while S2 was undecided.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_right_semifinal_loser(20, 0)))
                  .id,
              "D");

    // An empty argument undoes the decision: the team is bound as NULL and the review flag returns
    // to its default of true. This variant returns only the row count, so the row is read back
    // separately.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_bracket_team({}, "S2"))),
        1);
    // The helper gives every column as text, so SQL NULL appears as the word NULL and true as 1.
    EXPECT_EQ(test::rows(db, "SELECT team_id, vr_status FROM kumite_group_brackets WHERE id = 'S2'"),
              (std::vector<std::vector<std::string>>{{"NULL", "1"}}));
    // An absent status is written as NULL, clearing the winner set on C earlier, and comes back as
    // an empty optional rather than an empty string.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_bracket_status_returning(
                                        std::nullopt, "C")))
            .status,
        std::nullopt);
    // The root has no parent and therefore no sibling. The update matches no row, and because it
    // expects a returned node, that surfaces as not found instead of a count of 0.
    EXPECT_TRUE(
        run(db, kumite_group_brackets::write_update_kumite_group_sibling_status("loser", "R", std::nullopt))
            .error()
            .is_not_found());
    // The row count shows only that A was matched, so the query after it reads the column to
    // confirm the new score was stored.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_brackets_score(3, "A"))),
        1);
    EXPECT_EQ(test::column(db, "SELECT score FROM kumite_group_brackets WHERE id = 'A'"),
              std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace quorvanel::models
