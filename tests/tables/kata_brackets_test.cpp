// The statements of the kata tree nodes: texts, values, and what they find and change in a small
// class with three pools.
#include "models/tables/kata_brackets.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "models/brackets/pool_builders.hpp"
#include "models/db/ids.hpp"
#include "models/sql/tree_statements.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::kata_brackets_test {
namespace {

// Class 10: pool 0 ("p0") has a final F over the semifinals SL (won by A over B) and SR (C against D,
// undecided); pool 1 ("p1") a decided final R1 (X beat Y); pool 2 ("p2") a root held by team 7.
void seed_tree(Connection& db) {
    // The event classes go in first, because the team and the three pools inserted below all name
    // class 10.
    test::seed_event_classes(db);
    // Parents are listed before their children, while lft_uuid and rgt_uuid may name rows that
    // come later in the same insert. Only match nodes carry a match_num; entrants leave it NULL. A
    // decided match repeats its winner's athlete: SL holds athlete 1, the same as its child A,
    // whereas SR and F hold nobody. The standings tests depend on exactly this difference. R2 gets
    // its team in a separate update because the insert's column list has no contingent_team_id.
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

// Keeps the rows in the order they were returned, so comparing the result with a list also checks
// the statement's ORDER BY.
std::vector<std::string> ids(const std::vector<KataBracket>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// Checks the SQL text and the bound values side by side. Two values bound in the wrong order would
// leave the text unchanged, so the text alone would not reveal it.
TEST(KataBrackets, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // Row limits are bound as values, which is why many of the lists end in int64_value(1). The
    // match range takes a start and a count: (5, 2) binds 5 and 5 + 2 = 7 with > and <=, so it
    // covers matches 6 and 7 but not 5 itself. An empty parent list turns into (1=0) with nothing
    // bound, which stays valid SQL and selects no row. An absent status or participant field is
    // bound as NULL, so the column is overwritten instead of being left as it was.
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
    test::expect_texts(db, cases);
}

// The insert builds its column list from the fields that are set. First the text is checked for a
// nearly empty and a nearly full node, then both are really stored and compared with what
// RETURNING gives back.
TEST(KataBrackets, insert_leaves_absent_optional_columns_out) {
    auto db = test::migrated_db();
    // Value initialisation leaves every optional field absent, so the three fields set below are
    // the only ones the insert should name.
    KataBracket bare{};
    bare.id = "n1";
    bare.kata_tournament_id = "p0";
    bare.type_ = "athlete";
    auto q = kata_brackets::write_insert_kata_brackets(bare);
    EXPECT_EQ(q.sql.text(),
              test::exact_text(db,
                               "INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES "
                               "(?, ?, ?) RETURNING kata_brackets.*"));
    // The values follow the order of the column list: id, pool, type.
    EXPECT_EQ(q.sql.values(), (std::vector{text_value("n1"), text_value("p0"), text_value("athlete")}));

    // The initialiser is positional and follows the order in which KataBracket declares its
    // fields. The last one, scoring_mode, is left absent here, so inserting a new field in the
    // middle of the struct would shift the values after it.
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
    // The node has 17 fields and one of them is absent, which leaves 16 columns and 16 values.
    EXPECT_EQ(all_but_mode.sql.values().size(), 16u);
    // Setting the last absent field must add exactly one more value, giving 17.
    full.scoring_mode = "points";
    EXPECT_EQ(kata_brackets::write_insert_kata_brackets(full).sql.values().size(), 17u);

    // The text checks above need no rows. The inserts that follow are really run, and they refer
    // to pool p0 and, in the full node, to parent F and team 7, so the tree has to exist by now.
    seed_tree(db);
    // The columns left out of the insert must come back as absent fields; a column default that
    // filled one of them in would break this equality.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_insert_kata_brackets(bare))), bare);
    // The score 9.25 has an exact binary form, so it survives the trip through the database and
    // can be compared without a tolerance.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_insert_kata_brackets(full))), full);
    // The id changes along with the pool, because n1 is already stored. With the old id the insert
    // could fail on a duplicate key and the test would not show which rule was broken.
    bare.kata_tournament_id = "missing";
    bare.id = "n3";
    EXPECT_EQ(run(db, kata_brackets::write_insert_kata_brackets(bare)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);
}

// Each lookup is run against a tree in which several pools have similar nodes, so a missing pool
// condition would find a wrong row or one too many.
TEST(KataBrackets, lookups_find_nodes_by_id_pool_match_number_and_range) {
    auto db = test::migrated_db();
    seed_tree(db);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("B"))).athlete_name,
              "Ben");
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_by_tournament_and_id("p0", "A")))
            .id,
        "A");
    // Node A exists, but in p0. Asking for it through p1 must fail, which shows that the pool
    // condition is applied together with the id.
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_bracket_by_tournament_and_id("p1", "A"))
                    .error()
                    .is_not_found());
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_bracket_by_tournament_and_id("p0", ""))
                    .error()
                    .is_not_found());
    // Match 2 exists only in p0, and the number is looked up within that pool.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_by_match_num("p0", 2))).id,
              "SR");
    // F, R1 and R2 all have a NULL parent_id, so the pool condition is what singles out F.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_root("p0"))).id, "F");
    // Start 1 with count 2 means match_num > 1 and <= 3, which gives SR (2) and F (3) and leaves
    // out SL (1). Entrants drop out as well, since comparing their NULL match_num is never true.
    EXPECT_EQ(
        ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_match_range("p0", 1, 2)))),
        (std::vector<std::string>{"SR", "F"}));
    // Start 3 with count 2 looks for matches 4 and 5, and the pool ends at 3. A list statement
    // answers this with an empty list, not with the not found error of the single row lookups.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_match_range("p0", 3, 2)))
            .empty());
}

// The team comes from a left outer join, so a node without one must still be returned. The three
// statements tried here select by node id, by pool and by a list of parents.
TEST(KataBrackets, nodes_come_with_the_team_they_hold_or_none) {
    auto db = test::migrated_db();
    seed_tree(db);
    auto team_root =
        test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_with_team_by_id("R2")));
    // An assertion that ends the test, because the next check dereferences the team.
    ASSERT_TRUE(team_root.team);
    EXPECT_EQ(*team_root.team, (ContingentTeam{7, 70, "Team A", "North", 10}));
    // Node A holds an athlete and no team. The outer join keeps its row and the absent team
    // columns become an empty optional; an inner join would lose the node.
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_bracket_with_team_by_id("A"))).team,
        std::nullopt);

    // Collects the ids in the order the statement gave them.
    std::vector<std::string> order;
    for (const auto& n : test::value_or_fail(
             run(db, kata_brackets::write_select_kata_brackets_with_teams_by_tournament("p0"))))
        order.push_back(n.bracket.id);
    // The three matches and four entrants of p0 make seven. The assertion also protects begin() +
    // 3 below from running past the end.
    ASSERT_EQ(order.size(), 7u);
    // Sorting by match_num downwards gives F (3), SR (2), SL (1), with the unnumbered entrants
    // after them. The statement sets no order among those four, so only the first three ids are
    // compared.
    EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 3)),
              (std::vector<std::string>{"F", "SR", "SL"}));

    // The two parents belong to different pools, p0 and p1. The statement filters by parent only,
    // so children from both pools are expected.
    const std::vector<std::string> parents{"SL", "R1"};
    std::vector<std::string> children;
    for (const auto& n : test::value_or_fail(
             run(db, kata_brackets::write_select_kata_brackets_with_teams_by_parents(parents))))
        children.push_back(n.bracket.id);
    // The statement has no ORDER BY, so the ids are sorted before the comparison to keep the test
    // independent of row order.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"A", "B", "X", "Y"}));
    // Without parents the statement still runs and gives an empty list.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_with_teams_by_parents({})))
            .empty());
}

// These statements find a loser by comparing a child's athlete_id with that of its parent, which
// holds the winner. They need no separate check for undecided matches: a comparison with a NULL
// athlete_id is never true in SQL, so such a match yields no row.
TEST(KataBrackets, standings_joins_find_losers_of_decided_matches_and_decided_roots) {
    auto db = test::migrated_db();
    seed_tree(db);
    // SL is the left child of the root F and holds athlete 1. Its child A has the same athlete and
    // is dropped; B has athlete 2 and is the loser.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_left_semifinal_loser(10, 0))).id,
              "B");
    // The right semifinal is undecided, and pool 0's final too.
    EXPECT_TRUE(
        run(db, kata_brackets::write_select_kata_right_semifinal_loser(10, 0)).error().is_not_found());
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_final_loser("p0")).error().is_not_found());
    // R1 holds athlete 5. X is athlete 5 too, so Y with athlete 6 remains.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_final_loser("p1"))).id, "Y");
    // Pool 1 has only two levels: no semifinal under a final.
    EXPECT_TRUE(run(db, kata_brackets::write_select_kata_left_semifinal_loser(10, 1)).error().is_not_found());

    // A root held by a contingent team counts as decided; pool 0's empty root does not.
    EXPECT_EQ(ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_pool_winners_below(10, 3)))),
              (std::vector<std::string>{"R1", "R2"}));
    // The upper bound is exclusive: "below 2" covers pools 0 and 1, and pool 0 has an empty root,
    // so R1 is all that is left.
    EXPECT_EQ(ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_pool_winners_below(10, 2)))),
              (std::vector<std::string>{"R1"}));
    // The lower bound is inclusive, so pool 2 itself is covered. With the same limit, the two
    // statements split the pools of a class without overlap or gap.
    EXPECT_EQ(ids(test::value_or_fail(run(db, kata_brackets::write_select_kata_pool_winners_from(10, 2)))),
              (std::vector<std::string>{"R2"}));
}

// Goes through one decision in the right semifinal SR step by step: the status of the chosen side,
// the status of its sibling, then the participant copied into the match node. Afterwards parts of
// it are undone.
TEST(KataBrackets, a_decision_updates_the_side_its_sibling_and_the_match_node) {
    auto db = test::migrated_db();
    seed_tree(db);
    // The plain update reports how many rows it changed, so 1 confirms that C was found.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_bracket_status("winner", "C"))),
              1);
    // The sibling is found as the node that has the same parent but not the same id. Under SR that
    // leaves D, the only row RETURNING can give back.
    auto sibling = test::value_or_fail(
        run(db, kata_brackets::write_update_kata_sibling_status(sibling_status_after("winner"), "C", "SR")));
    EXPECT_EQ(sibling.id, "D");
    EXPECT_EQ(sibling.status, "loser");

    // Reads C from the database so that the participant fields copied into SR are the stored ones.
    const auto c = test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("C")));
    // Copying the winner's participant fields into the match node is what makes the match count as
    // decided for the standings statements.
    auto match = test::value_or_fail(run(db, kata_brackets::write_update_kata_bracket_participant_returning(
                                                 kata_brackets::participant_of(c), "SR")));
    // SR was empty before. It now carries athlete 3, just like C.
    EXPECT_EQ(match.athlete_id, 3);
    EXPECT_EQ(match.athlete_name, "Chie");
    EXPECT_EQ(match.contingent_team_id, std::nullopt);
    // The same statement finds nothing on the freshly seeded tree. Now SR holds athlete 3, and D
    // with athlete 4 differs from it, so D is the loser.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_right_semifinal_loser(10, 0))).id,
              "D");

    // Undoing: the match node is emptied and both children lose their status.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_bracket_participant({}, "SR"))),
              1);
    // Reads the columns directly, without going through the KataBracket mapping.
    EXPECT_EQ(
        test::rows(db,
                   "SELECT athlete_id, athlete_name, contingent_team_id FROM kata_brackets WHERE id = 'SR'"),
        (std::vector<std::vector<std::string>>{{"NULL", "NULL", "NULL"}}));
    // An absent status is written as NULL and comes back as an absent field.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kata_brackets::write_update_kata_bracket_status_returning(std::nullopt, "C")))
                  .status,
              std::nullopt);
    EXPECT_TRUE(run(db, kata_brackets::write_update_kata_bracket_status_returning(std::nullopt, ""))
                    .error()
                    .is_not_found());

    // A root has no sibling: nothing changes and the runner hears not found.
    EXPECT_TRUE(run(db, kata_brackets::write_update_kata_sibling_status("loser", "F", std::nullopt))
                    .error()
                    .is_not_found());
    // The seeded nodes have no status, C's was cleared again and D still has its "loser". Exactly
    // one status is left, so the updates that reported not found wrote nothing.
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kata_brackets WHERE status IS NOT NULL"),
              std::vector<std::string>{"1"});
}

// The sibling's status depends only on the status given to the first side.
TEST(KataBrackets, a_win_or_a_decision_win_makes_the_other_side_the_loser) {
    // "winner" and "hantai" make the sibling "loser". The remaining three inputs all give
    // "winner".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"winner", "loser"}, {"hantai", "loser"}, {"loser", "winner"}, {"kiken", "winner"}, {"", "winner"}};
    // The status is printed on failure to show which of the cases went wrong.
    for (const auto& [status, sibling] : cases) EXPECT_EQ(sibling_status_after(status), sibling) << status;
}

// Three columns of the same node are written one after the other and read back together, which
// shows that no update disturbs a column written by another.
TEST(KataBrackets, single_column_updates_change_one_node) {
    auto db = test::migrated_db();
    seed_tree(db);
    // 24.5 can be stored exactly in binary, so the equality check further down needs no tolerance.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_total_score(24.5f, "A"))),
              1);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_kata("Unsu", "A"))), 1);
    EXPECT_EQ(
        test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_scoring_mode("points", "A"))),
        1);
    // Read only after all three updates, so a later one that reset an earlier column would be
    // noticed.
    auto a = test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("A")));
    EXPECT_EQ(a.total_score, 24.5f);
    EXPECT_EQ(a.kata, "Unsu");
    EXPECT_EQ(a.scoring_mode, "points");
    // Clearing writes NULL, not zero, so "no score" stays distinct from a score of 0.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_clear_kata_brackets_total_score("A"))), 1);
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_select_kata_brackets_by_id("A"))).total_score,
              std::nullopt);
    // No node has this id. The plain update reports 0 changed rows as a success, unlike the
    // RETURNING variants, which report not found.
    EXPECT_EQ(test::value_or_fail(run(db, kata_brackets::write_update_kata_brackets_kata("Unsu", "none"))),
              0);
}

// ---- operations ----

namespace kb = kata_brackets;

// Only builds the value; storing it is left to the caller. Each call takes a new row id, so a test
// can make several pools with the same class and pool number.
KataTournament new_kata_pool(std::int64_t event_class_id, std::int32_t pool) {
    return {{new_row_id(), event_class_id, pool, false, generate_checksum(thread_random())}};
}

// A drawn pool of class 10 over athletes 1..n named "A", "B", ...
KataTournament draw_athletes(Connection& db, std::size_t n) {
    // The entrants get no id, parent or match number here. They only say who takes part, and
    // create_kata_pool_tree makes the stored tree from them.
    std::vector<KataBracket> entrants(n);
    for (std::size_t i = 0; i < n; ++i) {
        entrants[i].type_ = "athlete";
        // Athlete ids start at 1, so entrant 0 is athlete 1 named "A" and entrant 7 is athlete 8
        // named "H".
        entrants[i].athlete_id = static_cast<std::int64_t>(i) + 1;
        // Gives single letters, so the names stay within the alphabet for up to 26 entrants.
        entrants[i].athlete_name = std::string(1, static_cast<char>('A' + i));
    }
    // A failed draw fails the test here. The class must already be seeded, since this helper does
    // not do it.
    return test::value_or_fail(create_kata_pool_tree(db, new_kata_pool(10, 0), entrants));
}

// Reads the node anew on each call, so it reflects updates made earlier in the test. The pool is
// chosen by its id, not by its number.
KataBracket match(Connection& db, const KataTournament& pool, std::int32_t number) {
    return test::value_or_fail(run(db, kb::write_select_kata_bracket_by_match_num(pool.id, number)));
}

// Joins the match numbers without a separator, so "45" means match 4, then match 5. This is
// unambiguous only for single digit numbers, which is enough for a pool of eight with its seven
// matches. A node without a number would show up as 0.
std::string match_numbers(const std::vector<KataUpcomingBracket>& list) {
    std::string out;
    for (const auto& u : list) out += std::to_string(u.bracket.match_num.value_or(0));
    return out;
}

// Covers the upcoming list, the next and previous match and the two sides of a match, at both ends
// of the numbering and for nodes that are not matches at all.
TEST(KataBrackets, neighbours_and_upcoming_matches_stay_within_the_pool) {
    auto db = test::migrated_db();
    test::seed_event_classes(db);
    // 7(5(1(A,B),2(C,D)),6(3(E,F),4(G,H)))
    const auto pool = draw_athletes(db, 8);
    // It has the same class and the same pool number 0 as the first pool, so only the tournament
    // id tells them apart.
    const auto other = draw_athletes(db, 2);  // a match 1 in another pool of the class

    // After match 3, a count of 2 covers matches 4 and 5.
    EXPECT_EQ(match_numbers(test::value_or_fail(kb::list_upcoming_kata_matches(db, match(db, pool, 3), 2))),
              "45");
    // The range would cover 7 and 8, but the tree ends at 7, so the list is simply shorter.
    EXPECT_EQ(match_numbers(test::value_or_fail(kb::list_upcoming_kata_matches(db, match(db, pool, 6), 2))),
              "7");
    // Nothing follows the final, and that is an empty list, not an error.
    EXPECT_EQ(match_numbers(test::value_or_fail(kb::list_upcoming_kata_matches(db, match(db, pool, 7), 2))),
              "");

    // Match 4 is played by entrants, match 5 by the still empty winners of matches 1 and 2.
    auto upcoming = test::value_or_fail(kb::list_upcoming_kata_matches(db, match(db, pool, 3), 2));
    // Ends the test if the count is wrong, because the checks below index both elements.
    ASSERT_EQ(upcoming.size(), 2u);
    // The first round pairs neighbours in entrant order, so match 4 has the seventh and eighth
    // entrants, G and H.
    EXPECT_EQ(upcoming[0].aka.bracket.athlete_name, "G");
    EXPECT_EQ(upcoming[0].ao.bracket.athlete_name, "H");
    // The sides of match 5 are the nodes of matches 1 and 2 themselves, present in the list even
    // though nobody has won them yet.
    EXPECT_EQ(upcoming[1].aka.bracket.id, match(db, pool, 1).id);
    EXPECT_EQ(upcoming[1].ao.bracket.id, match(db, pool, 2).id);
    EXPECT_FALSE(upcoming[1].aka.bracket.athlete_id);

    // A match whose side cannot be found is left out, so the list is shorter than asked.
    test::exec_or_fail(
        db, "UPDATE kata_brackets SET rgt_uuid = 'gone' WHERE id = '" + match(db, pool, 5).id + "'");
    // The range still covers matches 4 and 5. Match 5 is dropped and match 6 is not fetched to
    // replace it.
    EXPECT_EQ(match_numbers(test::value_or_fail(kb::list_upcoming_kata_matches(db, match(db, pool, 3), 2))),
              "4");

    // The neighbours below are looked up from this one copy, using its pool and match number.
    auto third = match(db, pool, 3);
    EXPECT_EQ(test::value_or_fail(kb::find_next_kata_match(db, third))->match_num, 4);
    EXPECT_EQ(test::value_or_fail(kb::find_previous_kata_match(db, third))->match_num, 2);
    // The first match has no previous one. The call succeeds with an empty optional, so callers
    // must check for a value before dereferencing.
    EXPECT_FALSE(test::value_or_fail(kb::find_previous_kata_match(db, match(db, pool, 1))));
    EXPECT_FALSE(test::value_or_fail(kb::find_next_kata_match(db, match(db, pool, 7))));
    // This pool has just match 1. Match 2 of the first pool must not be returned as its successor.
    EXPECT_FALSE(test::value_or_fail(kb::find_next_kata_match(db, match(db, other, 1))));

    // An entrant node has no neighbours, no upcoming matches and no sides.
    auto [aka, ao] = test::value_or_fail(kb::find_kata_match_sides(db, match(db, pool, 1)));
    EXPECT_EQ(aka.athlete_name, "A");
    EXPECT_EQ(ao.athlete_name, "B");
    // An entrant has no match number, so there is no position to search from, and the answer is
    // empty instead of an error.
    EXPECT_FALSE(test::value_or_fail(kb::find_next_kata_match(db, aka)));
    EXPECT_FALSE(test::value_or_fail(kb::find_previous_kata_match(db, aka)));
    EXPECT_TRUE(test::value_or_fail(kb::list_upcoming_kata_matches(db, aka, 2)).empty());
    // Asking for sides is stricter than asking for neighbours: a node that has none gives a not
    // found error.
    EXPECT_TRUE(kb::find_kata_match_sides(db, aka).error().is_not_found());
    // Going from an entrant back to its pool must give the very value the draw returned, checksum
    // included.
    EXPECT_EQ(test::value_or_fail(kb::find_kata_bracket_tournament(db, aka)), pool);

    // The largest match number has no next one, and asking does not wrap around.
    KataBracket last = third;
    // Only the copy in memory is changed. Adding 1 to this number does not fit in 32 bits, so the
    // search for a next match has to cope with the end of the range.
    last.match_num = std::numeric_limits<std::int32_t>::max();
    EXPECT_FALSE(test::value_or_fail(kb::find_next_kata_match(db, last)));
}

// Class 30: contingent teams 7 (two members) and 8 (one), and a drawn team pool over 7, 8 and 7 again.
KataTournament draw_teams(Connection& db) {
    // This helper seeds the classes itself, so a test using it must not rely on having done so, in
    // contrast to draw_athletes.
    test::seed_event_classes(db);
    // Both inserts omit the column names and so depend on the column order of the tables. The last
    // value of an athlete_team row is the team: Ami and Bo belong to 7, Cy to 8.
    test::exec_or_fail(
        db,
        "INSERT INTO contingent_teams VALUES (7, 70, 'North A', 'North', 30), (8, 80, 'South A', "
        "'South', 30);"
        "INSERT INTO athlete_team VALUES (1, 11, 'Ami', 'a', 'S1', 1, 7), (2, 12, 'Bo', 'b', 'S1', "
        "0, 7), (3, 13, 'Cy', 'c', 'S2', 1, 8);");
    std::vector<KataBracket> entrants(3);
    // Team 7 is entered twice on purpose. Loading must give both of its nodes the full list of
    // members, although the members are stored once.
    const std::int32_t teams[] = {7, 8, 7};
    for (std::size_t i = 0; i < entrants.size(); ++i) {
        entrants[i].type_ = "team";
        entrants[i].contingent_team_id = teams[i];
    }
    // Three entrants need two matches, so the tree has five nodes.
    return test::value_or_fail(create_kata_pool_tree(db, new_kata_pool(30, 0), entrants));
}

// Besides the content, this checks how many statements are run, so that the cost of loading does
// not grow with the number of teams.
TEST(KataBrackets, a_pool_loads_its_nodes_final_first_with_every_teams_members_in_two_statements) {
    auto db = test::migrated_db();
    const auto pool = draw_teams(db);
    std::vector<KataBracketWithTeam> nodes;
    {
        // The trace is scoped by the inner braces, so only the load is counted and not the draw
        // before it.
        test::StatementTrace trace(db);
        nodes = test::value_or_fail(kata_tournaments::load_kata_tournament_brackets(db, pool));
        // One statement reads the nodes with their teams and one reads the members. A query for
        // each of the three team nodes would make it 1 + 3 = 4. The last statement is printed to
        // help when the count is off.
        EXPECT_EQ(trace.count(), 2u) << trace.last();
    }
    // 2(1(North, South), North): match 2, match 1, then the three team nodes.
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].bracket.match_num, 2);
    EXPECT_EQ(nodes[1].bracket.match_num, 1);
    // Match 2 is undecided and holds no team yet.
    EXPECT_FALSE(nodes[0].team);
    // Keyed by team, because the order of the unnumbered team nodes among themselves is not
    // something to rely on.
    std::map<std::int32_t, std::size_t> members_of;
    for (std::size_t i = 2; i < nodes.size(); ++i) {
        EXPECT_FALSE(nodes[i].bracket.match_num);
        ASSERT_TRUE(nodes[i].team);
        EXPECT_EQ(nodes[i].team->team.id, nodes[i].bracket.contingent_team_id);
        // Team 7 comes up twice and writes the same entry again, so the map ends with two entries
        // for three nodes.
        members_of[nodes[i].team->team.id] = nodes[i].team->members.size();
    }
    EXPECT_EQ(members_of, (std::map<std::int32_t, std::size_t>{{7, 2}, {8, 1}}));

    // The upcoming matches with their sides' teams: the matches, their sides, the members.
    {
        test::StatementTrace trace(db);
        // Starting from match 1 with a count of 2, only match 2 is left in the pool.
        auto upcoming = test::value_or_fail(kb::list_upcoming_kata_matches(db, nodes[1].bracket, 2));
        EXPECT_EQ(trace.count(), 3u) << trace.last();
        ASSERT_EQ(upcoming.size(), 1u);
        EXPECT_EQ(upcoming[0].bracket.id, nodes[0].bracket.id);
        EXPECT_FALSE(upcoming[0].aka.team);  // the undecided match 1
        // The other side of match 2 is the third entrant, team 7, which is known from the start
        // and so comes with its two members.
        ASSERT_TRUE(upcoming[0].ao.team);
        EXPECT_EQ(upcoming[0].ao.team->members.size(), 2u);
    }

    // Loading a single node must give the same result as loading the whole pool, members included.
    auto one = test::value_or_fail(kb::find_kata_bracket_with_team(db, nodes[4].bracket));
    EXPECT_EQ(one, nodes[4]);
    // Gives just the team of a node, as an optional, and must agree with the team found by the
    // pool load.
    auto team = test::value_or_fail(kb::find_kata_bracket_team(db, nodes[4].bracket));
    ASSERT_TRUE(team);
    EXPECT_EQ(*team, *nodes[4].team);
    // An undecided match has no team, and that is an empty optional, not an error.
    EXPECT_FALSE(test::value_or_fail(kb::find_kata_bracket_team(db, nodes[0].bracket)));

    // No nodes, no teams: empty lists, not errors.
    const auto empty =
        test::value_or_fail(kata_tournaments::insert_kata_tournament(db, new_kata_pool(30, 1)));
    EXPECT_TRUE(test::value_or_fail(kata_tournaments::load_kata_tournament_brackets(db, empty)).empty());
    EXPECT_TRUE(test::value_or_fail(kata_tournaments::list_kata_tournaments(db, 20)).empty());
    // The drawn pool 0 and the pool just inserted without nodes. A pool is listed whether or not
    // it has a tree.
    EXPECT_EQ(test::value_or_fail(kata_tournaments::list_kata_tournaments(db, 30)).size(), 2u);
    // A lookup of one pool by an unknown id is an error, in contrast to the empty lists above.
    EXPECT_TRUE(kata_tournaments::find_kata_tournament(db, "none").error().is_not_found());
}

// The nodes are stored one list at a time, and a failure in any of them must undo the ones stored
// before it.
TEST(KataBrackets, a_downloaded_list_of_nodes_is_stored_whole_or_not_at_all) {
    auto db = test::migrated_db();
    seed_tree(db);
    KataBracket first;
    first.id = "N1";
    first.kata_tournament_id = "p1";
    first.type_ = "athlete";
    first.status = "winner";
    first.total_score = 24.5f;
    first.parent_id = "R1";
    // The copy shares pool, parent, status and score with the first node; only the id has to
    // differ.
    KataBracket second = first;
    second.id = "N2";
    const std::vector<KataBracket> good{first, second};
    // The stored nodes come back in the order given and equal to the input.
    EXPECT_EQ(test::value_or_fail(kb::insert_kata_brackets(db, good)), good);

    // The second node names no pool: the first is not kept either.
    first.id = "N3";
    second.id = "N4";
    // The valid node stands first on purpose: it can be written before the second one fails, so
    // the check below really tests the undoing.
    second.kata_tournament_id = "no-pool";
    const std::vector<KataBracket> bad{first, second};
    EXPECT_FALSE(kb::insert_kata_brackets(db, bad));
    // N3 would have been accepted on its own. A count of 0 shows that it went together with N4.
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kata_brackets WHERE id IN ('N3', 'N4')").at(0), "0");
    // An empty list is a success with nothing stored.
    EXPECT_TRUE(test::value_or_fail(kb::insert_kata_brackets(db, {})).empty());
}

// Works on values in memory only, without a database: pools and node lists are matched by
// position.
TEST(KataTournaments, stream_pools_pair_with_their_node_lists_up_to_the_shorter) {
    const std::vector<KataTournament> pools{
        {{"p0", 10, 0, false, "a"}}, {{"p1", 10, 1, false, "b"}}, {{"p2", 10, 2, false, "c"}}};
    KataBracket node;
    node.id = "n";
    // The node names a team, so the missing team checked at the end comes from the function and
    // not from a node that has none.
    node.contingent_team_id = 7;
    const KataBracketScore mark{"s", 1, "n", 8.5f, std::nullopt, true};
    // Two lists for three pools. The first has one node with one mark, the second is empty.
    const std::vector<std::vector<kata_tournaments::KataBracketMarks>> lists{{{node, {mark}}}, {}};
    auto out = kata_tournaments::collect_kata_brackets_with_scores(pools, lists);
    // min(3, 2) = 2, so pool p2, which has no list, is left out.
    ASSERT_EQ(out.size(), 2u);
    // The results are variants. std::get throws if one holds another type, which would fail the
    // test.
    const auto& first = std::get<KataStreamTournament>(out[0]);
    EXPECT_EQ(first.tournament.id, "p0");
    ASSERT_EQ(first.brackets.size(), 1u);
    EXPECT_EQ(first.brackets[0].scores, std::vector<KataBracketScore>{mark});
    EXPECT_FALSE(first.brackets[0].team);  // never loaded here, in team kata too
    // A pool whose list is empty still appears in the result, just without nodes; only a pool with
    // no list at all is dropped.
    EXPECT_TRUE(std::get<KataStreamTournament>(out[1]).brackets.empty());
}

}  // namespace
}  // namespace quorvanel::models::kata_brackets_test
