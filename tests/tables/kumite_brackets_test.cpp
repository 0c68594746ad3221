// The statements of the kumite tree nodes on a decided pool of eight slots (see the fixture's
// drawing in query_support.hpp).
#include "models/tables/kumite_brackets.hpp"

#include <gtest/gtest.h>

#include "models/sql/tree_statements.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::kumite_brackets_test {
namespace {

// Checks the statements that read and change a pool's match tree, first as texts with bound
// values, then by running them. Each test starts from its own migrated database. The tests that
// run statements store the event with its classes before the decided pool, because a pool refers
// to its class. Node ids are the pool id followed by the place in the tree, so t0Q2 and t1Q2 are
// the same place in two pools. Rows are reduced to their ids for comparison, and sorted only where
// the statement itself gives no order.
std::vector<std::string> ids(std::vector<KumiteBracket> rows, bool sorted = false) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    if (sorted) std::sort(out.begin(), out.end());
    return out;
}

// Nothing is selected or updated here: the statements are compared as written. A changed column
// order, a moved parenthesis or a value bound in another place shows up even where the rows found
// would be the same.
TEST(KumiteBrackets, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // Two parents give two placeholders, IN (?, ?), with the ids bound in list order. The empty
    // list has its own case below: it turns into the condition 1=0, which matches no row and binds
    // nothing.
    const std::vector<std::string> parents{"a", "b"};
    // The fields are given in the order in which the update binds them: athlete id, name,
    // nickname, school, contingent and vr_status. The absent nickname has to arrive as a bound
    // NULL, so that an update overwrites the nickname of whoever stood in the node before.
    const KumiteBracketParticipant winner{9, "Aiko", std::nullopt, "Dojo", "North", false};
    // A case holds a label, the statement, the expected text and the values in placeholder order.
    // Event class ids, athlete ids and the limit are bound as 64-bit numbers; pools, match numbers
    // and scores as 32-bit. The match range takes a start and a count, not two bounds: 5 and 2 are
    // bound as 5 and 5 + 2 = 7, read as above 5 and up to 7, which selects matches 6 and 7.
    const std::vector<test::TextCase> cases = {
        {"write_select_kumite_brackets_by_id",
         kumite_brackets::write_select_kumite_brackets_by_id("n").sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE (kumite_brackets.id = ?) LIMIT ?",
         {text_value("n"), int64_value(1)}},
        {"write_select_kumite_bracket_by_tournament_and_id",
         kumite_brackets::write_select_kumite_bracket_by_tournament_and_id("p", "n").sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE ((kumite_brackets.kumite_tournament_id = ?) "
         "AND "
         "(kumite_brackets.id = ?)) LIMIT ?",
         {text_value("p"), text_value("n"), int64_value(1)}},
        {"write_select_kumite_bracket_by_match_num",
         kumite_brackets::write_select_kumite_bracket_by_match_num("p", 3).sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE ((kumite_brackets.kumite_tournament_id = ?) "
         "AND "
         "(kumite_brackets.match_num = ?)) LIMIT ?",
         {text_value("p"), int32_value(3), int64_value(1)}},
        {"kumite_brackets::write_select_kumite_bracket_root",
         kumite_brackets::write_select_kumite_bracket_root("p").sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE ((kumite_brackets.kumite_tournament_id = ?) "
         "AND "
         "(kumite_brackets.parent_id IS NULL)) LIMIT ?",
         {text_value("p"), int64_value(1)}},
        {"write_select_kumite_brackets_by_tournament",
         kumite_brackets::write_select_kumite_brackets_by_tournament("p").sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE (kumite_brackets.kumite_tournament_id = ?)",
         {text_value("p")}},
        {"write_select_kumite_brackets_match_range",
         kumite_brackets::write_select_kumite_brackets_match_range("p", 5, 2).sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE (((kumite_brackets.kumite_tournament_id = ?) "
         "AND "
         "(kumite_brackets.match_num > ?)) AND (kumite_brackets.match_num <= ?)) ORDER BY "
         "kumite_brackets.match_num "
         "ASC",
         {text_value("p"), int32_value(5), int32_value(7)}},
        {"write_select_kumite_brackets_by_parents",
         kumite_brackets::write_select_kumite_brackets_by_parents(parents).sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE (kumite_brackets.parent_id IN (?, ?))",
         {text_value("a"), text_value("b")}},
        {"write_select_kumite_brackets_by_parents, none",
         kumite_brackets::write_select_kumite_brackets_by_parents({}).sql,
         "SELECT kumite_brackets.* FROM kumite_brackets WHERE (1=0)",
         {}},
        {"write_select_kumite_left_semifinal_loser",
         kumite_brackets::write_select_kumite_left_semifinal_loser(10, 0).sql,
         "SELECT kumite_brackets.* FROM (((kumite_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_brackets.kumite_tournament_id = kumite_tournaments.id)) INNER JOIN kumite_brackets AS "
         "bracket_parent ON (bracket_parent.id = kumite_brackets.parent_id)) INNER JOIN kumite_brackets AS "
         "bracket_grandparent ON (bracket_grandparent.lft_uuid = bracket_parent.id)) WHERE "
         "((((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool = ?)) AND "
         "(bracket_parent.athlete_id != kumite_brackets.athlete_id)) AND (bracket_grandparent.parent_id IS "
         "NULL)) "
         "LIMIT ?",
         {int64_value(10), int32_value(0), int64_value(1)}},
        {"write_select_kumite_right_semifinal_loser",
         kumite_brackets::write_select_kumite_right_semifinal_loser(10, 0).sql,
         "SELECT kumite_brackets.* FROM (((kumite_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_brackets.kumite_tournament_id = kumite_tournaments.id)) INNER JOIN kumite_brackets AS "
         "bracket_parent ON (bracket_parent.id = kumite_brackets.parent_id)) INNER JOIN kumite_brackets AS "
         "bracket_grandparent ON (bracket_grandparent.rgt_uuid = bracket_parent.id)) WHERE "
         "((((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool = ?)) AND "
         "(bracket_parent.athlete_id != kumite_brackets.athlete_id)) AND (bracket_grandparent.parent_id IS "
         "NULL)) "
         "LIMIT ?",
         {int64_value(10), int32_value(0), int64_value(1)}},
        {"write_select_kumite_final_loser",
         kumite_brackets::write_select_kumite_final_loser("p").sql,
         "SELECT kumite_brackets.* FROM (kumite_brackets INNER JOIN kumite_brackets AS bracket_parent ON "
         "(bracket_parent.id = kumite_brackets.parent_id)) WHERE (((kumite_brackets.kumite_tournament_id = "
         "?) AND "
         "(bracket_parent.athlete_id != kumite_brackets.athlete_id)) AND (bracket_parent.parent_id IS NULL)) "
         "LIMIT ?",
         {text_value("p"), int64_value(1)}},
        {"write_select_kumite_pool_winners_below",
         kumite_brackets::write_select_kumite_pool_winners_below(10, 2).sql,
         "SELECT kumite_brackets.* FROM (kumite_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_brackets.kumite_tournament_id = kumite_tournaments.id)) WHERE "
         "((((kumite_tournaments.event_class_id "
         "= ?) AND (kumite_tournaments.pool < ?)) AND (kumite_brackets.parent_id IS NULL)) AND "
         "(kumite_brackets.athlete_id IS NOT NULL)) ORDER BY kumite_tournaments.pool ASC",
         {int64_value(10), int32_value(2)}},
        {"write_select_kumite_pool_winners_from",
         kumite_brackets::write_select_kumite_pool_winners_from(10, 2).sql,
         "SELECT kumite_brackets.* FROM (kumite_brackets INNER JOIN kumite_tournaments ON "
         "(kumite_brackets.kumite_tournament_id = kumite_tournaments.id)) WHERE "
         "((((kumite_tournaments.event_class_id "
         "= ?) AND (kumite_tournaments.pool >= ?)) AND (kumite_brackets.parent_id IS NULL)) AND "
         "(kumite_brackets.athlete_id IS NOT NULL)) ORDER BY kumite_tournaments.pool ASC",
         {int64_value(10), int32_value(2)}},
        {"write_update_kumite_bracket_status_returning",
         kumite_brackets::write_update_kumite_bracket_status_returning(std::nullopt, "n").sql,
         "UPDATE kumite_brackets SET status = ? WHERE (kumite_brackets.id = ?) RETURNING kumite_brackets.*",
         {null_value(), text_value("n")}},
        {"write_update_kumite_bracket_status",
         kumite_brackets::write_update_kumite_bracket_status("winner", "n").sql,
         "UPDATE kumite_brackets SET status = ? WHERE (kumite_brackets.id = ?)",
         {text_value("winner"), text_value("n")}},
        {"write_update_kumite_sibling_status",
         kumite_brackets::write_update_kumite_sibling_status("loser", "n", std::nullopt).sql,
         "UPDATE kumite_brackets SET status = ? WHERE ((kumite_brackets.id IS NOT ?) AND "
         "(kumite_brackets.parent_id "
         "= ?)) RETURNING kumite_brackets.*",
         {text_value("loser"), text_value("n"), null_value()}},
        {"write_update_kumite_bracket_participant_returning",
         kumite_brackets::write_update_kumite_bracket_participant_returning(winner, "m").sql,
         "UPDATE kumite_brackets SET athlete_id = ?, athlete_name = ?, athlete_nickname = ?, athlete_school "
         "= ?, "
         "athlete_contingent = ?, vr_status = ? WHERE (kumite_brackets.id = ?) RETURNING kumite_brackets.*",
         {int64_value(9), text_value("Aiko"), null_value(), text_value("Dojo"), text_value("North"),
          bool_value(false), text_value("m")}},
        {"write_update_kumite_bracket_participant",
         kumite_brackets::write_update_kumite_bracket_participant({}, "m").sql,
         "UPDATE kumite_brackets SET athlete_id = ?, athlete_name = ?, athlete_nickname = ?, athlete_school "
         "= ?, "
         "athlete_contingent = ?, vr_status = ? WHERE (kumite_brackets.id = ?)",
         {null_value(), null_value(), null_value(), null_value(), null_value(), bool_value(true),
          text_value("m")}},
        {"write_update_kumite_brackets_score",
         kumite_brackets::write_update_kumite_brackets_score(3, "n").sql,
         "UPDATE kumite_brackets SET score = ? WHERE (kumite_brackets.id = ?)",
         {int32_value(3), text_value("n")}},
        {"write_update_kumite_brackets_c1",
         kumite_brackets::write_update_kumite_brackets_c1(std::nullopt, "n").sql,
         "UPDATE kumite_brackets SET c1 = ? WHERE (kumite_brackets.id = ?)",
         {null_value(), text_value("n")}},
        {"write_update_kumite_brackets_vr_status",
         kumite_brackets::write_update_kumite_brackets_vr_status(false, "n").sql,
         "UPDATE kumite_brackets SET vr_status = ? WHERE (kumite_brackets.id = ?)",
         {bool_value(false), text_value("n")}},
    };
    test::expect_texts(db, cases);
}

// The insert names only the optional columns that hold a value, so an absent one is left to the
// table instead of being written as NULL. The text therefore changes with the fields that are
// filled.
TEST(KumiteBrackets, insert_leaves_absent_optional_columns_out) {
    auto db = test::migrated_db();
    KumiteBracket node{};
    node.id = "n1";
    node.kumite_tournament_id = "t0";
    node.vr_status = true;
    // Only the two ids and vr_status are expected, with three placeholders to match.
    EXPECT_EQ(
        kumite_brackets::write_insert_kumite_brackets(node).sql.text(),
        test::exact_text(db,
                         "INSERT INTO kumite_brackets (id, kumite_tournament_id, vr_status) VALUES (?, ?, ?) "
                         "RETURNING kumite_brackets.*"));
    // The status goes between kumite_tournament_id and vr_status, not at the end: the place of a
    // column is fixed and does not follow the order of assignment.
    node.status = "winner";
    EXPECT_EQ(
        kumite_brackets::write_insert_kumite_brackets(node).sql.text(),
        test::exact_text(db,
                         "INSERT INTO kumite_brackets (id, kumite_tournament_id, status, vr_status) VALUES "
                         "(?, ?, ?, ?) RETURNING kumite_brackets.*"));
    // From here the insert really runs, so the class and the pool t0 have to exist first.
    // Comparing the returned row with the whole node, status included, also shows that the columns
    // left out come back as absent.
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "t0", 0);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_insert_kumite_brackets(node))), node);
    // The new id avoids a clash with the stored n1, so the unknown pool is what makes the insert
    // fail, and the error has to say so by its kind.
    node.id = "n2";
    node.kumite_tournament_id = "none";
    EXPECT_EQ(run(db, kumite_brackets::write_insert_kumite_brackets(node)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
}

// The three pools belong to the same class and have the same tree, at pool numbers 0, 1 and 100. A
// statement that lost its pool condition could return a node of the right place but with the wrong
// prefix.
TEST(KumiteBrackets, lookups_and_standings_joins_on_a_decided_pool) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "t0", 0);
    test::insert_decided_kumite_pool(db, "t1", 1);
    test::insert_decided_kumite_pool(db, "t100", 100);
    // A decided match node holds its winner: Q2 carries athlete 3, who also stands in slot L3.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_select_kumite_brackets_by_id("t0Q2"))).athlete_id,
        3);
    // L8 is an empty slot. The node is found and only its athlete is absent, whereas an unknown
    // node id is reported as not found.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_brackets::write_select_kumite_bracket_by_tournament_and_id("t0", "t0L8")))
                  .athlete_id,
              std::nullopt);
    // Match numbers start again in each pool: t0 has a match 6 too, so the number identifies a
    // node only together with the pool.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_select_kumite_bracket_by_match_num("t1", 6))).id,
        "t1S2");
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_bracket_root("t1"))).id,
              "t1R");
    // Eight slots and 4 + 2 + 1 match nodes make 15.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_brackets_by_tournament("t0")))
                  .size(),
              15u);
    // Start 5 and count 2 give matches 6 and 7; the start itself is left out. The ids are compared
    // unsorted because the statement orders them by match number.
    EXPECT_EQ(ids(test::value_or_fail(
                  run(db, kumite_brackets::write_select_kumite_brackets_match_range("t0", 5, 2)))),
              (std::vector<std::string>{"t0S2", "t0R"}));
    // One parent is a semifinal and the other a match of the round before, so the children of both
    // levels come back in one list. The statement has no ORDER BY, hence the sorted comparison.
    const std::vector<std::string> parents{"t0S1", "t0Q4"};
    EXPECT_EQ(
        ids(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_brackets_by_parents(parents))),
            true),
        (std::vector<std::string>{"t0L7", "t0L8", "t0Q1", "t0Q2"}));

    // The loser is found from the tree and not from the status column. The grandparent has to be
    // the root, its left child is the semifinal, and the loser is the child of that semifinal
    // whose athlete differs from the semifinal's own. S1 does not hold Q2's athlete 3, so Q2 comes
    // back.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_select_kumite_left_semifinal_loser(10, 0))).id,
        "t0Q2");
    // The same path through the root's rgt_uuid: the semifinal is now S2, and Q3 is its child with
    // another athlete.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_select_kumite_right_semifinal_loser(10, 0))).id,
        "t0Q3");
    // The final needs one join less, since the parent is itself the root. This statement takes the
    // pool's id, while the semifinal ones take the class and the pool number.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_final_loser("t1"))).id,
              "t1S2");
    // The boundary pool belongs to the second list only: with 1, pool 0 is below, and pools 1 and
    // 100 are in the list from 1. Together the two lists cover the class without naming a root
    // twice.
    EXPECT_EQ(
        ids(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_pool_winners_below(10, 1)))),
        (std::vector<std::string>{"t0R"}));
    EXPECT_EQ(
        ids(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_pool_winners_from(10, 1)))),
        (std::vector<std::string>{"t1R", "t100R"}));

    // An undecided final has no runner-up, nor a root without an athlete a winner.
    test::exec_or_fail(db, "UPDATE kumite_brackets SET athlete_id = NULL WHERE id IN ('t1R', 't0S1');");
    // With no athlete in the parent, the comparison athlete_id != athlete_id gives NULL, which a
    // WHERE clause does not accept. Neither side is then taken for the loser. The same holds for
    // the emptied semifinal S1 in the next check.
    EXPECT_TRUE(run(db, kumite_brackets::write_select_kumite_final_loser("t1")).error().is_not_found());
    EXPECT_TRUE(
        run(db, kumite_brackets::write_select_kumite_left_semifinal_loser(10, 0)).error().is_not_found());
    // The root t1R still exists but has lost its athlete, so the IS NOT NULL condition drops it
    // and the list goes on with t100R.
    EXPECT_EQ(
        ids(test::value_or_fail(run(db, kumite_brackets::write_select_kumite_pool_winners_from(10, 1)))),
        (std::vector<std::string>{"t100R"}));
}

// The statements run in the order of a decision: the status of one side, the status of its
// sibling, then the athlete copied up into the match node. The second half takes the decision
// back.
TEST(KumiteBrackets, a_decision_and_its_undo_change_the_sides_and_the_match_node) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "t0", 0);
    // The fixture arrives decided, so Q1 is emptied first. The athlete found in it later can then
    // only come from the update under test.
    test::exec_or_fail(
        db, "UPDATE kumite_brackets SET athlete_id = NULL, athlete_name = NULL WHERE id = 't0Q1';");
    // Without RETURNING the result is the number of changed rows, here 1; the RETURNING forms give
    // back the node itself.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_update_kumite_bracket_status("hantai", "t0L2"))),
        1);
    // The sibling is addressed as the child of t0Q1 that is not t0L2, which leaves t0L1. Its
    // status is derived from that of the other side: hantai on one side makes the other a loser.
    auto sibling = test::value_or_fail(run(db, kumite_brackets::write_update_kumite_sibling_status(
                                                   sibling_status_after("hantai"), "t0L2", "t0Q1")));
    EXPECT_EQ(sibling.id, "t0L1");
    EXPECT_EQ(sibling.status, "loser");
    // The flag is lowered in this copy only, not in the row of t0L2. Seeing false in the match
    // node afterwards proves that participant_of carries vr_status upwards along with the athlete.
    auto side = test::value_or_fail(run(db, kumite_brackets::write_select_kumite_brackets_by_id("t0L2")));
    side.vr_status = false;
    auto match =
        test::value_or_fail(run(db, kumite_brackets::write_update_kumite_bracket_participant_returning(
                                        kumite_brackets::participant_of(side), "t0Q1")));
    EXPECT_EQ(match.athlete_id, 2);
    EXPECT_EQ(match.athlete_name, "A2");
    EXPECT_FALSE(match.vr_status);

    // An empty participant clears the athlete columns but sets vr_status to true, which reads back
    // as 1. The undone match node does not keep the false it took over from its winner.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_update_kumite_bracket_participant({}, "t0Q1"))),
        1);
    EXPECT_EQ(
        test::rows(db, "SELECT athlete_id, athlete_name, vr_status FROM kumite_brackets WHERE id = 't0Q1'"),
        (std::vector<std::vector<std::string>>{{"NULL", "NULL", "1"}}));
    // Here nullopt is written as NULL and clears the column, unlike in the insert, where an absent
    // status is left out of the statement.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_update_kumite_bracket_status_returning(
                                              std::nullopt, "t0L1")))
                  .status,
              std::nullopt);
    // The root has no parent to pass, and parent_id = NULL holds for no row, not even for the
    // roots whose parent_id is NULL. Nothing is changed, and as no row is returned the result is
    // not found.
    EXPECT_TRUE(run(db, kumite_brackets::write_update_kumite_sibling_status("loser", "t0R", std::nullopt))
                    .error()
                    .is_not_found());
}

// These updates report only how many rows they changed, so the stored values are read back with
// plain SQL. There they appear as text, with false as 0.
TEST(KumiteBrackets, score_penalty_and_review_updates_change_one_node) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "t0", 0);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_update_kumite_brackets_score(2, "t0L1"))),
              1);
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_update_kumite_brackets_c1("chui1", "t0L1"))),
              1);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_update_kumite_brackets_vr_status(false, "t0L1"))),
        1);
    EXPECT_EQ(test::rows(db, "SELECT score, c1, vr_status FROM kumite_brackets WHERE id = 't0L1'"),
              (std::vector<std::vector<std::string>>{{"2", "chui1", "0"}}));
    // A penalty is taken back by writing NULL over chui1, through the same statement that set it.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_update_kumite_brackets_c1(std::nullopt, "t0L1"))),
        1);
    EXPECT_EQ(test::column(db, "SELECT c1 FROM kumite_brackets WHERE id = 't0L1'"),
              std::vector<std::string>{"NULL"});
    // An unknown id is not an error for an update that counts: the result is 0 changed rows, and a
    // caller who needs the node to exist has to look at the count.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_brackets::write_update_kumite_brackets_score(2, "none"))),
              0);
}

// The number of placeholders is part of the text, so every list length makes a statement of its
// own. The limit keeps lists of many different lengths from filling the cache.
TEST(KumiteBrackets,
     fixed_texts_and_short_in_lists_are_reused_from_the_cache_and_long_lists_prepared_per_run) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "t0", 0);
    const std::vector<std::string> parents{"t0S1"};
    EXPECT_TRUE(kumite_brackets::write_select_kumite_brackets_by_id("x").sql.cacheable());
    EXPECT_TRUE(kumite_brackets::write_select_kumite_brackets_by_parents(parents).sql.cacheable());
    // One id more than the limit, which is the first length that is no longer cached. The repeated
    // id does no harm, since only the length shapes the text.
    const std::vector<std::string> many(models::MAX_CACHED_IN_LIST + 1, "t0S1");
    EXPECT_FALSE(kumite_brackets::write_select_kumite_brackets_by_parents(many).sql.cacheable());
    // The same prepared statement serves two runs with their own values.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_select_kumite_brackets_by_id("t0L3"))).athlete_id,
        3);
    // Were the value of the first run still bound, athlete 3 would come back again.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_brackets::write_select_kumite_brackets_by_id("t0L4"))).athlete_id,
        4);
    // A run without a hit after two with one: no row of an earlier run may be left behind.
    EXPECT_TRUE(run(db, kumite_brackets::write_select_kumite_brackets_by_id("t0L9")).error().is_not_found());
}

}  // namespace
}  // namespace quorvanel::models::kumite_brackets_test
