// The statements of the team-kumite tree nodes (fixture: seed_team_kumite).
#include "models/tables/kumite_group_brackets.hpp"

#include <gtest/gtest.h>

#include "models/sql/tree_statements.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::kumite_group_brackets_test {
namespace {

// Checks the statements on match trees whose slots hold teams, and the operations built on those
// statements: stepping to neighbours and children, loading teams and bouts, listing upcoming
// matches and keeping bout counts. Apart from the text check, the tests start from
// seed_team_kumite in a fresh database. There, pool g0 has the root R over S1, with slots A and B,
// and S2, with slots C and D; of these matches only S1 is decided, for team 7. Pool g1 has the
// decided root R1, and Z is a decided root without children. Many expected results rest on what is
// still undecided in g0.
TEST(KumiteGroupBrackets, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // The list statements are tried with these two ids and the score list also with none: two ids
    // give IN (?, ?), no id gives 1=0 with nothing bound. The ORDER BY stays in place even for the
    // empty list.
    const std::vector<std::string> two{"a", "b"};
    // Holds just what the shortest insert writes: id, pool and creation time. Neither insert case
    // names vr_status, so a new node gets that flag from the table and not from the struct, unlike
    // the insert for single athletes in kumite_brackets.
    KumiteGroupBracket node{};
    node.id = "n";
    node.kumite_tournament_id = "g";
    node.created_at = DateTime{2025, 6, 1, 9, 0, 0, 0};
    // With the seven optional fields filled, the insert names ten columns instead of three. The
    // team id stands second, right after the id, so the values have to follow the column list and
    // not the order of assignment here.
    KumiteGroupBracket full = node;
    full.team_id = 7;
    full.match_num = 1;
    full.status = "winner";
    full.score = 2;
    full.parent_id = "p";
    full.lft_uuid = "l";
    full.rgt_uuid = "r";
    // Team ids are bound as 32-bit numbers, event class ids as 64-bit. Teams are attached with a
    // LEFT OUTER JOIN, so a node without a team still comes back, while the pool winners and the
    // semifinal losers reach the pool through INNER JOINs. Points are ordered by rowid, not by
    // their time stamp. The range with start 1 and count 2 binds 1 and 1 + 2 = 3, for matches 2
    // and 3.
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
         "(?, ?)) ORDER BY kumite_group_scores.rowid ASC",
         {text_value("a"), text_value("b")}},
        {"kumite_group_brackets::write_select_kumite_group_scores_by_sides, none",
         kumite_group_brackets::write_select_kumite_group_scores_by_sides({}).sql,
         "SELECT kumite_group_scores.* FROM kumite_group_scores WHERE (1=0) ORDER BY "
         "kumite_group_scores.rowid ASC",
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
    test::expect_texts(db, cases);
}

TEST(KumiteGroupBrackets, lookups_find_nodes_with_and_without_their_team) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // S1 is a match node, not a slot: the team it holds is its winner.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_brackets_by_id("S1")))
            .team_id,
        7);
    EXPECT_TRUE(
        run(db, kumite_group_brackets::write_select_kumite_group_bracket_by_tournament_and_id("g0", ""))
            .error()
            .is_not_found());
    // Pool g1 has numbered matches as well, so the number is looked up together with the pool.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_bracket_by_match_num("g0", 2)))
                  .id,
              "S2");
    // The root is recognised by its missing parent, whatever its match number: R1 is match 1 of
    // its pool, while R is match 3.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_bracket_root("g1"))).id,
        "R1");
    // Start 1 and count 2 reach matches 2 and 3. S1, which is match 1, is the start and stays out.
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
    // The statement gives the children no order, so they are sorted before the comparison.
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<std::string>{"C", "D"}));

    // The outer join is tried from both sides: S1 brings its team along, and R, still undecided,
    // is found with an absent team instead of being reported as not found.
    auto s1 = test::value_or_fail(
        run(db, kumite_group_brackets::write_select_kumite_group_bracket_with_team_by_id("S1")));
    ASSERT_TRUE(s1.team);
    EXPECT_EQ(s1.team->name, "T7");
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_bracket_with_team_by_id("R")))
                  .team,
              std::nullopt);
    std::vector<std::string> order;
    for (const auto& n : test::value_or_fail(run(
             db, kumite_group_brackets::write_select_kumite_group_brackets_with_teams_by_tournament("g0"))))
        order.push_back(n.bracket.id);
    ASSERT_EQ(order.size(), 7u);
    // Highest match number first: R, S2 and S1 are matches 3, 2 and 1. Only these three are
    // compared, because the four slots after them have no match number to order them by.
    EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 3)),
              (std::vector<std::string>{"R", "S2", "S1"}));

    // The sides belong to two different bouts, and their points come back in one list: p1 and p2
    // for b1l and p3 for b2r. A caller has to sort the points back to their sides.
    const std::vector<std::string> sides{"b1l", "b2r"};
    EXPECT_EQ(test::ids_of(test::value_or_fail(run(
                               db, kumite_group_brackets::write_select_kumite_group_scores_by_sides(sides))))
                  .size(),
              3u);
    // No sides give an empty list and no error, so a caller need not treat a match without bouts
    // as a special case.
    EXPECT_TRUE(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_scores_by_sides({})))
            .empty());
}

// A loser is the child whose team differs from the team of its match node. The result depends on
// the team ids moved up the tree and not on the status texts.
TEST(KumiteGroupBrackets, standings_joins_find_losing_teams_and_decided_roots) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // S1 is the left child of the root R and holds team 7; B is the slot under it with another
    // team.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_left_semifinal_loser(20, 0)))
                  .id,
              "B");
    // S2 has no team yet. A comparison with its NULL is never true, so neither C nor D is called
    // the loser.
    EXPECT_TRUE(run(db, kumite_group_brackets::write_select_kumite_group_right_semifinal_loser(20, 0))
                    .error()
                    .is_not_found());
    // The final of g1 is decided and Y is its losing side. In g0 the root has no team, so the next
    // check finds nobody, although the semifinal S1 is decided.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_select_kumite_group_final_loser("g1"))).id,
        "Y");
    EXPECT_TRUE(
        run(db, kumite_group_brackets::write_select_kumite_group_final_loser("g0")).error().is_not_found());
    // The undecided root R of pool 0 is no winner. The result is an empty list, not an error, as
    // the statement selects any number of roots.
    EXPECT_TRUE(test::value_or_fail(
                    run(db, kumite_group_brackets::write_select_kumite_group_pool_winners_below(20, 1)))
                    .empty());
    // The pool given is included here: R1 belongs to pool 1. Z follows because the list is ordered
    // by pool.
    EXPECT_EQ(test::ids_of(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_pool_winners_from(20, 1)))),
              (std::vector<std::string>{"R1", "Z"}));
}

TEST(KumiteGroupBrackets, insert_and_the_updates_of_a_decided_team_match) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The returned row equals this node only as long as the table and the struct agree on what is
    // not inserted: no update time, and vr_status true.
    KumiteGroupBracket node{};
    node.id = "n";
    node.kumite_tournament_id = "g1";
    node.created_at = DateTime{2025, 6, 1, 9, 0, 0, 0};
    // The stored node has no update time and its review allowance.
    EXPECT_EQ(test::value_or_fail(run(db, kumite_group_brackets::write_insert_kumite_group_brackets(node))),
              node);
    // With a fresh id, the missing team 99 is what makes the insert fail.
    node.id = "m";
    node.team_id = 99;
    EXPECT_EQ(run(db, kumite_group_brackets::write_insert_kumite_group_brackets(node)).error().database_kind,
              DbError::DatabaseKind::ForeignKeyViolation);

    // C wins match S2 in three steps: its own status, then the status of its sibling, then its
    // team moved up into S2. This first step reports the count of changed rows.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_update_kumite_group_bracket_status("winner", "C"))),
              1);
    // The sibling is the child of S2 that is not C. A wrong parent id would find no row, since C's
    // siblings are looked for under that parent alone.
    auto sibling =
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_sibling_status(
                                        sibling_status_after("winner"), "C", "S2")));
    EXPECT_EQ(sibling.id, "D");
    EXPECT_EQ(sibling.status, "loser");
    // The braces hold the team and the flag: team 9 moves up from C, with vr_status off. Both
    // columns are written in one update, so the node cannot hold the new team with the old flag.
    auto match = test::value_or_fail(
        run(db, kumite_group_brackets::write_update_kumite_group_bracket_team_returning({9, false}, "S2")));
    EXPECT_EQ(match.team_id, 9);
    EXPECT_FALSE(match.vr_status);
    // On the fresh fixture this lookup found nothing. Now S2 holds team 9 and D another team, so
    // the update of the match node alone has made D the loser.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_group_brackets::write_select_kumite_group_right_semifinal_loser(20, 0)))
                  .id,
              "D");

    // The default value stands for no team and vr_status true. Undoing the match thus removes team
    // 9 and turns the flag on again, which reads back as 1.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_bracket_team({}, "S2"))),
        1);
    EXPECT_EQ(test::rows(db, "SELECT team_id, vr_status FROM kumite_group_brackets WHERE id = 'S2'"),
              (std::vector<std::vector<std::string>>{{"NULL", "1"}}));
    // Writing nullopt stores NULL, so C is again a side without a result.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_bracket_status_returning(
                                        std::nullopt, "C")))
            .status,
        std::nullopt);
    // R has no parent to pass. The comparison parent_id = NULL holds for no row, so nothing is
    // updated and not found is returned.
    EXPECT_TRUE(
        run(db, kumite_group_brackets::write_update_kumite_group_sibling_status("loser", "R", std::nullopt))
            .error()
            .is_not_found());
    // The score is replaced by the given number and not added to, unlike in the bout count
    // operations further down.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_group_brackets::write_update_kumite_group_brackets_score(3, "A"))),
        1);
    EXPECT_EQ(test::column(db, "SELECT score FROM kumite_group_brackets WHERE id = 'A'"),
              std::vector<std::string>{"3"});
}

// ---- the operations ----

namespace kgb = kumite_group_brackets;

// Turns a lookup of a neighbour into one comparable text. Such a lookup has three outcomes: a
// node, no node, which is a valid answer, or an error. The error keeps its message here, so a
// failed query cannot pass for a case that expects none.
std::string id_or_none(const std::expected<std::optional<KumiteGroupBracket>, DbError>& found) {
    if (!found) return "error: " + found.error().message;
    return *found ? (*found)->id : "none";
}

TEST(KumiteGroupBrackets, next_and_previous_step_the_match_number_within_the_pool) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The node to start from and the expected ids on both sides; the text none stands for an
    // absent neighbour.
    struct Case {
        std::string node, next, previous;
    };
    // R1 is match 1 of another pool: g0's match 2 is not its next. Team slots have neither.
    const std::vector<Case> cases = {{"S1", "S2", "none"},
                                     {"S2", "R", "S1"},
                                     {"R", "none", "S2"},
                                     {"A", "none", "none"},
                                     {"R1", "none", "none"}};
    for (const auto& c : cases) {
        const auto node = test::value_or_fail(kgb::find_kumite_group_bracket(db, c.node));
        EXPECT_EQ(id_or_none(kgb::find_next_kumite_group_bracket(db, node)), c.next) << c.node;
        EXPECT_EQ(id_or_none(kgb::find_previous_kumite_group_bracket(db, node)), c.previous) << c.node;
    }
    // A node asked for by its id has to exist, so here the absence is an error, unlike a missing
    // neighbour.
    EXPECT_TRUE(kgb::find_kumite_group_bracket(db, "nope").error().is_not_found());
}

TEST(KumiteGroupBrackets, only_lft_names_the_left_child_and_children_stay_in_their_pool) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // S1 has A on its left and B on its right, so the child returned shows which side was taken.
    const auto s1 = test::value_or_fail(kgb::find_kumite_group_bracket(db, "S1"));
    // The side is compared exactly, case included. LFT and left are not lft and lead to the right
    // child B, without an error for an unknown side.
    for (const auto& [side, child] : std::vector<std::pair<std::string, std::string>>{
             {"lft", "A"}, {"LFT", "B"}, {"left", "B"}, {"", "B"}, {"rgt", "B"}})
        EXPECT_EQ(test::value_or_fail(kgb::find_kumite_group_bracket_child(db, s1, side)).id, child) << side;
    // The pair comes back left first, whichever order the rows were read in.
    const auto [left, right] = test::value_or_fail(kgb::find_kumite_group_bracket_children(db, s1));
    EXPECT_EQ(left.id + right.id, "AB");

    // A match of pool g1 whose left id names a node of g0: the pair lookup does not reach it.
    test::exec_or_fail(db, "UPDATE kumite_group_brackets SET lft_uuid = 'A' WHERE id = 'R1'");
    // R1 is read after the update, so that the node passed on carries the changed left id.
    const auto r1 = test::value_or_fail(kgb::find_kumite_group_bracket(db, "R1"));
    EXPECT_TRUE(kgb::find_kumite_group_bracket_children(db, r1).error().is_not_found());
    // The lookup of a single child goes by the id alone and so finds A in the other pool. The two
    // lookups can therefore answer differently for the same node.
    EXPECT_EQ(test::value_or_fail(kgb::find_kumite_group_bracket_child(db, r1, "lft")).id, "A");
    // A is a slot and has no children. For the pair this is not found, not a pair of empty nodes.
    const auto slot = test::value_or_fail(kgb::find_kumite_group_bracket(db, "A"));
    EXPECT_TRUE(kgb::find_kumite_group_bracket_children(db, slot).error().is_not_found());
}

TEST(KumiteGroupBrackets, a_node_is_loaded_with_its_team_and_members_or_none) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The full load goes from the node to its team and on to the members: S1 leads to team 7,
    // named T7, and its two members.
    auto s1 = test::value_or_fail(kgb::load_full_kumite_group_bracket(db, "S1"));
    ASSERT_TRUE(s1.team);
    EXPECT_EQ(s1.team->team.name, "T7");
    EXPECT_EQ(s1.team->members.size(), 2u);
    // S2 has no team, which is a normal state of an open match: the node is loaded with an absent
    // team.
    EXPECT_EQ(test::value_or_fail(kgb::load_full_kumite_group_bracket(db, "S2")).team, std::nullopt);
    auto c = test::value_or_fail(kgb::load_full_kumite_group_bracket(db, "C"));  // team 9: no members
    ASSERT_TRUE(c.team);
    // A team without members is still a team. The empty list has to stay distinct from the absent
    // team of S2.
    EXPECT_TRUE(c.team->members.empty());
    EXPECT_TRUE(kgb::load_full_kumite_group_bracket(db, "nope").error().is_not_found());

    // The team of a node looked up by its own id: none without a team or without its row.
    auto team = [&](const std::string& id) {
        // Two steps, because the team loader takes a node already read and not an id. The node is
        // read anew at each call, so the change to B below is seen.
        auto node = test::value_or_fail(kgb::find_kumite_group_bracket(db, id));
        return test::value_or_fail(kgb::load_kumite_group_bracket_team(db, node));
    };
    EXPECT_EQ(team("A")->members.size(), 2u);
    EXPECT_EQ(team("R"), std::nullopt);
    // No team 55 exists, so the foreign key would refuse this update. The check is switched off
    // just for it and then on again, as the setting belongs to the connection and not to the
    // statement.
    test::exec_or_fail(db,
                       "PRAGMA foreign_keys = OFF; UPDATE kumite_group_brackets SET team_id = 55 WHERE id = "
                       "'B'; PRAGMA foreign_keys = ON;");
    // B names a team whose row is gone. That is treated like having no team and does not fail.
    EXPECT_EQ(team("B"), std::nullopt);

    // An unknown pool gives an empty list, so the result alone does not tell it from a pool
    // without nodes.
    EXPECT_TRUE(test::value_or_fail(kgb::list_kumite_group_brackets(db, "nope")).empty());
    EXPECT_EQ(test::value_or_fail(kgb::list_kumite_group_brackets(db, "g1")).size(), 3u);
}

TEST(KumiteGroupBrackets, bouts_come_by_number_with_each_side_holding_its_own_points) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    const auto s1 = test::value_or_fail(kgb::find_kumite_group_bracket(db, "S1"));
    // Bout b3's ao fighter has no athlete_team row: reported, never left out.
    EXPECT_EQ(kgb::load_kumite_group_bracket_matches(db, s1).error().message,
              "the bout b3 has lost a side or its fighter");
    // Removes the bout that cannot be loaded, so that the rest can be. Bout b1 gets the number 5
    // to put it behind b2, against the order of their ids. The new points give b1 one on its right
    // side and a third on its left.
    test::exec_or_fail(
        db,
        "DELETE FROM kumite_group_matches WHERE id = 'b3';"
        "UPDATE kumite_group_matches SET match_num = 5 WHERE id = 'b1';"
        "INSERT INTO kumite_group_scores VALUES ('p4', 'b1r', 1, 'ippon', '2025-06-01 09:04:00');"
        // Scored last, on a clock stepped back: the earliest stamp and the smallest id.
        "INSERT INTO kumite_group_scores VALUES ('p0', 'b1l', 70, 'wazaari', '2025-06-01 08:00:00')");
    const auto bouts = test::value_or_fail(kgb::load_kumite_group_bracket_matches(db, s1));
    ASSERT_EQ(bouts.size(), 2u);
    // By number b2 now comes before b1; by id it would be the other way round.
    EXPECT_EQ(bouts[0].match.id + bouts[1].match.id, "b2b1");
    std::vector<std::string> b1_left;
    for (const auto& p : bouts[1].lft_side.scores) b1_left.push_back(p.id);
    // In the order they were scored, the first first.
    EXPECT_EQ(b1_left, (std::vector<std::string>{"p1", "p2", "p0"}));
    // The new point p4 is on the right side alone: the points of a bout are shared out by the side
    // they name.
    EXPECT_EQ(bouts[1].rgt_side.scores.size(), 1u);
    EXPECT_EQ(bouts[1].lft_side.athlete_team.athlete_name, "Aiko");
    EXPECT_EQ(bouts[0].rgt_side.scores.front().id, "p3");
    // A side that has not scored has an empty list, and its bout is still returned.
    EXPECT_TRUE(bouts[0].lft_side.scores.empty());
    // A match without bouts gives an empty list, whereas a bout lacking a side or a fighter, like
    // b3 above, is an error.
    const auto s2 = test::value_or_fail(kgb::find_kumite_group_bracket(db, "S2"));
    EXPECT_TRUE(test::value_or_fail(kgb::load_kumite_group_bracket_matches(db, s2)).empty());
}

TEST(KumiteGroupBrackets, upcoming_matches_carry_their_two_teams_and_skip_a_missing_child) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The node tells from which match to count, and n is how many match numbers to look ahead.
    auto upcoming = [&](const std::string& id, int n) {
        auto node = test::value_or_fail(kgb::find_kumite_group_bracket(db, id));
        return test::value_or_fail(kgb::list_upcoming_kumite_group_brackets(db, node, n));
    };
    // S1 is match 1, so looking two ahead gives matches 2 and 3: S2 and then R.
    auto list = upcoming("S1", 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].bracket.bracket.id + list[1].bracket.bracket.id, "S2R");
    for (const auto& u : list) {
        EXPECT_EQ(u.bracket.team, std::nullopt);
        // The bouts are not loaded for this list. Empty here means left unfilled, and does not
        // tell whether a match has bouts.
        EXPECT_TRUE(u.bracket.matches.empty() && u.aka.matches.empty() && u.ao.matches.empty());
    }
    // The aka side is the left child and the ao side the right one.
    EXPECT_EQ(list[0].aka.bracket.id + list[0].ao.bracket.id, "CD");
    ASSERT_TRUE(list[1].aka.team);  // R's aka is S1, holding team 7 with its members
    EXPECT_EQ(list[1].aka.team->members.size(), 2u);
    // R's other side is S2, which has no winner yet. The match is listed all the same, with a side
    // whose team is absent.
    EXPECT_EQ(list[1].ao.team, std::nullopt);
    // A slot has no match number to count from, and the final R has no match after it. Both give
    // an empty list and no error.
    EXPECT_TRUE(upcoming("A", 2).empty());
    EXPECT_TRUE(upcoming("R", 2).empty());
    // S2's left child gone: S2 is left out, R still listed.
    test::exec_or_fail(db, "DELETE FROM kumite_group_brackets WHERE id = 'C'");
    // Only one entry is left although two were asked for: the skipped match is not made up for by
    // a later one, so a caller cannot count on n entries.
    list = upcoming("S1", 2);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].bracket.bracket.id, "R");
}

TEST(KumiteGroupBrackets, bout_counts_are_raised_lowered_to_zero_at_most_and_read_back) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // The texts as the team point statements were written, one line break and indentation around each.
    EXPECT_EQ(kgb::raise_team_bout_count_text(Side::Left).size(), 198u);
    // The names lft_uuid and rgt_uuid are equally long, so the length does not depend on the side.
    // Raising and lowering have 198 characters each.
    EXPECT_EQ(kgb::lower_team_bout_count_text(Side::Right).size(), 198u);
    EXPECT_EQ(
        kgb::select_bout_team_text(Side::Left),
        "\n            SELECT * FROM kumite_group_brackets\n            WHERE id = (\n                SELECT "
        "lft_uuid FROM kumite_group_brackets WHERE id = ?\n            )\n            ");
    // The left text spelled out above also has 172 characters: lines of 48, 25, 72, 14 and 13,
    // with their line breaks and indentation. The length thus pins the spacing of the right text
    // as well.
    EXPECT_EQ(kgb::select_bout_team_text(Side::Right).size(), 172u);

    EXPECT_EQ(test::value_or_fail(kgb::raise_team_bout_count(db, "S1", Side::Left)).score, 1);  // NULL -> 1
    // The id passed is that of the match node, but the count is kept in its child: S1 with the
    // right side changes B and returns B.
    EXPECT_EQ(test::value_or_fail(kgb::raise_team_bout_count(db, "S1", Side::Right)).id, "B");
    // A goes from 1 to 0 here and stays at 0 in the next call, so an extra lowering cannot make
    // the count negative.
    EXPECT_EQ(test::value_or_fail(kgb::lower_team_bout_count(db, "S1", Side::Left)).score, 0);
    EXPECT_EQ(test::value_or_fail(kgb::lower_team_bout_count(db, "S1", Side::Left)).score, 0);
    // C has never had a count. Lowering leaves its NULL as it is, while raising starts from it as
    // from zero.
    EXPECT_EQ(test::value_or_fail(kgb::lower_team_bout_count(db, "S2", Side::Left)).score, std::nullopt);
    // A match node without children has no team to count for.
    EXPECT_TRUE(kgb::raise_team_bout_count(db, "Z", Side::Left).error().is_not_found());

    // B is read only now, so the copy holds the 1 from the raise above. The first pass takes it
    // from 1 to 0, the second stays at 0.
    auto b = test::value_or_fail(kgb::find_kumite_group_bracket(db, "B"));
    for (int expected : {0, 0}) {
        // This form starts from a node already loaded and changes both the row and the caller's
        // copy. The two are checked after each pass, since a copy left behind would give a wrong
        // start for the next call.
        EXPECT_TRUE(kgb::decrement_kumite_group_bracket_score(db, b));
        EXPECT_EQ(b.score, expected);
        EXPECT_EQ(test::column(db, "SELECT score FROM kumite_group_brackets WHERE id = 'B'"),
                  std::vector<std::string>{"0"});
    }
}

TEST(KumiteGroupBrackets, nodes_of_a_downloaded_pool_are_stored_all_or_none) {
    auto db = test::migrated_db();
    test::seed_team_kumite(db);
    // Only the required fields are set, as for a node nobody stands in yet. The copy made from it
    // below differs in its id and its team.
    KumiteGroupBracket bare{};
    bare.id = "new1";
    bare.kumite_tournament_id = "g1";
    bare.created_at = DateTime{2025, 6, 2, 9, 0, 0, 0};
    auto second = bare;
    second.id = "new2";
    second.team_id = 7;
    // The stored nodes come back in the order of the list, so the result can be matched to the
    // input by position.
    auto stored = test::value_or_fail(kgb::insert_kumite_group_bracket(db, std::vector{bare, second}));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].score, std::nullopt);
    EXPECT_EQ(stored[0].status, std::nullopt);
    EXPECT_EQ(stored[0].team_id, std::nullopt);
    EXPECT_EQ(stored[0].updated_at, std::nullopt);
    // The flag is not among the inserted columns, so this true comes from the table.
    EXPECT_TRUE(stored[0].vr_status);
    EXPECT_EQ(stored[1].team_id, 7);
    // A repeated id fails the list and keeps none of it.
    auto third = bare;
    // The new node goes first and the repeated new1 second, so that one insert has already
    // succeeded when the other fails. Finding no new3 afterwards proves that the first one was
    // rolled back.
    third.id = "new3";
    EXPECT_FALSE(kgb::insert_kumite_group_bracket(db, std::vector{third, bare}));
    EXPECT_TRUE(test::column(db, "SELECT id FROM kumite_group_brackets WHERE id = 'new3'").empty());
    // An empty list succeeds with nothing stored.
    EXPECT_TRUE(test::value_or_fail(kgb::insert_kumite_group_bracket(db, {})).empty());
}

}  // namespace
}  // namespace quorvanel::models::kumite_group_brackets_test
