// Composed pool queries: their texts, the pool ranges of the stage names, the pool-winner queries of
// the semifinal redraw, and the reuse of one prepared statement per text.
#include "models/sql/tournament_queries.hpp"

#include <gtest/gtest.h>

#include "models/sql/decode.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::tournament_queries_test {
namespace {

using test::exec_or_fail;

// Shared by the kata pool cases below, in the order of the table's descriptor.
const char* const KATA_POOL_COLUMNS =
    "`kata_tournaments`.`id`, `kata_tournaments`.`event_class_id`, `kata_tournaments`.`pool`, "
    "`kata_tournaments`.`finalized`, `kata_tournaments`.`checksum`";

// A query with the exact SQL it must write and the values it must bind, listed in the order of the
// question marks.
struct TextCase {
    TournamentQuery query;
    std::string text;
    std::vector<BoundValue> values;
};

TEST(TournamentQueries, composed_queries_write_their_texts_and_values_and_prepare) {
    // Each filter is joined by AND around the condition built so far, so parentheses pile up on
    // the left and new values go to the end. The repechage stage writes its upper bound first,
    // hence 1002 before 1000. Counting swaps the column list for COUNT(*) and keeps the WHERE part
    // with its values. The pool-winner queries join the tournament table because event class and
    // pool are stored there, not on the bracket; a winner's row is a root, with no parent, that
    // holds an athlete or, for kata, an athlete or a team.
    const std::vector<TextCase> cases = {
        {kata_tournaments_of_stage_query(5, "elimination"),
         std::string("SELECT ") + KATA_POOL_COLUMNS +
             " FROM `kata_tournaments` WHERE ((`kata_tournaments`.`event_class_id` = ?) AND "
             "(`kata_tournaments`.`pool` < ?))",
         {int64_value(5), int32_value(100)}},
        {count_tournaments_query(kumite_tournaments_of_stage_query(5, "repechage")),
         "SELECT COUNT(*) FROM `kumite_tournaments` WHERE (((`kumite_tournaments`.`event_class_id` = ?) AND "
         "(`kumite_tournaments`.`pool` < ?)) AND (`kumite_tournaments`.`pool` >= ?))",
         {int64_value(5), int32_value(1002), int32_value(1000)}},
        {limit_tournaments_query(kata_tournaments_of_stage_query(5, "final_bronze"), 1),
         std::string("SELECT ") + KATA_POOL_COLUMNS +
             " FROM `kata_tournaments` WHERE ((`kata_tournaments`.`event_class_id` = ?) AND "
             "(`kata_tournaments`.`pool` = ?)) LIMIT ?",
         {int64_value(5), int32_value(1002), int64_value(1)}},
        {kumite_tournaments_of_event_class_query(5),
         "SELECT `kumite_tournaments`.`id`, `kumite_tournaments`.`event_class_id`, "
         "`kumite_tournaments`.`pool`, "
         "`kumite_tournaments`.`finalized`, `kumite_tournaments`.`checksum` FROM `kumite_tournaments` WHERE "
         "(`kumite_tournaments`.`event_class_id` = ?)",
         {int64_value(5)}},
        {order_kumite_query_by_pool(filter_kumite_tournaments_pool_from(kumite_pool_winners_query(5), 2)),
         "SELECT `kumite_brackets`.`id`, `kumite_brackets`.`kumite_tournament_id`, "
         "`kumite_brackets`.`match_num`, "
         "`kumite_brackets`.`status`, `kumite_brackets`.`c1`, `kumite_brackets`.`c2`, "
         "`kumite_brackets`.`score`, "
         "`kumite_brackets`.`parent_id`, `kumite_brackets`.`lft_uuid`, `kumite_brackets`.`rgt_uuid`, "
         "`kumite_brackets`.`athlete_id`, `kumite_brackets`.`athlete_name`, "
         "`kumite_brackets`.`athlete_nickname`, "
         "`kumite_brackets`.`athlete_school`, `kumite_brackets`.`athlete_contingent`, "
         "`kumite_brackets`.`vr_status` "
         "FROM (`kumite_brackets` INNER JOIN `kumite_tournaments` ON "
         "(`kumite_brackets`.`kumite_tournament_id` = "
         "`kumite_tournaments`.`id`)) WHERE ((((`kumite_tournaments`.`event_class_id` = ?) AND "
         "(`kumite_brackets`.`parent_id` IS NULL)) AND (`kumite_brackets`.`athlete_id` IS NOT NULL)) AND "
         "(`kumite_tournaments`.`pool` >= ?)) ORDER BY `kumite_tournaments`.`pool` ASC",
         {int64_value(5), int32_value(2)}},
        {order_kata_query_by_pool(filter_kata_tournaments_pool_below(kata_pool_winners_query(5), 2)),
         "SELECT `kata_brackets`.`id`, `kata_brackets`.`kata_tournament_id`, `kata_brackets`.`kata`, "
         "`kata_brackets`.`match_num`, `kata_brackets`.`status`, `kata_brackets`.`total_score`, "
         "`kata_brackets`.`parent_id`, `kata_brackets`.`lft_uuid`, `kata_brackets`.`rgt_uuid`, "
         "`kata_brackets`.`type_`, `kata_brackets`.`athlete_id`, `kata_brackets`.`athlete_name`, "
         "`kata_brackets`.`athlete_nickname`, `kata_brackets`.`athlete_school`, "
         "`kata_brackets`.`athlete_contingent`, `kata_brackets`.`contingent_team_id`, "
         "`kata_brackets`.`scoring_mode` FROM (`kata_brackets` INNER JOIN `kata_tournaments` ON "
         "(`kata_brackets`.`kata_tournament_id` = `kata_tournaments`.`id`)) WHERE "
         "((((`kata_tournaments`.`event_class_id` = ?) AND (`kata_brackets`.`parent_id` IS NULL)) AND "
         "((`kata_brackets`.`athlete_id` IS NOT NULL) OR (`kata_brackets`.`contingent_team_id` IS NOT "
         "NULL))) "
         "AND (`kata_tournaments`.`pool` < ?)) ORDER BY `kata_tournaments`.`pool` ASC",
         {int64_value(5), int32_value(2)}},
        // A limit replaces the one before; the text gains one " LIMIT ?".
        {limit_tournaments_query(limit_tournaments_query(kumite_tournaments_of_event_class_query(5), 3), 1),
         "SELECT `kumite_tournaments`.`id`, `kumite_tournaments`.`event_class_id`, "
         "`kumite_tournaments`.`pool`, "
         "`kumite_tournaments`.`finalized`, `kumite_tournaments`.`checksum` FROM `kumite_tournaments` WHERE "
         "(`kumite_tournaments`.`event_class_id` = ?) LIMIT ?",
         {int64_value(5), int64_value(1)}},
    };
    auto db = test::migrated_db();
    for (const auto& c : cases) {
        Sql s;
        write_select_tournaments_boxed(s, c.query);
        EXPECT_EQ(s.text(), c.text);
        // The text is printed on failure to show which case has the wrong values.
        EXPECT_EQ(s.values(), c.values) << c.text;
        // Preparing against the migrated schema catches an expected text that matches the writer's
        // output but names a column or table that SQLite does not know.
        test::expect_prepares(db, s);
    }
}

// The stage queries have no ORDER BY, so rows may come back in any order. Sorting here lets the
// tests compare with plain ascending lists.
std::vector<std::int32_t> pools_of(const std::vector<KataTournament>& ts) {
    std::vector<std::int32_t> out;
    for (const auto& t : ts) out.push_back(t.pool);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::int32_t> pools_of(const std::vector<KumiteTournament>& ts) {
    std::vector<std::int32_t> out;
    for (const auto& t : ts) out.push_back(t.pool);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(TournamentQueries, stage_names_select_their_pool_ranges_for_kata_and_kumite) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    // The pools sit on both sides of each boundary: 99 and 100, 999 and 1000, 1001 and 1002, 9999
    // and 10000. Pools 1003 and 9999 belong to no stage and must not turn up in any result.
    const std::vector<std::int32_t> all = {0,    1,    99,   100,  101,   999,  1000,
                                           1001, 1002, 1003, 9999, 10000, 10001};
    for (auto pool : all) {
        const auto p = std::to_string(pool);
        // Kata pools go to event class 20 and kumite pools to class 10, so pool 99 becomes the
        // rows 'k99' and 'm99'. The inserts name no columns and so depend on the schema order: id,
        // event class, pool, finalized, checksum.
        exec_or_fail(db, "INSERT INTO kata_tournaments VALUES ('k" + p + "', 20, " + p +
                             ", 0, 'c');"
                             "INSERT INTO kumite_tournaments VALUES ('m" +
                             p + "', 10, " + p + ", 0, 'c');");
    }
    struct Case {
        const char* stage;
        std::vector<std::int32_t> pools;
    };
    // Stage names are matched with case: "Elimination" is not "elimination" and selects the same
    // pools as "final", from 10000 up. A misspelt stage therefore gives the final's pools rather
    // than an error.
    const Case cases[] = {
        {"elimination", {0, 1, 99}}, {"semifinal", {100, 101, 999}}, {"repechage", {1000, 1001}},
        {"final_bronze", {1002}},    {"final", {10000, 10001}},      {"Elimination", {10000, 10001}},
        {"", {10000, 10001}},
    };
    for (const auto& c : cases) {
        auto kata = load_kata_tournaments(db, kata_tournaments_of_stage_query(20, c.stage));
        // Stops the test on a failed load, since the next line dereferences the result.
        ASSERT_TRUE(kata) << kata.error().text();
        EXPECT_EQ(pools_of(*kata), c.pools) << c.stage;
        auto kumite = load_kumite_tournaments(db, kumite_tournaments_of_stage_query(10, c.stage));
        ASSERT_TRUE(kumite) << kumite.error().text();
        EXPECT_EQ(pools_of(*kumite), c.pools) << c.stage;
        // The count runs over the same stage query as the load, so it must equal the number of
        // pools expected there.
        EXPECT_EQ(count_tournaments(db, kumite_tournaments_of_stage_query(10, c.stage)),
                  static_cast<std::int64_t>(c.pools.size()))
            << c.stage;
    }
    // The other class has none of them.
    EXPECT_EQ(count_tournaments(db, kata_tournaments_of_stage_query(10, "elimination")), 0);
    // Finding no rows is a success with an empty vector, not an error.
    auto none = load_kumite_tournaments(db, kumite_tournaments_of_stage_query(20, "repechage"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(TournamentQueries, the_upper_half_winner_query_also_returns_decided_later_pools) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    // Pools 0 to 4 are decided elimination pools; 100 is a decided semifinal pool, there to show
    // what an open upper end lets in.
    for (int pool : {0, 1, 2, 3, 4, 100})
        test::insert_decided_kumite_pool(db, "p" + std::to_string(pool), pool);
    // An undecided pool: its root holds nobody.
    exec_or_fail(
        db,
        "INSERT INTO kumite_tournaments VALUES ('p5', 10, 5, 0, 'c');"
        "INSERT INTO kumite_brackets (id, kumite_tournament_id, match_num) VALUES ('p5R', 'p5', 1);");
    // The count takes in undecided pools but not pool 100: pools 0 to 5 make 6.
    const std::int64_t n = *count_tournaments(db, kumite_tournaments_of_stage_query(10, "elimination"));
    ASSERT_EQ(n, 6);
    // Pools below h form the lower half and the rest the upper. With 6 pools h is 3, giving 0 to 2
    // and 3 to 5. The division rounds down, so an odd count puts the extra pool in the upper half:
    // 5 pools give h = 2.
    const std::int32_t h = static_cast<std::int32_t>(n / 2);
    // Returns the root ids in pool order, which lets the checks compare exact lists without
    // sorting.
    auto roots = [&](TournamentQuery q) {
        std::vector<std::string> ids;
        auto nodes = load_kumite_pool_winners(db, order_kumite_query_by_pool(std::move(q)));
        // ASSERT_TRUE would not compile here, because it returns without a value and this lambda
        // returns a vector. After a failed load the test carries on, and value_or supplies an
        // empty list.
        EXPECT_TRUE(nodes) << nodes.error().text();
        for (const auto& node : nodes.value_or(std::vector<KumiteBracket>{})) ids.push_back(node.id);
        return ids;
    };
    // The lower half is pools 0, 1 and 2. In the upper half pool 5 also passes the filter of 3 and
    // above, but its root has no athlete, so p5R is in neither list.
    EXPECT_EQ(roots(filter_kumite_tournaments_pool_below(kumite_pool_winners_query(10), h)),
              (std::vector<std::string>{"p0R", "p1R", "p2R"}));
    // The query itself has no upper bound: pool 100's root comes back after the elimination pools, and
    // the callers keep the pools below 100.
    EXPECT_EQ(roots(filter_kumite_tournaments_pool_from(kumite_pool_winners_query(10), h)),
              (std::vector<std::string>{"p3R", "p4R", "p100R"}));
}

TEST(TournamentQueries, a_kata_root_holding_only_a_team_counts_as_decided) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    // Both brackets are roots, as parent_id is left NULL, and neither has an athlete. t0R points
    // to team 7 while t1R has no team either, so the team column alone tells them apart.
    exec_or_fail(db,
                 "INSERT INTO contingent_teams VALUES (7, 70, 'Team', 'Contingent', 20);"
                 "INSERT INTO kata_tournaments VALUES ('t0', 20, 0, 0, 'c'), ('t1', 20, 1, 0, 'c');"
                 "INSERT INTO kata_brackets (id, kata_tournament_id, type_, contingent_team_id)"
                 " VALUES ('t0R', 't0', 'team', 7);"
                 "INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES ('t1R', 't1', 'team');");
    auto winners = load_kata_pool_winners(db, order_kata_query_by_pool(kata_pool_winners_query(20)));
    ASSERT_TRUE(winners) << winners.error().text();
    // Must stop the test when the list is empty, because front() on an empty vector is undefined.
    ASSERT_EQ(winners->size(), 1u);
    EXPECT_EQ(winners->front().id, "t0R");
}

TEST(TournamentQueries, a_cached_statement_rerun_with_new_values_keeps_no_old_binding) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "p0", 0);
    // Each call builds a new Sql whose text is the same for every parent; only the bound value
    // differs. An empty optional binds NULL.
    auto children = [&](std::optional<std::string> parent) {
        Sql s;
        write_select_from(s, tables::kumite_brackets.view());
        write_where(s, eq(tables::kumite_brackets["parent_id"], parent));
        // The checks below mean something only if the statement can be kept and reused, so this is
        // tested first.
        EXPECT_TRUE(s.cacheable());
        // A failed query has no value to take, so the row count is read only from a successful
        // run.
        return query_all(db, s, decode_kumite_bracket_row).value().size();
    };
    // This first run leaves "p0S1" bound on the statement, which the next call must replace.
    EXPECT_EQ(children("p0S1"), 2u);
    // The same text again, now bound to NULL: a left-over "p0S1" would find the two nodes again.
    EXPECT_EQ(children(std::nullopt), 0u);
    // Runs once more after the NULL, showing that a real value takes hold again and finds the two
    // children of another node.
    EXPECT_EQ(children("p0Q4"), 2u);

    // The two runs of one stage query for two classes share one prepared statement.
    Sql first, second;
    write_select_tournaments_boxed(first, kumite_tournaments_of_stage_query(10, "elimination"));
    write_select_tournaments_boxed(second, kumite_tournaments_of_stage_query(20, "elimination"));
    // The event class is a bound value and not part of the text, so classes 10 and 20 give the
    // same text, the condition for sharing a statement.
    ASSERT_EQ(first.text(), second.text());
    // Kept only as an address to compare; the statement is not used through it.
    sqlite3_stmt* handle = nullptr;
    {
        // The inner block destroys this statement object before the second prepare, so that the
        // underlying statement is free to be handed out again.
        auto a = prepare(db, first);
        ASSERT_TRUE(a);
        handle = a->handle();
    }
    auto b = prepare(db, second);
    ASSERT_TRUE(b);
    // The same address shows that the second prepare reused the first statement and did not
    // compile the text again.
    EXPECT_EQ(b->handle(), handle);
}

}  // namespace
}  // namespace quorvanel::models::tournament_queries_test
