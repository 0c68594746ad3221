// The statements of the kata tree nodes: texts, values, and what they find and change in a small
// class with three pools.
#include "models/kata_brackets.hpp"

#include <gtest/gtest.h>

#include "models/tree_statements.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models {
namespace {

// Class 10: pool 0 ("p0") has a final F over the semifinals SL (won by A over B) and SR (C against D,
// undecided); pool 1 ("p1") a decided final R1 (X beat Y); pool 2 ("p2") a root held by team 7.
void seed_tree(Connection& db) {
    // The event classes come first because the teams and pools inserted below name class 10 as
    // theirs.
    test::seed_event_classes(db);
    // A decided match is one whose node carries the same participant as one of its children. SL
    // holds athlete 1 as A does, so B, with athlete 2, is the loser; F and SR hold nobody and
    // count as open. The leaves have no match number, only a parent. R2 gets its team in a
    // separate UPDATE because the column list shared by all the rows has no contingent_team_id.
    test::exec_or_fail(
        db,
        "INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id) VALUES "
        "(7, 70, 'Team A', 'North', 10);"
        "INSERT INTO kata_tournaments (id, event_class_id, pool, checksum) VALUES "
        "('p0', 10, 0, 'a'), ('p1', 10, 1, 'b'), ('p2', 10, 2, 'c');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, parent_id, lft_uuid, rgt_uuid, type_, "
        "athlete_id, athlete_name) VALUES "
        "('F', 'p0', 3, NULL, 'SL', 'SR', 'athlete', NULL, NULL),"
        "('SL', 'p0', 1, 'F', 'A', 'B', 'athlete', 1, 'Aiko'),"
        "('SR', 'p0', 2, 'F', 'C', 'D', 'athlete', NULL, NULL),"
        "('A', 'p0', NULL, 'SL', NULL, NULL, 'athlete', 1, 'Aiko'),"
        "('B', 'p0', NULL, 'SL', NULL, NULL, 'athlete', 2, 'Ben'),"
        "('C', 'p0', NULL, 'SR', NULL, NULL, 'athlete', 3, 'Chie'),"
        "('D', 'p0', NULL, 'SR', NULL, NULL, 'athlete', 4, 'Dan'),"
        "('R1', 'p1', 1, NULL, 'X', 'Y', 'athlete', 5, 'Xu'),"
        "('X', 'p1', NULL, 'R1', NULL, NULL, 'athlete', 5, 'Xu'),"
        "('Y', 'p1', NULL, 'R1', NULL, NULL, 'athlete', 6, 'Yui'),"
        "('R2', 'p2', 1, NULL, NULL, NULL, 'team', NULL, NULL);"
        "UPDATE kata_brackets SET contingent_team_id = 7 WHERE id = 'R2';");
}

// Keeps the rows in the order the statement returned them, so a comparison with a list of ids
// checks the ORDER BY as well as the selection.
std::vector<std::string> ids(const std::vector<KataBracket>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Only texts and bound values are compared here, so the tables stay unseeded; the later tests run
// the statements on rows. Two details of the texts matter for NULL: the loser queries use !=,
// which is not true when either athlete is NULL, so an open match yields no loser, and the sibling
// update compares the parent with =, which no row satisfies when NULL is bound.
TEST(KataBrackets, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // Each case gives a label, the built statement, the expected text and the values in the order
    // of their placeholders. The match range takes a start and a length: 5 and 2 bind 5 and 7, and
    // with > and <= that selects matches 6 and 7. An empty parent list turns into the condition
    // 1=0 with nothing bound, so it stays a valid statement that selects no row. Single-row
    // lookups bind their limit of 1 as a value too.
    const std::vector<test::TextCase> cases = {
        {"write_select_kata_brackets_by_id",
         kata_brackets::write_select_kata_brackets_by_id("n").sql,
         "SELECT kata_brackets.* FROM kata_brackets WHERE (kata_brackets.id = ?) LIMIT ?",
         {text_value("n"), int64_value(1)}},
        {"write_select_kata_bracket_node_by_id",
         kata_brackets::write_select_kata_bracket_node_by_id("n").sql,
         "SELECT kata_brackets.* FROM kata_brackets WHERE (kata_brackets.id = ?) LIMIT ?",
         {text_value("n"), int64_value(1)}},
        {"write_select_kata_bracket_by_tournament_and_id",
         kata_brackets::write_select_kata_bracket_by_tournament_and_id("p", "").sql,
         "SELECT kata_brackets.* FROM kata_brackets WHERE ((kata_brackets.kata_tournament_id = ?) AND "
         "(kata_brackets.id = ?)) LIMIT ?",
         {text_value("p"), text_value(""), int64_value(1)}},
        {"write_select_kata_bracket_by_match_num",
         kata_brackets::write_select_kata_bracket_by_match_num("p", 4).sql,
         "SELECT kata_brackets.* FROM kata_brackets WHERE ((kata_brackets.kata_tournament_id = ?) AND "
         "(kata_brackets.match_num = ?)) LIMIT ?",
         {text_value("p"), int32_value(4), int64_value(1)}},
        {"kata_brackets::write_select_kata_bracket_root",
         kata_brackets::write_select_kata_bracket_root("p").sql,
         "SELECT kata_brackets.* FROM kata_brackets WHERE ((kata_brackets.kata_tournament_id = ?) AND "
         "(kata_brackets.parent_id IS NULL)) LIMIT ?",
         {text_value("p"), int64_value(1)}},
        {"write_select_kata_brackets_match_range",
         kata_brackets::write_select_kata_brackets_match_range("p", 5, 2).sql,
         "SELECT kata_brackets.* FROM kata_brackets WHERE (((kata_brackets.kata_tournament_id = ?) AND "
         "(kata_brackets.match_num > ?)) AND (kata_brackets.match_num <= ?)) ORDER BY "
         "kata_brackets.match_num ASC",
         {text_value("p"), int32_value(5), int32_value(7)}},
        {"write_select_kata_bracket_with_team_by_id",
         kata_brackets::write_select_kata_bracket_with_team_by_id("n").sql,
         "SELECT kata_brackets.*, contingent_teams.* FROM (kata_brackets LEFT OUTER JOIN contingent_teams ON "
         "(kata_brackets.contingent_team_id = contingent_teams.id)) WHERE (kata_brackets.id = ?) LIMIT ?",
         {text_value("n"), int64_value(1)}},
        {"write_select_kata_brackets_with_teams_by_tournament",
         kata_brackets::write_select_kata_brackets_with_teams_by_tournament("p").sql,
         "SELECT kata_brackets.*, contingent_teams.* FROM (kata_brackets LEFT OUTER JOIN contingent_teams ON "
         "(kata_brackets.contingent_team_id = contingent_teams.id)) WHERE (kata_brackets.kata_tournament_id "
         "= ?) "
         "ORDER BY kata_brackets.match_num DESC",
         {text_value("p")}},
        {"write_select_kata_brackets_with_teams_by_parents",
         kata_brackets::write_select_kata_brackets_with_teams_by_parents(std::vector<std::string>{"a", "b"})
             .sql,
         "SELECT kata_brackets.*, contingent_teams.* FROM (kata_brackets LEFT OUTER JOIN contingent_teams ON "
         "(kata_brackets.contingent_team_id = contingent_teams.id)) WHERE (kata_brackets.parent_id IN (?, "
         "?))",
         {text_value("a"), text_value("b")}},
        {"write_select_kata_brackets_with_teams_by_parents, none",
         kata_brackets::write_select_kata_brackets_with_teams_by_parents({}).sql,
         "SELECT kata_brackets.*, contingent_teams.* FROM (kata_brackets LEFT OUTER JOIN contingent_teams ON "
         "(kata_brackets.contingent_team_id = contingent_teams.id)) WHERE (1=0)",
         {}},
        {"write_select_kata_left_semifinal_loser",
         kata_brackets::write_select_kata_left_semifinal_loser(10, 0).sql,
         "SELECT kata_brackets.* FROM (((kata_brackets INNER JOIN kata_tournaments ON "
         "(kata_brackets.kata_tournament_id = kata_tournaments.id)) INNER JOIN kata_brackets AS "
         "bracket_parent ON "
         "(bracket_parent.id = kata_brackets.parent_id)) INNER JOIN kata_brackets AS bracket_grandparent ON "
         "(bracket_grandparent.lft_uuid = bracket_parent.id)) WHERE ((((kata_tournaments.event_class_id = ?) "
         "AND "
         "(kata_tournaments.pool = ?)) AND (bracket_parent.athlete_id != kata_brackets.athlete_id)) AND "
         "(bracket_grandparent.parent_id IS NULL)) LIMIT ?",
         {int64_value(10), int32_value(0), int64_value(1)}},
        {"write_select_kata_right_semifinal_loser",
         kata_brackets::write_select_kata_right_semifinal_loser(10, 0).sql,
         "SELECT kata_brackets.* FROM (((kata_brackets INNER JOIN kata_tournaments ON "
         "(kata_brackets.kata_tournament_id = kata_tournaments.id)) INNER JOIN kata_brackets AS "
         "bracket_parent ON "
         "(bracket_parent.id = kata_brackets.parent_id)) INNER JOIN kata_brackets AS bracket_grandparent ON "
         "(bracket_grandparent.rgt_uuid = bracket_parent.id)) WHERE ((((kata_tournaments.event_class_id = ?) "
         "AND "
         "(kata_tournaments.pool = ?)) AND (bracket_parent.athlete_id != kata_brackets.athlete_id)) AND "
         "(bracket_grandparent.parent_id IS NULL)) LIMIT ?",
         {int64_value(10), int32_value(0), int64_value(1)}},
        {"write_select_kata_final_loser",
         kata_brackets::write_select_kata_final_loser("p").sql,
         "SELECT kata_brackets.* FROM (kata_brackets INNER JOIN kata_brackets AS bracket_parent ON "
         "(bracket_parent.id = kata_brackets.parent_id)) WHERE (((kata_brackets.kata_tournament_id = ?) AND "
         "(bracket_parent.athlete_id != kata_brackets.athlete_id)) AND (bracket_parent.parent_id IS NULL)) "
         "LIMIT ?",
         {text_value("p"), int64_value(1)}},
        {"write_select_kata_pool_winners_below",
         kata_brackets::write_select_kata_pool_winners_below(10, 3).sql,
         "SELECT kata_brackets.* FROM (kata_brackets INNER JOIN kata_tournaments ON "
         "(kata_brackets.kata_tournament_id "
         "= kata_tournaments.id)) WHERE ((((kata_tournaments.event_class_id = ?) AND (kata_tournaments.pool "
         "< ?)) "
         "AND (kata_brackets.parent_id IS NULL)) AND ((kata_brackets.athlete_id IS NOT NULL) OR "
         "(kata_brackets.contingent_team_id IS NOT NULL))) ORDER BY kata_tournaments.pool ASC",
         {int64_value(10), int32_value(3)}},
        {"write_select_kata_pool_winners_from",
         kata_brackets::write_select_kata_pool_winners_from(10, 3).sql,
         "SELECT kata_brackets.* FROM (kata_brackets INNER JOIN kata_tournaments ON "
         "(kata_brackets.kata_tournament_id "
         "= kata_tournaments.id)) WHERE ((((kata_tournaments.event_class_id = ?) AND (kata_tournaments.pool "
         ">= ?)) "
         "AND (kata_brackets.parent_id IS NULL)) AND ((kata_brackets.athlete_id IS NOT NULL) OR "
         "(kata_brackets.contingent_team_id IS NOT NULL))) ORDER BY kata_tournaments.pool ASC",
         {int64_value(10), int32_value(3)}},
        {"write_update_kata_bracket_status_returning",
         kata_brackets::write_update_kata_bracket_status_returning(std::nullopt, "n").sql,
         "UPDATE kata_brackets SET status = ? WHERE (kata_brackets.id = ?) RETURNING kata_brackets.*",
         {null_value(), text_value("n")}},
        {"write_update_kata_sibling_status",
         kata_brackets::write_update_kata_sibling_status("loser", "n", std::string("p")).sql,
         "UPDATE kata_brackets SET status = ? WHERE ((kata_brackets.id IS NOT ?) AND "
         "(kata_brackets.parent_id = ?)) "
         "RETURNING kata_brackets.*",
         {text_value("loser"), text_value("n"), text_value("p")}},
        {"write_update_kata_bracket_participant_returning",
         kata_brackets::write_update_kata_bracket_participant_returning(
             {9, "Aiko", "Ai", "Dojo", "North", std::nullopt}, "m")
             .sql,
         "UPDATE kata_brackets SET athlete_id = ?, athlete_name = ?, athlete_nickname = ?, athlete_school = "
         "?, "
         "athlete_contingent = ?, contingent_team_id = ? WHERE (kata_brackets.id = ?) RETURNING "
         "kata_brackets.*",
         {int64_value(9), text_value("Aiko"), text_value("Ai"), text_value("Dojo"), text_value("North"),
          null_value(), text_value("m")}},
        {"write_update_kata_bracket_status",
         kata_brackets::write_update_kata_bracket_status("winner", "n").sql,
         "UPDATE kata_brackets SET status = ? WHERE (kata_brackets.id = ?)",
         {text_value("winner"), text_value("n")}},
        {"write_update_kata_bracket_participant",
         kata_brackets::write_update_kata_bracket_participant({}, "m").sql,
         "UPDATE kata_brackets SET athlete_id = ?, athlete_name = ?, athlete_nickname = ?, athlete_school = "
         "?, "
         "athlete_contingent = ?, contingent_team_id = ? WHERE (kata_brackets.id = ?)",
         {null_value(), null_value(), null_value(), null_value(), null_value(), null_value(),
          text_value("m")}},
        {"write_update_kata_brackets_total_score",
         kata_brackets::write_update_kata_brackets_total_score(8.5f, "n").sql,
         "UPDATE kata_brackets SET total_score = ? WHERE (kata_brackets.id = ?)",
         {real_value(8.5), text_value("n")}},
        {"write_clear_kata_brackets_total_score",
         kata_brackets::write_clear_kata_brackets_total_score("n").sql,
         "UPDATE kata_brackets SET total_score = ? WHERE (kata_brackets.id = ?)",
         {null_value(), text_value("n")}},
        {"write_update_kata_brackets_kata",
         kata_brackets::write_update_kata_brackets_kata("Unsu", "n").sql,
         "UPDATE kata_brackets SET kata = ? WHERE (kata_brackets.id = ?)",
         {text_value("Unsu"), text_value("n")}},
        {"write_update_kata_brackets_scoring_mode",
         kata_brackets::write_update_kata_brackets_scoring_mode("points", "n").sql,
         "UPDATE kata_brackets SET scoring_mode = ? WHERE (kata_brackets.id = ?)",
         {text_value("points"), text_value("n")}},
    };
    // The score 8.5 has an exact binary form, so the float passed to the builder and the expected
    // real value can be equal without a tolerance.
    test::expect_texts(db, cases);
}

// The column list depends on which optionals hold a value. A column left out takes the default of
// the schema, whereas a bound NULL would override it, so the text differs from node to node and
// has to be checked for sparse and full nodes alike.
TEST(KataBrackets, insert_leaves_absent_optional_columns_out) {
    auto db = test::migrated_db();
    // Only the three values that are not optional are set, which gives the shortest column list
    // the insert can have.
    KataBracket bare{};
    bare.id = "n1";
    bare.kata_tournament_id = "p0";
    bare.type_ = "athlete";
    auto q = kata_brackets::write_insert_kata_brackets(bare);
    EXPECT_EQ(q.sql.text(),
              test::exact_text(db,
                               "INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES "
                               "(?, ?, ?) RETURNING kata_brackets.*"));
    // The values have to follow the column list exactly, since the placeholders are matched by
    // position alone.
    EXPECT_EQ(q.sql.values(), (std::vector{text_value("n1"), text_value("p0"), text_value("athlete")}));

    // The initializer is positional, so it relies on the order in which KataBracket declares its
    // members; a member added in the middle would shift the values after it. The last one,
    // scoring_mode, is left absent to show that a single missing value drops just its own column.
    KataBracket full{"n2",   "p0", "Unsu", 4,    "winner", 9.25f,   "F", "l",         "r",
                     "team", 9,    "Aiko", "Ai", "Dojo",   "North", 7,   std::nullopt};
    auto all_but_mode = kata_brackets::write_insert_kata_brackets(full);
    EXPECT_EQ(
        all_but_mode.sql.text(),
        test::exact_text(db,
                         "INSERT INTO kata_brackets (id, kata_tournament_id, kata, match_num, status, "
                         "total_score, parent_id, lft_uuid, rgt_uuid, type_, athlete_id, athlete_name, "
                         "athlete_nickname, athlete_school, athlete_contingent, contingent_team_id) VALUES "
                         "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING kata_brackets.*"));
    // One value for each of the sixteen named columns.
    EXPECT_EQ(all_but_mode.sql.values().size(), 16u);
    // With the mode set as well, the same node binds one value more, seventeen in all.
    full.scoring_mode = "points";
    EXPECT_EQ(kata_brackets::write_insert_kata_brackets(full).sql.values().size(), 17u);

    // The text checks above need no rows, but running the inserts does: the nodes refer to pool
    // p0, parent F and team 7. The child ids l and r exist nowhere, and the insert is still
    // expected to succeed.
    seed_tree(db);
    // The row that RETURNING gives back is compared with the whole struct, so the columns left out
    // of the insert must read back as absent optionals.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_insert_kata_brackets(bare))), bare);
    // With every member filled, this round trip covers the reading of each column, including the
    // float 9.25, which is exact.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_insert_kata_brackets(full))), full);
    bare.kata_tournament_id = "missing";
    // The id changes along with the pool. With n1 kept, the row would also collide with the one
    // stored above, and the error could be about the duplicate instead of the missing pool.
    bare.id = "n3";
    EXPECT_EQ(run(db, kata_brackets::write_insert_kata_brackets(bare)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
}

// Single-row lookups report not found when nothing matches, while the range lookup answers an
// empty list. Both outcomes are checked on the same seeded tree.
TEST(KataBrackets, lookups_find_nodes_by_id_pool_match_number_and_range) {
    auto db = test::migrated_db();
    seed_tree(db);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("B"))).athlete_name,
              "Ben");
    // Node A lies in p0, so both conditions hold.
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_by_tournament_and_id("p0", "A")))
            .id,
        "A");
    // The node exists, but in another pool: the pool id narrows the lookup and a matching node id
    // alone is not enough.
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_bracket_by_tournament_and_id("p1", "A"))
                    .error()
                    .is_not_found());
    // An empty id gets no special treatment. It is bound like any other text and simply matches no
    // node.
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_bracket_by_tournament_and_id("p0", ""))
                    .error()
                    .is_not_found());
    // Match numbers restart in each pool, as R1 and SL both have number 1, so the number is looked
    // up together with the pool.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_by_match_num("p0", 2))).id,
              "SR");
    // F is the one node of p0 without a parent, which is what makes it the root; its match number
    // plays no part.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_root("p0"))).id, "F");
    // Start 1 and length 2 mean numbers above 1 and up to 3, so SL with number 1 is left out and
    // SR (2) comes before F (3). The leaves drop out because their NULL number satisfies neither
    // comparison.
    EXPECT_EQ(
        ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_match_range("p0", 1, 2)))),
        (std::vector<std::string>{"SR", "F"}));
    // Start 3 and length 2 cover numbers 4 and 5. The final has number 3, and the start itself is
    // excluded, so nothing is left.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_match_range("p0", 3, 2)))
            .empty());
}

// The outer join keeps a node that has no team, and its NULL team columns must turn into an absent
// optional instead of a team with empty fields.
TEST(KataBrackets, nodes_come_with_the_team_they_hold_or_none) {
    auto db = test::migrated_db();
    seed_tree(db);
    auto team_root =
        test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_with_team_by_id("R2")));
    // A fatal assertion, because the next line dereferences the optional.
    ASSERT_TRUE(team_root.team);
    EXPECT_EQ(*team_root.team, (ContingentTeam{7, 70, "Team A", "North", 10}));
    // Node A holds an athlete, so the join finds no team for it and the node is still returned.
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_with_team_by_id("A"))).team,
        std::nullopt);

    std::vector<std::string> order;
    for (const auto& n : test::value_or_fail(
             run(db, kata_brackets::write_select_kata_brackets_with_teams_by_tournament("p0"))))
        order.push_back(n.bracket.id);
    // Three match nodes and four leaves. The size is asserted fatally since the range taken below
    // needs at least three elements.
    ASSERT_EQ(order.size(), 7u);
    // Descending match numbers give 3, 2, 1. SQLite treats NULL as smaller than any number, so the
    // four leaves come last, and as nothing orders them among themselves only the first three
    // places are compared.
    EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 3)),
              (std::vector<std::string>{"F", "SR", "SL"}));

    // The two parents belong to different pools: this lookup goes by parent id alone and is not
    // limited to one tournament.
    const std::vector<std::string> parents{"SL", "R1"};
    std::vector<std::string> children;
    for (const auto& n : test::value_or_fail(
             run(db, kata_brackets::write_select_kata_brackets_with_teams_by_parents(parents))))
        children.push_back(n.bracket.id);
    // The statement has no ORDER BY, so the ids are sorted before they are compared.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"A", "B", "X", "Y"}));
    // Without parents the condition is 1=0, which gives an empty list and no error.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_with_teams_by_parents({})))
            .empty());
}

// The joins work from the losing child upwards: its athlete must differ from the athlete of its
// parent. For a semifinal the parent must in turn be the left or right child of a node without a
// parent; for a final the parent itself must have none.
TEST(KataBrackets, standings_joins_find_losers_of_decided_matches_and_decided_roots) {
    auto db = test::migrated_db();
    seed_tree(db);
    // SL holds athlete 1. A has the same athlete and is filtered out, B has athlete 2 and remains,
    // and SL is the left child of the root F.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_left_semifinal_loser(10, 0))).id,
              "B");
    // The right semifinal is undecided, and pool 0's final too.
    EXPECT_TRUE(
        run(db, kata_brackets::write_select_kata_right_semifinal_loser(10, 0)).error().is_not_found());
    // F holds no athlete, so comparing it with athlete 1 of SL gives NULL, which does not pass the
    // WHERE clause.
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_final_loser("p0")).error().is_not_found());
    // R1 holds athlete 5, the one X has, so Y with athlete 6 is the loser.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_final_loser("p1"))).id, "Y");
    // Pool 1 has only two levels: no semifinal under a final.
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_left_semifinal_loser(10, 1)).error().is_not_found());

    // A root held by a contingent team counts as decided; pool 0's empty root does not.
    EXPECT_EQ(ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_pool_winners_below(10, 3)))),
              (std::vector<std::string>{"R1", "R2"}));
    // With bound 2, pool 2 itself falls outside and only R1 is left.
    EXPECT_EQ(ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_pool_winners_below(10, 2)))),
              (std::vector<std::string>{"R1"}));
    // The same bound is inclusive here, so the two queries split the pools at a number with no gap
    // and no overlap: pool 2 appears in this one only.
    EXPECT_EQ(ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_pool_winners_from(10, 2)))),
              (std::vector<std::string>{"R2"}));
}

// The steps run in the order of a real decision: the status of the chosen side, the opposite
// status of its sibling, then the winner copied into the match node. The standings queries look at
// that copied participant and not at the status.
TEST(KataBrackets, a_decision_updates_the_side_its_sibling_and_the_match_node) {
    auto db = test::migrated_db();
    seed_tree(db);
    // The plain update answers the number of rows it changed.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_bracket_status("winner", "C"))),
              1);
    // The sibling is found as the child of SR that is not C, so the caller needs only the chosen
    // side and its parent.
    auto sibling = test::value_or_fail(
        run(db, kata_brackets::write_update_kata_sibling_status(sibling_status_after("winner"), "C", "SR")));
    EXPECT_EQ(sibling.id, "D");
    EXPECT_EQ(sibling.status, "loser");

    // C is read back from the table so that the participant copied into the match is the stored
    // one.
    const auto c = test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("C")));
    auto match = test::value_or_fail(run(db, kata_brackets::write_update_kata_bracket_participant_returning(
                                                 kata_brackets::participant_of(c), "SR")));
    EXPECT_EQ(match.athlete_id, 3);
    EXPECT_EQ(match.athlete_name, "Chie");
    // The participant update writes all six columns, so an athlete moving up also clears any team
    // the node held.
    EXPECT_EQ(match.contingent_team_id, std::nullopt);
    // SR now holds athlete 3 and D has athlete 4, so the join that found nothing in the seeded
    // tree yields D.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_right_semifinal_loser(10, 0))).id,
              "D");

    // Undoing: the match node is emptied and both children lose their status.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_bracket_participant({}, "SR"))),
              1);
    // Read with plain SQL, so the check for NULL does not depend on how the model reads a row.
    EXPECT_EQ(
        test::rows(db,
                   "SELECT athlete_id, athlete_name, contingent_team_id FROM kata_brackets WHERE id = 'SR'"),
        (std::vector<std::vector<std::string>>{{"NULL", "NULL", "NULL"}}));
    EXPECT_EQ(test::value_or_fail(
                  run(db, kata_brackets::write_update_kata_bracket_status_returning(std::nullopt, "C")))
                  .status,
              std::nullopt);
    // No row has the empty id. The form with RETURNING reports that as not found, where the plain
    // update would answer a count of 0.
    EXPECT_TRUE(run(db, kata_brackets::write_update_kata_bracket_status_returning(std::nullopt, ""))
                    .error()
                    .is_not_found());

    // A root has no sibling: nothing changes and the runner hears not found.
    EXPECT_TRUE(run(db, kata_brackets::write_update_kata_sibling_status("loser", "F", std::nullopt))
                    .error()
                    .is_not_found());
    // The seed sets no status, and the status of C was cleared above, so the one row counted is D
    // with its loser status.
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kata_brackets WHERE status IS NOT NULL"),
              std::vector<std::string>{"1"});
}

// Of the statuses tried, just winner and hantai make the sibling the loser; the others, the empty
// text among them, make it the winner.
TEST(KataBrackets, a_win_or_a_decision_win_makes_the_other_side_the_loser) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"winner", "loser"}, {"hantai", "loser"}, {"loser", "winner"}, {"kiken", "winner"}, {"", "winner"}};
    for (const auto& [status, sibling] : cases) EXPECT_EQ(sibling_status_after(status), sibling) << status;
}

// Each update is followed by reading the node through the model, so a value written to the wrong
// column would show up.
TEST(KataBrackets, single_column_updates_change_one_node) {
    auto db = test::migrated_db();
    seed_tree(db);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_total_score(24.5f, "A"))),
              1);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_kata("Unsu", "A"))), 1);
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_scoring_mode("points", "A"))),
        1);
    auto a = test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("A")));
    EXPECT_EQ(a.total_score, 24.5f);
    EXPECT_EQ(a.kata, "Unsu");
    EXPECT_EQ(a.scoring_mode, "points");
    // Clearing stores NULL and not zero, so a side without a total stays distinct from one that
    // scored 0.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_clear_kata_brackets_total_score("A"))), 1);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("A"))).total_score,
              std::nullopt);
    // An unknown id is no error for a plain update: the count is 0, and it is up to the caller to
    // notice.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_kata("Unsu", "none"))),
              0);
}

}  // namespace
}  // namespace quorvanel::models
