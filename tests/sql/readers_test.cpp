// Readers of hand-written and joined rows, on a decided kumite pool: the recursive medal standings,
// the previous opponents, the sibling, loser and winner clauses, and the joined node and bout rows.
#include "models/sql/readers.hpp"

#include <gtest/gtest.h>

#include "models/sql/clauses.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::readers_test {
namespace {

using test::exec_or_fail;

// The kumite module's hand-written statements, as that module sends them.
constexpr std::string_view PREVIOUS_OPPONENTS = R"SQL(

        SELECT
            bracket_sibling.id,
            bracket_sibling.kumite_tournament_id,
            bracket_sibling.match_num,
            bracket_sibling.status,
            bracket_sibling.c1,
            bracket_sibling.c2,
            bracket_sibling.score,
            bracket_sibling.parent_id,
            bracket_sibling.lft_uuid,
            bracket_sibling.rgt_uuid,
            bracket_sibling.athlete_id,
            bracket_sibling.athlete_name,
            bracket_sibling.athlete_nickname,
            bracket_sibling.athlete_school,
            bracket_sibling.athlete_contingent,
            bracket_sibling.vr_status
        FROM kumite_brackets
        INNER JOIN kumite_brackets as bracket_sibling
            ON bracket_sibling.parent_id = kumite_brackets.parent_id AND bracket_sibling.athlete_id != ?
        INNER JOIN kumite_tournaments ON kumite_tournaments.id = kumite_brackets.kumite_tournament_id
        WHERE coalesce(kumite_brackets.match_num, 0.5) * (kumite_tournaments.pool + 1) < ?
            AND kumite_brackets.athlete_id = ?
        ORDER BY coalesce(bracket_sibling.match_num, 0.5) * (kumite_tournaments.pool + 1) DESC
        
)SQL";
// The walk starts at each root with depth 1 and goes down through both child links. A child gets
// medal depth + 1 when its parent's athlete is known and is someone else, the one who beat it;
// otherwise NULL. The first step from the root sets the side, and deeper nodes inherit it.
// `kumite_brackets.*` must supply the first sixteen names in table order. With MIN(medal), SQLite
// takes id, opponent and side from the row holding the minimum. The tournament filter applies
// after the walk.
constexpr std::string_view MEDAL_STANDINGS = R"SQL(

        WITH RECURSIVE brackets (
            id, 
            kumite_tournament_id, 
            match_num, 
            status, 
			c1,
			c2,
			score,
            parent_id, 
            lft_uuid, 
            rgt_uuid, 
            athlete_id, 
            athlete_name, 
            athlete_nickname, 
            athlete_school, 
            athlete_contingent, 
			vr_status,
            depth,
            medal,
            opponent,
            side
        ) AS (
            SELECT 
                kumite_brackets.*,
                1, 
                IIF(kumite_brackets.athlete_id IS NULL, NULL, 1),
                sibling.athlete_id,
                NULL 
            FROM kumite_brackets
            LEFT JOIN kumite_brackets as sibling ON sibling.parent_id = kumite_brackets.id AND sibling.athlete_id != kumite_brackets.athlete_id
            WHERE kumite_brackets.parent_id IS NULL
            UNION ALL
            SELECT 
                kumite_brackets.*,
                brackets.depth + 1,
                IIF(brackets.athlete_id IS NOT NULL AND brackets.athlete_id != kumite_brackets.athlete_id, brackets.depth + 1, NULL),
                brackets.athlete_id,
                IFNULL(brackets.side, "lft") 
            FROM kumite_brackets
                JOIN brackets ON brackets.lft_uuid = kumite_brackets.id
            UNION ALL
            SELECT 
                kumite_brackets.*,
                brackets.depth + 1, 
                IIF(brackets.athlete_id IS NOT NULL AND brackets.athlete_id != kumite_brackets.athlete_id, brackets.depth + 1, NULL),
                brackets.athlete_id,
                IFNULL(brackets.side, "rgt") 
            FROM kumite_brackets
                JOIN brackets ON brackets.rgt_uuid = kumite_brackets.id
        )
        SELECT 
            id, 
            parent_id,
            athlete_id,
            athlete_name, 
            athlete_nickname, 
            athlete_school, 
            athlete_contingent, 
            MIN(medal) as medal, 
            opponent, 
            side 
        FROM brackets
        WHERE brackets.kumite_tournament_id = ?
        AND brackets.medal IS NOT NULL
        GROUP BY athlete_id
        ORDER BY medal ASC
        
)SQL";

// GoogleTest builds a new fixture object for each test, so the updates made by some tests are not
// seen by the others.
class DecidedPool : public ::testing::Test {
  protected:
    // The member initialiser has already opened and migrated the database when this runs. The
    // event and its classes go in first because a tournament row names its class. The pool is
    // tournament "p" with pool number 0, and its node ids start with that "p".
    void SetUp() override {
        test::insert_event_with_classes(db);
        test::insert_decided_kumite_pool(db, "p", 0);
    }
    Connection db = test::migrated_db();
};

// The part of a standing that the test compares, with the defaulted equality taking in each field.
// The side stays optional because the champion's node at the root has none.
struct Standing {
    std::string id;
    std::int32_t athlete, medal, opponent;
    std::optional<std::string> side;
    bool operator==(const Standing&) const = default;
};

// Traces the recursion in MEDAL_STANDINGS: athlete 7 holds pS2 at depth 2 under a root won by 1,
// so his medal is 2 and his opponent 1. Athlete 1 holds the nodes along his path, where parent and
// child have the same athlete, so just the root gives him a medal.
TEST_F(DecidedPool, medal_standings_give_each_athlete_the_node_where_he_stopped) {
    auto rows =
        query_all(db, hand_written(MEDAL_STANDINGS, {text_value("p")}), read_kumite_medal_standing_by_name);
    ASSERT_TRUE(rows) << rows.error().text();
    std::vector<Standing> got;
    // An absent athlete or opponent becomes 0, which no wanted row contains, so it shows up as a
    // mismatch.
    for (const auto& r : *rows) got.push_back({r.id, r.athlete_id.value_or(0), r.medal, r.opponent.value_or(0), r.side});
    // The statement orders by medal alone, which leaves athletes 3 and 5, and likewise 2, 4 and 6,
    // in no fixed order among themselves. Sorting the copy by athlete makes the comparison stable,
    // while `rows` keeps the statement's order for the checks after it.
    std::sort(got.begin(), got.end(),
              [](const Standing& a, const Standing& b) { return a.athlete < b.athlete; });
    // The medal number is the depth at which the athlete was beaten: 4 for pL2, under a node at
    // depth 3. The side tells which half of the tree he was in, not which child he was, so pL2 and
    // pQ2 are "lft" as descendants of the root's left child.
    const std::vector<Standing> want = {
        {"pR", 1, 1, 7, std::nullopt}, {"pL2", 2, 4, 1, "lft"}, {"pQ2", 3, 3, 1, "lft"},
        {"pL4", 4, 4, 3, "lft"},       {"pQ3", 5, 3, 7, "rgt"}, {"pL6", 6, 4, 5, "rgt"},
        {"pS2", 7, 2, 1, "rgt"},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(rows->front().medal, 1);
    EXPECT_EQ(rows->front().athlete_name, "A1");
}

// The statement finds the earlier nodes held by the athlete and returns the other child under the
// same parent. The three bound values are, in order, the athlete to leave out among the siblings,
// the upper bound, and the athlete whose path is followed.
TEST_F(DecidedPool, previous_opponents_of_the_winner_come_most_recent_first) {
    // The root: athlete 1, bound (pool 0 + 1) x match 7.
    auto rows =
        query_all(db, hand_written(PREVIOUS_OPPONENTS, {int64_value(1), int32_value(7), int64_value(1)}),
                  read_kumite_bracket_by_name);
    ASSERT_TRUE(rows) << rows.error().text();
    std::vector<std::string> ids;
    for (const auto& r : *rows) ids.push_back(r.id);
    // No sorting here, since the order is part of the result. The bound is strict, so the root's 7
    // x 1 is excluded. A node without a match number counts as 0.5, which puts it before match 1
    // and so last in this descending list.
    EXPECT_EQ(ids, (std::vector<std::string>{"pS2", "pQ2", "pL2"}));
    EXPECT_EQ(rows->front().athlete_id, 7);
    EXPECT_TRUE(rows->front().vr_status);
}

TEST_F(DecidedPool, the_sibling_clause_finds_the_other_child_and_nothing_for_the_root) {
    // Runs an UPDATE on the node picked by the sibling clause and collects the ids that RETURNING
    // gives back, so the list holds exactly the rows changed. It writes to the shared database,
    // and the last check of this test relies on the changes of all three calls.
    auto sibling_of = [&](const std::string& id, std::optional<std::string> parent) {
        Sql s;
        s.sql("UPDATE ").ident("kumite_brackets").sql(" SET ");
        write_set_item(s, "status", text_value("lost"));
        write_where_kumite_bracket_sibling(s, id, parent);
        write_returning(s, tables::kumite_brackets.view());
        s.no_cache();
        std::vector<std::string> ids;
        auto rows = query_all(db, s, decode_kumite_bracket_row);
        EXPECT_TRUE(rows) << rows.error().text();
        // A failed query has been recorded above; the empty fallback lets the lambda return
        // instead of reading a missing value.
        for (const auto& r : rows.value_or(std::vector<KumiteBracket>{})) ids.push_back(r.id);
        return ids;
    };
    // These two calls ask from opposite children: pQ1 finds the higher-numbered pQ2, and pL8 finds
    // the lower-numbered pL7.
    EXPECT_EQ(sibling_of("pQ1", "pS1"), std::vector<std::string>{"pQ2"});
    EXPECT_EQ(sibling_of("pL8", "pQ4"), std::vector<std::string>{"pL7"});
    // The root has no parent, and an absent parent must match nothing. Were it to match nodes that
    // also lack one, the update could reach other roots.
    EXPECT_EQ(sibling_of("pR", std::nullopt), std::vector<std::string>{});
    // Reads the table itself to confirm that no row beyond the two returned was changed, and that
    // the call for the root left no trace.
    EXPECT_EQ(test::column(db, "SELECT id FROM kumite_brackets WHERE status = 'lost' ORDER BY id"),
              (std::vector<std::string>{"pL7", "pQ2"}));
}

TEST_F(DecidedPool, the_loser_and_winner_clauses_pick_the_placed_nodes) {
    // Assembles a select from a given join and condition. The join is a plain function pointer,
    // while the condition is a std::function so that a lambda with its own arguments can be
    // passed.
    auto ids = [&](void (*join)(Sql&), const std::function<void(Sql&)>& where) {
        Sql s;
        s.sql("SELECT ");
        // The selected columns are those of the bracket table alone, although the join brings in
        // more rows. The decoder therefore finds a single bracket from the first position on.
        write_columns(s, tables::kumite_brackets);
        write_from_join(s, join);
        where(s);
        std::vector<std::string> out;
        auto rows = query_all(db, s, decode_kumite_bracket_row);
        EXPECT_TRUE(rows) << rows.error().text() << "\n" << s.text();
        for (const auto& r : rows.value_or(std::vector<KumiteBracket>{})) out.push_back(r.id);
        return out;
    };
    using V = std::vector<std::string>;
    // The final was between the root's two children, and athlete 1 won it, so the loser is the
    // other child, pS2.
    EXPECT_EQ(ids(write_join_kumite_brackets_parent, [](Sql& s) { write_where_kumite_final_loser(s, "p"); }),
              V{"pS2"});
    // Both semifinal cases use the same condition for class 10 and pool 0; the join picks the
    // half. On the left, pQ2 lost under pS1, and on the right, pQ3 lost under pS2.
    EXPECT_EQ(ids(write_join_kumite_brackets_parent_left_of_grandparent,
                  [](Sql& s) { write_where_kumite_semifinal_loser_of_pool(s, 10, 0); }),
              V{"pQ2"});
    EXPECT_EQ(ids(write_join_kumite_brackets_parent_right_of_grandparent,
                  [](Sql& s) { write_where_kumite_semifinal_loser_of_pool(s, 10, 0); }),
              V{"pQ3"});
    // A pool's winner is held by its root. The bound 1 takes in this fixture's pool 0.
    EXPECT_EQ(ids(write_join_kumite_brackets_tournament,
                  [](Sql& s) { write_where_kumite_pool_winners_below(s, 10, 1); }),
              V{"pR"});
    // The next two matches after match 4, lowest number first.
    Sql next;
    write_select_from(next, tables::kumite_brackets.view());
    // The lower bound is left out and the upper one kept: from 4 to 6 gives matches 5 and 6, the
    // two semifinals.
    write_where_kumite_brackets_in_match_range(next, "p", 4, 6);
    write_order_by(next, tables::kumite_brackets["match_num"], Direction::Asc);
    auto rows = query_all(db, next, decode_kumite_bracket_row);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, "pS1");
    EXPECT_EQ((*rows)[1].id, "pS2");
}

TEST_F(DecidedPool, the_final_loser_is_unknown_until_the_final_is_decided) {
    // The two semifinal nodes keep their athletes, and just the root's winner is removed. Without
    // him neither child can be called the loser, and the clause must give an empty list, not both
    // of them or an error.
    exec_or_fail(db, "UPDATE kumite_brackets SET athlete_id = NULL WHERE id = 'pR';");
    Sql s;
    s.sql("SELECT ");
    write_columns(s, tables::kumite_brackets);
    write_from_join(s, write_join_kumite_brackets_parent);
    write_where_kumite_final_loser(s, "p");
    auto rows = query_all(db, s, decode_kumite_bracket_row);
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
}

TEST(Readers, rows_by_name_ignore_order_and_extra_columns_but_not_a_missing_one) {
    auto db = test::migrated_db();
    // The select needs no table, as the aliases alone decide what the reader finds. Putting
    // vr_status first and a foreign column next would break a reader that went by position.
    const std::string all =
        "SELECT 1 AS vr_status, 'x' AS extra, 'n' AS id, 't' AS kumite_tournament_id, 3 AS match_num, "
        "'s' AS status, NULL AS c1, NULL AS c2, NULL AS score, NULL AS parent_id, NULL AS lft_uuid, "
        "NULL AS rgt_uuid, 9 AS athlete_id, 'A' AS athlete_name, NULL AS athlete_nickname, "
        "NULL AS athlete_school, NULL AS athlete_contingent";
    auto read = query_first(db, hand_written(all, {}), read_kumite_bracket_by_name);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->id, "n");
    EXPECT_EQ(read->athlete_id, 9);
    EXPECT_EQ(read->match_num, 3);

    // The left one of two columns of one name wins; names compare with their letter case.
    auto twice = query_first(db, hand_written(all + ", 'later' AS id", {}), read_kumite_bracket_by_name);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->id, "n");
    std::string cased = all;
    // The count 9 is the length of "AS status", so the replacement changes the letter case and
    // leaves the statement's length as it was. SQL treats names without regard to case, but the
    // reader's lookup does not, hence the missing `status`.
    cased.replace(cased.find("AS status"), 9, "AS Status");
    auto missing = query_first(db, hand_written(cased, {}), read_kumite_bracket_by_name);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().decode_kind, DbError::DecodeKind::MissingColumn);
    EXPECT_NE(missing.error().text().find("`status`"), std::string::npos);
    // With no rows nothing is read, so a missing column is no error.
    auto empty = query_all(db, hand_written(cased + " WHERE 0", {}), read_kumite_bracket_by_name);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Readers, a_standing_without_opponent_reads_it_as_absent) {
    auto db = test::migrated_db();
    // A kata standing is read from participant_id and contingent_team_id, where the kumite
    // statement gives athlete_id. A NULL opponent must become an empty optional, not the number 0
    // and not an unexpected-null error.
    auto row =
        query_first(db,
                    hand_written("SELECT 'n' AS id, NULL AS parent_id, 4 AS participant_id, NULL AS "
                                 "athlete_name, NULL AS athlete_nickname, NULL AS athlete_school, NULL AS "
                                 "athlete_contingent, 7 AS contingent_team_id, 1 AS medal, NULL AS "
                                 "opponent, NULL AS side",
                                 {}),
                    read_kata_medal_standing_by_name);
    ASSERT_TRUE(row) << row.error().text();
    EXPECT_FALSE(row->opponent);
    EXPECT_EQ(row->medal, 1);
}

TEST(Readers, a_date_time_read_by_name_fails_with_the_reading_message_alone) {
    auto db = test::migrated_db();
    auto row =
        query_first(db,
                    hand_written("SELECT 'g' AS id, NULL AS team_id, 't' AS kumite_tournament_id, NULL AS "
                                 "match_num, NULL AS status, NULL AS score, NULL AS parent_id, NULL AS "
                                 "lft_uuid, NULL AS rgt_uuid, 'soon' AS created_at, NULL AS updated_at, 1 "
                                 "AS vr_status",
                                 {}),
                    read_kumite_group_bracket_by_name);
    ASSERT_FALSE(row);
    // The whole text is compared, so any prefix would fail here. By position the same kind of
    // failure begins with "Error reading column `created_at`: ", as the decode test expects.
    EXPECT_EQ(row.error().text(), "invalid date-time text \"soon\"");
}

TEST(Readers, joined_rows_read_one_run_per_record_and_an_absent_team) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    // Team 7 is stored before the members and nodes that name it. Side 'sx' names member 3, who is
    // not inserted; that is what later removes bout b2. Node 'c' starts without a team because the
    // one it is to name does not exist.
    exec_or_fail(
        db,
        "INSERT INTO contingent_teams VALUES (7, 70, 'Team', 'Contingent', 20);"
        "INSERT INTO athlete_team VALUES (1, 101, 'L', 'l', 'sl', 1, 7), (2, 102, 'R', 'r', 'sr', 1, 7);"
        "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'c');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, type_, contingent_team_id)"
        " VALUES ('a', 't', 2, 'team', 7), ('b', 't', 1, 'athlete', NULL), ('c', 't', 0, 'team', NULL);"
        "INSERT INTO kumite_tournaments VALUES ('g', 10, 0, 0, 'c');"
        "INSERT INTO kumite_group_brackets (id, team_id, kumite_tournament_id, created_at)"
        " VALUES ('n', 7, 'g', '2025-03-01 10:00:00');"
        "INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('sl', 1), ('sr', 2), ('sx', 3);"
        "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id)"
        " VALUES ('b1', 'n', 1, 'sl', 'sr'), ('b2', 'n', 2, 'sl', 'sx');");
    // With foreign keys enforced, a node could not be pointed at the absent team 99. Node 'c' then
    // stands for a team id that finds no match, unlike 'b', which has no team id at all.
    exec_or_fail(
        db, "PRAGMA foreign_keys = OFF; UPDATE kata_brackets SET contingent_team_id = 99 WHERE id = 'c';");

    Sql nodes;
    nodes.sql("SELECT ");
    // The order of the views fixes where each record starts: the bracket's columns come first and
    // the team's follow. The decoder reads by position, so it must expect the same order.
    write_joined_columns(nodes, {tables::kata_brackets.view(), tables::contingent_teams.view()});
    // The left join keeps nodes without a team and fills the team's columns with NULL, which the
    // decoder turns into an absent team.
    write_from_join(nodes, write_left_join_kata_brackets_contingent_team);
    write_where_kata_brackets_of_tournament(nodes, "t");
    // Match numbers 2, 1 and 0 in descending order give a, b, c, which the indexes below rely on.
    write_order_by(nodes, tables::kata_brackets["match_num"], Direction::Desc);
    auto with_teams = query_all(db, nodes, decode_kata_bracket_team_row);
    ASSERT_TRUE(with_teams) << with_teams.error().text();
    ASSERT_EQ(with_teams->size(), 3u);
    EXPECT_EQ((*with_teams)[0].bracket.id, "a");
    EXPECT_EQ((*with_teams)[0].team, (ContingentTeam{7, 70, "Team", "Contingent", 20}));
    EXPECT_EQ((*with_teams)[1].team, std::nullopt);  // an athlete's node
    EXPECT_EQ((*with_teams)[2].team, std::nullopt);  // a team that does not exist

    Sql bouts;
    bouts.sql("SELECT ");
    // Sides and members are each joined twice, so the aliases keep the left and right columns
    // apart. The five runs must follow the order bout, left side, right side, left member, right
    // member; exchanging two runs of the same table would still decode but put the data on the
    // wrong side.
    write_joined_columns(
        bouts,
        {tables::kumite_group_matches.view(), tables::kumite_group_sides.as(tables::LEFT_SIDES),
         tables::kumite_group_sides.as(tables::RIGHT_SIDES), tables::athlete_team.as(tables::LEFT_MEMBERS),
         tables::athlete_team.as(tables::RIGHT_MEMBERS)});
    write_from_join(bouts, write_join_kumite_group_matches_sides_and_members);
    write_where_kumite_group_matches_of_bracket(bouts, "n");
    auto matches = query_all(db, bouts, decode_kumite_group_match_with_sides_row);
    ASSERT_TRUE(matches) << matches.error().text();
    // The bout whose right side has no team member is left out by the inner joins.
    ASSERT_EQ(matches->size(), 1u);
    EXPECT_EQ(matches->front().match.id, "b1");
    EXPECT_EQ(matches->front().left.id, "sl");
    EXPECT_EQ(matches->front().right.id, "sr");
    // Each side leads to its own member: 'sl' to member 1, named L, and 'sr' to member 2, named R.
    // A mix-up of the member aliases would show here even when the side ids are right.
    EXPECT_EQ(matches->front().left_member.athlete_name, "L");
    EXPECT_EQ(matches->front().right_member.athlete_name, "R");

    // A row too short for its last run fails with the end-of-row error.
    auto short_row = query_first(db,
                                 hand_written("SELECT 'n', 7, 'g', NULL, NULL, NULL, NULL, NULL, NULL, "
                                              "'2025-03-01 10:00:00', NULL, 1, 7, 70, 'T'",
                                              {}),
                                 decode_kumite_group_bracket_team_row);
    // The row has twelve values for the group bracket and then three of the team's five columns:
    // 7, 70 and 'T'. Since the team's values are present, the row must not pass as one with an
    // absent team.
    ASSERT_FALSE(short_row);
    EXPECT_EQ(short_row.error().decode_kind, DbError::DecodeKind::EndOfRow);
    auto count =
        query_first(db, hand_written("SELECT COUNT(*) FROM kata_brackets WHERE 0", {}), decode_count_row);
    // COUNT gives one row even when nothing matches, so the first-row form returns 0 here and not
    // the not-found error.
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace quorvanel::models::readers_test
