// The statements of the points scored by kumite sides.
#include "models/tables/kumite_score_histories.hpp"

#include <gtest/gtest.h>

#include "models/tables/kumite_tournaments.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::kumite_score_histories_test {
namespace {

const DateTime EARLY{2025, 5, 1, 10, 0, 0, 0};
const DateTime LATE{2025, 5, 1, 10, 0, 7, 250'000'000};

TEST(KumiteScoreHistories, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    const KumiteScoreHistory point{"h1", "n", "wazaari", 42, LATE};
    test::expect_texts(
        db,
        {
            {"write_select_kumite_score_histories_by_bracket",
             kumite_score_histories::write_select_kumite_score_histories_by_bracket("n").sql,
             "SELECT kumite_score_histories.* FROM kumite_score_histories WHERE "
             "(kumite_score_histories.kumite_bracket_id = ?) ORDER BY kumite_score_histories.rowid DESC",
             {text_value("n")}},
            {"write_select_kumite_score_histories_by_id",
             kumite_score_histories::write_select_kumite_score_histories_by_id("h1").sql,
             "SELECT kumite_score_histories.* FROM kumite_score_histories WHERE (kumite_score_histories.id = "
             "?) "
             "LIMIT ?",
             {text_value("h1"), int64_value(1)}},
            // created_at before time in the column list; the returned row in the table's order.
            {"write_insert_kumite_score_histories",
             kumite_score_histories::write_insert_kumite_score_histories(point).sql,
             "INSERT INTO kumite_score_histories (id, kumite_bracket_id, score, created_at, time) VALUES (?, "
             "?, ?, "
             "?, ?) RETURNING id, kumite_bracket_id, score, time, created_at",
             {text_value("h1"), text_value("n"), text_value("wazaari"),
              test::datetime_text("2025-05-01 10:00:07.250"), int32_value(42)}},
            {"write_delete_kumite_score_histories_by_id",
             kumite_score_histories::write_delete_kumite_score_histories_by_id("h1").sql,
             "DELETE FROM kumite_score_histories WHERE (kumite_score_histories.id = ?)",
             {text_value("h1")}},
        });
}

TEST(KumiteScoreHistories, points_are_stored_read_newest_first_and_removed) {
    auto db = test::migrated_db();
    const KumiteScoreHistory first{"h1", "n", "yuko", 12, EARLY};
    const KumiteScoreHistory second{"h2", "n", "ippon", 80, LATE};
    // No foreign key: a point for any node id is stored.
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_score_histories::write_insert_kumite_score_histories(first))),
        first);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_score_histories::write_insert_kumite_score_histories(second))),
        second);
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_score_histories::write_select_kumite_score_histories_by_bracket("n"))),
              (std::vector<KumiteScoreHistory>{second, first}));
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_score_histories::write_select_kumite_score_histories_by_id("h1"))),
        first);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_score_histories::write_delete_kumite_score_histories_by_id("h1"))),
        1);
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_score_histories::write_delete_kumite_score_histories_by_id("h1"))),
        0);
    EXPECT_TRUE(run(db, kumite_score_histories::write_select_kumite_score_histories_by_id("h1"))
                    .error()
                    .is_not_found());
}

// A clock stepped back between two points, and the program started again on it: the later point
// has both the earlier created_at and (made in a new run) the smaller id. The list follows the
// order of scoring all the same, so its first point of a kind is the last one scored.
TEST(KumiteScoreHistories, points_are_listed_last_scored_first_whatever_the_clock_did) {
    auto db = test::migrated_db();
    const std::vector<KumiteScoreHistory> scored = {
        {"0197a000-0000-7000-8000-000000000003", "n", "wazaari", 30, LATE},
        {"0197a000-0000-7000-8000-000000000002", "n", "yuko", 40, EARLY},
        {"0197a000-0000-7000-8000-000000000001", "n", "wazaari", 50, EARLY},
    };
    for (const auto& point : scored)
        ASSERT_TRUE(run(db, kumite_score_histories::write_insert_kumite_score_histories(point)));
    const auto listed = [&] {
        return test::ids_of(test::value_or_fail(
            run(db, kumite_score_histories::write_select_kumite_score_histories_by_bracket("n"))));
    };
    EXPECT_EQ(listed(), (std::vector<std::string>{scored[2].id, scored[1].id, scored[0].id}));
    // Taking the last one back leaves the earlier ones in their order; a point scored afterwards
    // comes first even though its number is the one just freed.
    ASSERT_TRUE(run(db, kumite_score_histories::write_delete_kumite_score_histories_by_id(scored[2].id)));
    const KumiteScoreHistory again{"0197a000-0000-7000-8000-000000000000", "n", "ippon", 60, EARLY};
    ASSERT_TRUE(run(db, kumite_score_histories::write_insert_kumite_score_histories(again)));
    EXPECT_EQ(listed(), (std::vector<std::string>{again.id, scored[1].id, scored[0].id}));
}

TEST(KumiteScoreHistories, removing_a_pool_leaves_the_points_of_its_nodes) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    test::insert_decided_kumite_pool(db, "t1000", 1000);
    ASSERT_TRUE(run(
        db, kumite_score_histories::write_insert_kumite_score_histories({"h", "t1000L1", "yuko", 3, EARLY})));
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_delete_kumite_tournament_by_class_and_pool(10, 1000)))
                  .id,
              "t1000");
    EXPECT_EQ(test::column(db, "SELECT count(*) FROM kumite_brackets"), std::vector<std::string>{"0"});
    EXPECT_EQ(test::column(db, "SELECT kumite_bracket_id FROM kumite_score_histories"),
              std::vector<std::string>{"t1000L1"});
}

}  // namespace
}  // namespace quorvanel::models::kumite_score_histories_test
