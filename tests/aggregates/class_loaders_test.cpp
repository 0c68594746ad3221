// The full-data loaders: the statements they run (seen through the engine's own trace), the rows of a
// whole fixture class, and empty key lists.
#include "models/aggregates/class_loaders.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/sql/tables.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::class_loaders_test {
namespace {

using test::exec_or_fail;

using test::StatementTrace;

// The expected SELECT prefix comes from the library's own writer, so the tests below spell out
// just the WHERE part and need no edit when a table gains a column.
std::string select_from(const TableView& t) {
    Sql s;
    write_select_from(s, t);
    return s.text();
}

// googletest builds a new fixture object for each test, so a test may change rows, as the one with
// the missing side does, without disturbing its neighbours.
class WholeClass : public ::testing::Test {
  protected:
    // Parents go in before the rows that refer to them: event and classes, then pools, nodes, and
    // what hangs on the nodes. With foreign keys enforced, another order would be refused.
    void SetUp() override {
        test::insert_event_with_classes(db);
        test::insert_decided_kumite_pool(db, "p", 0);
        // Several rows are here to be left out. Side s5 belongs to no bout, so neither it nor its
        // point c3 may turn up, and medal m3 is of class 20 while the medals of class 10 are asked
        // for. Node kb holds a team without an athlete and kc holds neither, which the open-slot
        // test relies on.
        exec_or_fail(
            db,
            "INSERT INTO kata_tournaments VALUES ('kt0', 20, 0, 0, 'c'), ('kt1', 20, 1, 0, 'c');"
            "INSERT INTO contingent_teams VALUES (7, 70, 'Team', 'Contingent', 10),"
            " (8, 80, 'Other', 'Contingent', 20);"
            "INSERT INTO kata_brackets (id, kata_tournament_id, type_, athlete_id, contingent_team_id)"
            " VALUES ('ka', 'kt0', 'athlete', 5, NULL), ('kb', 'kt0', 'team', NULL, 8),"
            " ('kc', 'kt1', 'athlete', NULL, NULL);"
            "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech) VALUES"
            " ('j1', 1, 'ka', 8.0), ('j2', 2, 'ka', 8.5), ('j3', 1, 'kc', 7.0);"
            "INSERT INTO kumite_score_histories VALUES ('h1', 'pL1', 'ippon', 10, '2025-03-01 10:00:00'),"
            " ('h2', 'pR', 'wazaari', 20, '2025-03-01 10:01:00');"
            "INSERT INTO kumite_tournaments VALUES ('g', 10, 1, 0, 'c');"
            "INSERT INTO athlete_team VALUES (1, 101, 'a', 'a', 's', 1, 7), (2, 102, 'b', 'b', 's', 1, 7),"
            " (3, 103, 'c', 'c', 's', 1, 7), (4, 104, 'd', 'd', 's', 1, 7);"
            "INSERT INTO kumite_group_brackets (id, team_id, kumite_tournament_id, created_at) VALUES"
            " ('gn1', 7, 'g', '2025-03-01 10:00:00'), ('gn2', NULL, 'g', '2025-03-01 10:00:00');"
            "INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('s1', 1), ('s2', 2), ('s3', 3),"
            " ('s4', 4), ('s5', 1);"
            "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id,"
            " rgt_side_id) VALUES ('b1', 'gn1', 1, 's1', 's2'), ('b2', 'gn2', 1, 's3', 's4');"
            "INSERT INTO kumite_group_scores VALUES ('c1', 's1', 5, 'ippon', '2025-03-01 10:00:00'),"
            " ('c2', 's4', 6, 'yuko', '2025-03-01 10:00:00'), ('c3', 's5', 7, 'yuko', "
            "'2025-03-01 10:00:00');"
            "INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type) VALUES"
            " ('m1', 1, 10, 'single', 1), ('m2', 7, 10, 'single', 2), ('m3', 5, 20, 'single', 1);");
    }
    // Initialised with the object, so the migrated schema is there before SetUp inserts into it.
    Connection db = test::migrated_db();
};

// Sorting makes the comparison independent of row order, which the statements leave open as they
// have no ORDER BY. Duplicates are kept, so a row returned twice makes the list too long and fails
// the test. The order is that of text: "10" would come before "2".
template <class R>
std::vector<std::string> ids_of(const std::vector<R>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        // The choice has to be made at compile time, because std::to_string has no overload for a
        // string id. decltype(r.id) gives the member's declared type, so the const of the loop
        // variable doesn't get in the way.
        if constexpr (std::is_same_v<decltype(r.id), std::string>) {
            out.push_back(r.id);
        } else {
            out.push_back(std::to_string(r.id));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

using Ids = std::vector<std::string>;

// The result of one load is the key list of the next, from the event down to the points, so a row
// lost early also shows up further down. The trace is asked for its last statement, which means a
// check of the text must stand before the next load.
TEST_F(WholeClass, the_loaders_of_a_class_return_every_row_once_through_their_statements) {
    StatementTrace trace(db);
    // An empty condition stands for a statement with no WHERE at all. The trace shows placeholders
    // rather than bound values, so these texts prove the number of keys and the returned ids prove
    // their values.
    auto expect_where = [&](const TableView& t, const std::string& where) {
        EXPECT_EQ(trace.last(), select_from(t) + (where.empty() ? "" : " WHERE " + where));
    };

    auto events = load_all_events(db).value();
    expect_where(tables::events.view(), "");
    EXPECT_EQ(ids_of(events), Ids{"1"});
    auto classes = load_event_classes_of_event(db, 1).value();
    expect_where(tables::event_classes.view(), "(`event_classes`.`event_id` = ?)");
    EXPECT_EQ(ids_of(classes), (Ids{"10", "20"}));

    auto kata_pools = load_kata_tournaments_of_event_class(db, 20).value();
    expect_where(tables::kata_tournaments.view(), "(`kata_tournaments`.`event_class_id` = ?)");
    EXPECT_EQ(ids_of(kata_pools), (Ids{"kt0", "kt1"}));
    auto kata_nodes = load_kata_brackets_of_tournaments(db, kata_pools).value();
    // One placeholder per parent: the pools kt0 and kt1 give two here, and the three nodes they
    // yield give three in the next statement.
    expect_where(tables::kata_brackets.view(), "(`kata_brackets`.`kata_tournament_id` IN (?, ?))");
    EXPECT_EQ(ids_of(kata_nodes), (Ids{"ka", "kb", "kc"}));
    auto scores = load_kata_bracket_scores_of_brackets(db, kata_nodes).value();
    expect_where(tables::kata_bracket_scores.view(),
                 "(`kata_bracket_scores`.`kata_bracket_id` IN (?, ?, ?))");
    EXPECT_EQ(ids_of(scores), (Ids{"j1", "j2", "j3"}));

    auto kumite_pools = load_kumite_tournaments_of_event_class(db, 10).value();
    expect_where(tables::kumite_tournaments.view(), "(`kumite_tournaments`.`event_class_id` = ?)");
    EXPECT_EQ(ids_of(kumite_pools), (Ids{"g", "p"}));
    auto kumite_nodes = load_kumite_brackets_of_tournaments(db, kumite_pools).value();
    // All 15 nodes come from pool p. Pool g was given group nodes only, though its id is bound as
    // well.
    EXPECT_EQ(kumite_nodes.size(), 15u);
    expect_where(tables::kumite_brackets.view(), "(`kumite_brackets`.`kumite_tournament_id` IN (?, ?))");
    auto histories = load_kumite_score_histories_of_brackets_for_stream(db, kumite_nodes).value();
    EXPECT_EQ(ids_of(histories), (Ids{"h1", "h2"}));

    // The same two pools are passed again, and this time p is the one that adds nothing. Node gn2
    // has no team and must still be loaded.
    auto group_nodes = load_kumite_group_brackets_of_tournaments(db, kumite_pools).value();
    expect_where(tables::kumite_group_brackets.view(),
                 "(`kumite_group_brackets`.`kumite_tournament_id` IN (?, ?))");
    EXPECT_EQ(ids_of(group_nodes), (Ids{"gn1", "gn2"}));
    auto bouts =
        load_kumite_group_matches_of_brackets(db, collect_kumite_group_bracket_refs(group_nodes)).value();
    expect_where(tables::kumite_group_matches.view(),
                 "(`kumite_group_matches`.`kumite_group_bracket_id` IN (?, ?))");
    EXPECT_EQ(ids_of(bouts), (Ids{"b1", "b2"}));
    auto sides = load_kumite_group_sides_of_matches(db, bouts).value();
    // Two bouts with two sides each give two lists of two ids, joined by OR, rather than one list
    // of four.
    expect_where(tables::kumite_group_sides.view(),
                 "((`kumite_group_sides`.`id` IN (?, ?)) OR (`kumite_group_sides`.`id` IN (?, ?)))");
    EXPECT_EQ(ids_of(sides), (Ids{"s1", "s2", "s3", "s4"}));
    auto points = load_kumite_group_scores_of_sides(db, sides).value();
    expect_where(tables::kumite_group_scores.view(),
                 "(`kumite_group_scores`.`kumite_group_side_id` IN (?, ?, ?, ?))");
    EXPECT_EQ(ids_of(points), (Ids{"c1", "c2"}));

    // From here the lookup turns round: a side carries the id of its team member, so the keys are
    // gathered from the loaded rows and matched against the primary key of the other table.
    std::vector<std::int32_t> members;
    for (const auto& s : sides) members.push_back(s.athlete_team_id);
    auto teams_members = load_athlete_teams_by_ids(db, members).value();
    expect_where(tables::athlete_team.view(), "(`athlete_team`.`id` IN (?, ?, ?, ?))");
    EXPECT_EQ(ids_of(teams_members), (Ids{"1", "2", "3", "4"}));
    // A key given twice is bound twice; the row still comes once.
    auto teams = load_contingent_teams_by_ids(db, std::vector<std::int32_t>{7, 7}).value();
    expect_where(tables::contingent_teams.view(), "(`contingent_teams`.`id` IN (?, ?))");
    EXPECT_EQ(ids_of(teams), Ids{"7"});
    auto medals = load_medal_awardees_of_event_class(db, 10).value();
    expect_where(tables::medal_awardees.view(), "(`medal_awardees`.`event_class_id` = ?)");
    EXPECT_EQ(ids_of(medals), (Ids{"m1", "m2"}));
}

// An empty list must not become a statement without a condition, which would return the whole
// table. The writer puts (1=0) in its place, and the trace shows that the statement is really run.
TEST_F(WholeClass, empty_key_lists_select_nothing_with_valid_statements) {
    StatementTrace trace(db);
    auto nodes = load_kata_brackets_of_tournaments(db, {});
    // ASSERT rather than EXPECT, because the next line dereferences the result and must not be
    // reached when it holds an error.
    ASSERT_TRUE(nodes) << nodes.error().text();
    EXPECT_TRUE(nodes->empty());
    EXPECT_EQ(trace.last(), select_from(tables::kata_brackets.view()) + " WHERE (1=0)");
    auto sides = load_kumite_group_sides_of_matches(db, {});
    ASSERT_TRUE(sides) << sides.error().text();
    EXPECT_TRUE(sides->empty());
    // Both id lists are empty here and each is replaced separately, hence the doubled condition.
    EXPECT_EQ(trace.last(), select_from(tables::kumite_group_sides.view()) + " WHERE ((1=0) OR (1=0))");
    auto teams = load_contingent_teams_by_ids(db, {});
    ASSERT_TRUE(teams);
    EXPECT_TRUE(teams->empty());
}

// The two kinds differ in what counts as taken: a kata node needs both athlete and team to be NULL
// to be open, a kumite node just the athlete.
TEST_F(WholeClass, open_slots_are_the_nodes_that_hold_no_participant) {
    StatementTrace trace(db);
    auto kata = load_open_kata_slots(db, "kt0").value();
    // kb holds a team and no athlete: it is taken, so a partial save leaves it alone.
    EXPECT_TRUE(kata.empty());
    EXPECT_EQ(trace.last(),
              select_from(tables::kata_brackets.view()) +
                  " WHERE ((`kata_brackets`.`kata_tournament_id` = ?) AND ((`kata_brackets`.`athlete_id` "
                  "IS NULL) AND (`kata_brackets`.`contingent_team_id` IS NULL)))");
    // Pool kt1 has the single node kc, with neither athlete nor team, so the same loader now finds
    // one. This load replaces the last traced statement, so it has to follow the check above.
    EXPECT_EQ(ids_of(load_open_kata_slots(db, "kt1").value()), Ids{"kc"});
    auto kumite = load_open_kumite_slots(db, "p").value();
    EXPECT_EQ(trace.last(), select_from(tables::kumite_brackets.view()) +
                                " WHERE ((`kumite_brackets`.`kumite_tournament_id` = ?) AND "
                                "(`kumite_brackets`.`athlete_id` IS NULL))");
    // Of the 15 nodes in pool p, pL8 is the one without an athlete.
    EXPECT_EQ(ids_of(kumite), Ids{"pL8"});
}

TEST_F(WholeClass, a_bout_without_a_side_fails_the_load_of_its_bracket) {
    // The schema accepts a bout without a left side, so the update succeeds and the refusal has to
    // come from decoding the row.
    exec_or_fail(db, "UPDATE kumite_group_matches SET lft_side_id = NULL WHERE id = 'b2';");
    auto group_nodes =
        load_kumite_group_brackets_of_tournaments(db, load_kumite_tournaments_of_event_class(db, 10).value());
    auto bouts =
        load_kumite_group_matches_of_brackets(db, collect_kumite_group_bracket_refs(group_nodes.value()));
    // Bout b1 is still complete, yet the caller gets an error and not a shorter list: one
    // undecodable row fails the load.
    ASSERT_FALSE(bouts);
    EXPECT_EQ(bouts.error().decode_kind, DbError::DecodeKind::UnexpectedNull);
}

}  // namespace
}  // namespace quorvanel::models::class_loaders_test
