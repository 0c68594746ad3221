// The savepoint guard: what a failure inside undoes, and how guards nest.
#include "models/transaction.hpp"

#include <gtest/gtest.h>

#include "models/expected.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models {
namespace {

using test::exec_or_fail;

// Checks that Savepoint keeps writes only once release is called, and undoes them when the guard
// is rolled back or destroyed without it. The helpers write and list rows of events, and the tests
// compare the names that remain: add_event with id 1 gives e1. After the guards are gone the tests
// also ask SQLite for autocommit, which is off while a transaction or savepoint is open.
std::vector<std::string> event_names(Connection& db) {
    return test::column(db, "SELECT name FROM events ORDER BY id");
}

void add_event(Connection& db, int id) {
    exec_or_fail(db, "INSERT INTO events VALUES (" + std::to_string(id) + ", 'e" + std::to_string(id) +
                         "', 's', 'g', '2025-03-01 10:00:00', NULL);");
}

// Writes two events and then fails on a third, as a command would.
[[nodiscard]] std::expected<void, DbError> write_then_fail(Connection& db) {
    auto guard = TRY(Savepoint::open(db));
    add_event(db, 1);
    add_event(db, 2);
    TRY(db.exec("INSERT INTO events VALUES (3, 'e3', 's', 'g', '2025-03-01 10:00:00', NULL);"));
    // Id 3 is taken by the line above, so this insert fails and TRY returns its error. The release
    // is never reached, and destroying the guard on the way out undoes all three events.
    TRY(db.exec("INSERT INTO events VALUES (3, 'again', 's', 'g', '2025-03-01 10:00:00', NULL);"));
    TRY(guard.release());
    return {};
}

TEST(Savepoint, a_failure_inside_leaves_nothing_of_what_was_written) {
    auto db = test::migrated_db();
    // Written before the guard opens, so e9 must survive the rollback.
    add_event(db, 9);
    auto done = write_then_fail(db);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().database_kind, DbError::DatabaseKind::UniqueViolation);
    EXPECT_EQ(event_names(db), std::vector<std::string>{"e9"});
    // The connection is back outside any transaction.
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST(Savepoint, a_released_guard_keeps_its_writes) {
    auto db = test::migrated_db();
    {
        auto guard = Savepoint::open(db);
        ASSERT_TRUE(guard);
        add_event(db, 1);
        ASSERT_TRUE(guard->release());
    }
    EXPECT_EQ(event_names(db), std::vector<std::string>{"e1"});
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

TEST(Savepoint, nested_guards_undo_their_own_part_or_everything) {
    auto db = test::migrated_db();
    {
        auto outer = Savepoint::open(db);
        ASSERT_TRUE(outer);
        add_event(db, 1);
        {
            auto inner = Savepoint::open(db);
            ASSERT_TRUE(inner);
            add_event(db, 2);
            // Dropped without release: only event 2 goes.
        }
        {
            auto inner = Savepoint::open(db);
            ASSERT_TRUE(inner);
            add_event(db, 3);
            // Releasing the inner guard hands event 3 to the outer one; it becomes permanent only
            // when the outer guard is released too.
            ASSERT_TRUE(inner->release());
        }
        EXPECT_EQ(event_names(db), (std::vector<std::string>{"e1", "e3"}));
        ASSERT_TRUE(outer->release());
    }
    EXPECT_EQ(event_names(db), (std::vector<std::string>{"e1", "e3"}));

    {
        auto outer = Savepoint::open(db);
        ASSERT_TRUE(outer);
        add_event(db, 4);
        auto inner = Savepoint::open(db);
        ASSERT_TRUE(inner);
        add_event(db, 5);
        ASSERT_TRUE(inner->release());
        // Events 1 and 3 were committed with the first block, so this rollback can reach only 4
        // and 5.
        ASSERT_TRUE(outer->rollback());
    }
    // The outer rollback takes the released inner part with it.
    EXPECT_EQ(event_names(db), (std::vector<std::string>{"e1", "e3"}));
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

}  // namespace
}  // namespace quorvanel::models
