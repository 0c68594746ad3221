// The statements of the kumite pools (of kumite and team-kumite classes).
#include "models/kumite_tournaments.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models {
namespace {

// Pools 0, 1, 100 and 1000 of class 10, and pool 0 of class 30.
void seed_pools(Connection& db) {
    // The pool rows name classes 10 and 30, so the classes are seeded before them.
    test::seed_event_classes(db);
    // The statement is built from the table name alone, so a table added to this list must have
    // the same four columns.
    for (const char* table : {"kumite_tournaments"}) {
        // The finalized column is left out here; the lookup of p100 below reads it back as false.
        // Pool 0 exists in both classes, so a statement that forgets the class filter picks up
        // 'other' as well.
        test::exec_or_fail(db, std::string("INSERT INTO ") + table +
                                   " (id, event_class_id, pool, checksum) VALUES "
                                   "('p0', 10, 0, 'a'), ('p1', 10, 1, 'b'), ('p100', 10, 100, 'c'), "
                                   "('p1000', 10, 1000, 'd'), ('other', 30, 0, 'e');");
    }
}

// Works for a list of rows of whatever type has a string id, so that a test can compare which rows
// came back without spelling out their other columns.
template <class R>
std::vector<std::string> ids(const std::vector<R>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    // The list statements carry no ORDER BY, so the order of their rows is not promised. Sorting
    // makes the comparison stable; it is by text, which puts p1 before p100 and p100 before p1000.
    std::sort(out.begin(), out.end());
    return out;
}

// Pins the exact SQL and the bound values of each statement. The values must follow the order of
// the placeholders: the lookup by class and pool binds 10 then 100, the one by pool and class
// binds 100 then 10. Class ids are bound as 64-bit values and pools as 32-bit ones.
TEST(KumiteTournaments, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    // Each pool in the list becomes a placeholder of its own: two pools give IN (?, ?), with 0 and
    // 1 bound after the class id.
    const std::vector<std::int32_t> pools{0, 1};
    // The inner braces fill the columns in the order of the INSERT: id, event class, pool,
    // finalized and checksum.
    const KumiteTournament pool{{"t1", 10, 1000, false, "abc"}};
    // Each case holds a label, the written text, the expected text and the expected values. With
    // no pools the condition turns into 1=0, so the statement stays valid SQL, matches no row and
    // binds just the class id. The single-row lookups bind their LIMIT of 1 as a last value. A
    // delete with RETURNING hands back the removed row, while the one without it can only be
    // counted, which decides what the later tests get from run.
    const std::vector<test::TextCase> cases = {
        {"write_select_kumite_tournaments_by_event_class",
         kumite_tournaments::write_select_kumite_tournaments_by_event_class(10).sql,
         "SELECT kumite_tournaments.* FROM kumite_tournaments WHERE (kumite_tournaments.event_class_id = ?)",
         {int64_value(10)}},
        {"write_select_kumite_tournaments_by_id",
         kumite_tournaments::write_select_kumite_tournaments_by_id("t1").sql,
         "SELECT kumite_tournaments.* FROM kumite_tournaments WHERE (kumite_tournaments.id = ?) LIMIT ?",
         {text_value("t1"), int64_value(1)}},
        {"write_select_kumite_tournament_by_class_and_pool",
         kumite_tournaments::write_select_kumite_tournament_by_class_and_pool(10, 100).sql,
         "SELECT kumite_tournaments.* FROM kumite_tournaments WHERE ((kumite_tournaments.event_class_id = ?) "
         "AND "
         "(kumite_tournaments.pool = ?)) LIMIT ?",
         {int64_value(10), int32_value(100), int64_value(1)}},
        {"write_select_kumite_tournament_by_pool_and_class",
         kumite_tournaments::write_select_kumite_tournament_by_pool_and_class(100, 10).sql,
         "SELECT kumite_tournaments.* FROM kumite_tournaments WHERE ((kumite_tournaments.pool = ?) AND "
         "(kumite_tournaments.event_class_id = ?)) LIMIT ?",
         {int32_value(100), int64_value(10), int64_value(1)}},
        {"write_select_kumite_tournaments_by_class_and_pools",
         kumite_tournaments::write_select_kumite_tournaments_by_class_and_pools(10, pools).sql,
         "SELECT kumite_tournaments.* FROM kumite_tournaments WHERE ((kumite_tournaments.event_class_id = ?) "
         "AND "
         "(kumite_tournaments.pool IN (?, ?)))",
         {int64_value(10), int32_value(0), int32_value(1)}},
        {"write_select_kumite_tournaments_by_class_and_pools, no pools",
         kumite_tournaments::write_select_kumite_tournaments_by_class_and_pools(10, {}).sql,
         "SELECT kumite_tournaments.* FROM kumite_tournaments WHERE ((kumite_tournaments.event_class_id = ?) "
         "AND "
         "(1=0))",
         {int64_value(10)}},
        {"write_insert_kumite_tournaments",
         kumite_tournaments::write_insert_kumite_tournaments(pool).sql,
         "INSERT INTO kumite_tournaments (id, event_class_id, pool, finalized, checksum) VALUES (?, ?, ?, ?, "
         "?) "
         "RETURNING kumite_tournaments.*",
         {text_value("t1"), int64_value(10), int32_value(1000), bool_value(false), text_value("abc")}},
        {"write_delete_kumite_tournament_by_class_and_pool",
         kumite_tournaments::write_delete_kumite_tournament_by_class_and_pool(10, 1000).sql,
         "DELETE FROM kumite_tournaments WHERE ((kumite_tournaments.event_class_id = ?) AND "
         "(kumite_tournaments.pool = "
         "?)) RETURNING kumite_tournaments.*",
         {int64_value(10), int32_value(1000)}},
        {"write_delete_kumite_tournaments_by_pool_and_class",
         kumite_tournaments::write_delete_kumite_tournaments_by_pool_and_class(1000, 10).sql,
         "DELETE FROM kumite_tournaments WHERE ((kumite_tournaments.pool = ?) AND "
         "(kumite_tournaments.event_class_id = "
         "?))",
         {int32_value(1000), int64_value(10)}},
    };
    test::expect_texts(db, cases);
}

TEST(KumiteTournaments, lookups_and_lists_select_the_pools_of_their_class) {
    auto db = test::migrated_db();
    seed_pools(db);
    // 'other' must be missing here, although it shares pool 0 with p0.
    EXPECT_EQ(ids(test::value_or_fail(
                  run(db, kumite_tournaments::write_select_kumite_tournaments_by_event_class(10)))),
              (std::vector<std::string>{"p0", "p1", "p100", "p1000"}));
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_select_kumite_tournament_by_class_and_pool(10, 100))),
              (KumiteTournament{{"p100", 10, 100, false, "c"}}));
    // The pool comes first in this call: pool 0 of class 30 is 'other'. With the two swapped it
    // would look for pool 30 of class 0, which was not seeded.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_select_kumite_tournament_by_pool_and_class(0, 30)))
                  .id,
              "other");
    EXPECT_EQ(
        test::value_or_fail(run(db, kumite_tournaments::write_select_kumite_tournaments_by_id("p1"))).pool,
        1);
    // Pool 5 does not exist in class 10. A list lookup passes over such a pool without an error,
    // so three asked pools give two rows.
    const std::vector<std::int32_t> pools{1, 1000, 5};
    EXPECT_EQ(ids(test::value_or_fail(run(
                  db, kumite_tournaments::write_select_kumite_tournaments_by_class_and_pools(10, pools)))),
              (std::vector<std::string>{"p1", "p1000"}));
    // An empty list of pools succeeds with no rows; it neither fails nor falls back to the whole
    // class.
    EXPECT_TRUE(test::value_or_fail(
                    run(db, kumite_tournaments::write_select_kumite_tournaments_by_class_and_pools(10, {})))
                    .empty());
    // A lookup of a single row reports a missing pool as a not-found error, unlike the list
    // lookups, which answer with an empty list.
    EXPECT_TRUE(run(db, kumite_tournaments::write_select_kumite_tournament_by_class_and_pool(10, 7))
                    .error()
                    .is_not_found());
    // The same list is read again after a lookup that ended in an error, and must still give the
    // same two pools.
    EXPECT_EQ(ids(test::value_or_fail(run(
                  db, kumite_tournaments::write_select_kumite_tournaments_by_class_and_pools(10, pools)))),
              (std::vector<std::string>{"p1", "p1000"}));
}

TEST(KumiteTournaments, insert_returns_the_new_pool_and_deletes_remove_follow_up_pools_with_their_nodes) {
    auto db = test::migrated_db();
    seed_pools(db);
    // Pool 1001 is not among the seeded pools of class 10, so the first insert meets no existing
    // row.
    const KumiteTournament pool{{"new", 10, 1001, false, "ABCDEFGHIJKLMNOPQRSTUVWXY"}};
    EXPECT_EQ(test::value_or_fail(run(db, kumite_tournaments::write_insert_kumite_tournaments(pool))), pool);
    // The second insert repeats the id as well as the class and pool, so this case does not tell
    // which of them the database refuses.
    EXPECT_EQ(run(db, kumite_tournaments::write_insert_kumite_tournaments(pool)).error().database_kind,
              DbError::DatabaseKind::UniqueViolation);

    // Hangs one bracket on p1000, so that the delete below has a dependent row to deal with.
    test::exec_or_fail(db, "INSERT INTO kumite_brackets (id, kumite_tournament_id) VALUES ('n', 'p1000');");
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_delete_kumite_tournament_by_class_and_pool(10, 1000)))
                  .id,
              "p1000");
    // The delete statement names only kumite_tournaments, so the bracket's removal rests on the
    // database schema. A schema change that drops this would leave the bracket behind and fail
    // here.
    EXPECT_EQ(test::rows(db, "SELECT count(*) FROM kumite_brackets"),
              (std::vector<std::vector<std::string>>{{"0"}}));
    // Deleting the same pool again returns no row, which this single-row statement reports as not
    // found.
    EXPECT_TRUE(run(db, kumite_tournaments::write_delete_kumite_tournament_by_class_and_pool(10, 1000))
                    .error()
                    .is_not_found());

    // This delete has no RETURNING, so its result is the number of removed rows: p0 alone, since
    // 'other' belongs to class 30.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_delete_kumite_tournaments_by_pool_and_class(0, 10))),
              1);
    // With nothing left to remove, the count is 0 and the run still succeeds.
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_delete_kumite_tournaments_by_pool_and_class(0, 10))),
              0);
    // Of the five seeded pools and 'new', p1000 and p0 are gone. That 'other' is still listed
    // shows the delete of pool 0 kept to class 10.
    EXPECT_EQ(test::column(db, "SELECT id FROM kumite_tournaments ORDER BY id"),
              (std::vector<std::string>{"new", "other", "p1", "p100"}));
    EXPECT_EQ(test::value_or_fail(
                  run(db, kumite_tournaments::write_delete_kumite_tournaments_by_pool_and_class(0, 30))),
              1);
}

}  // namespace
}  // namespace quorvanel::models
