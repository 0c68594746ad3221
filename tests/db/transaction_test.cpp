// The savepoint guard: what a failure inside undoes, and how guards nest.
#include "models/db/transaction.hpp"

#include <gtest/gtest.h>

#include "models/db/expected.hpp"
#include "tests/other_program.hpp"
#include "tests/query_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::models::transaction_test {
namespace {

using test::exec_or_fail;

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
    TRY(db.exec("INSERT INTO events VALUES (3, 'again', 's', 'g', '2025-03-01 10:00:00', NULL);"));
    TRY(guard.release());
    return {};
}

TEST(Savepoint, a_failure_inside_leaves_nothing_of_what_was_written) {
    auto db = test::migrated_db();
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
        ASSERT_TRUE(outer->rollback());
    }
    // The outer rollback takes the released inner part with it.
    EXPECT_EQ(event_names(db), (std::vector<std::string>{"e1", "e3"}));
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
}

using test::OtherProgram;

Connection migrated_file(const std::filesystem::path& file) {
    auto db = Connection::open(file);
    if (!db) throw std::runtime_error(db.error().message);
    if (!run_pending_migrations(*db, EMBEDDED_MIGRATIONS)) throw std::runtime_error("migrations failed");
    exec_or_fail(*db, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 50;");
    return std::move(*db);
}

[[nodiscard]] std::expected<void, DbError> write_event(Connection& db, int id) {
    auto guard = TRY(Savepoint::open(db));
    add_event(db, id);
    TRY(guard.release());
    return {};
}

TEST(Savepoint, a_commit_refused_while_another_connection_reads_leaves_no_transaction_open) {
    test::TempDir dir;
    auto db = migrated_file(dir.path() / "db.sqlite");
    ASSERT_TRUE(write_event(db, 1));
    {
        OtherProgram reader(dir.path() / "db.sqlite");
        reader.exec("BEGIN; SELECT count(*) FROM events;");
        auto refused = write_event(db, 2);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, SQLITE_BUSY);
        // Nothing of the refused write stays, and no transaction is left for later writes to nest in.
        EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
        EXPECT_EQ(event_names(db), std::vector<std::string>{"e1"});
        reader.exec("COMMIT");
    }
    ASSERT_TRUE(write_event(db, 3));
    // What the writer answered as done is in the file, as any other program sees it.
    EXPECT_EQ(OtherProgram(dir.path() / "db.sqlite").event_names(), (std::vector<std::string>{"e1", "e3"}));
}

TEST(Savepoint, a_reopened_connection_has_no_transaction_and_keeps_its_settings) {
    test::TempDir dir;
    auto db = migrated_file(dir.path() / "db.sqlite");
    ASSERT_TRUE(write_event(db, 1));
    exec_or_fail(db, "BEGIN");
    add_event(db, 2);
    ASSERT_TRUE(end_open_transaction(db));
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
    ASSERT_TRUE(db.reopen());
    EXPECT_EQ(event_names(db), std::vector<std::string>{"e1"});
    EXPECT_EQ(test::rows(db, "SELECT * FROM pragma_foreign_keys, pragma_busy_timeout"),
              (std::vector<std::vector<std::string>>{{"1", "50"}}));
    exec_or_fail(db, "BEGIN");
    add_event(db, 3);
    ASSERT_TRUE(db.reopen());
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
    EXPECT_EQ(event_names(db), std::vector<std::string>{"e1"});

    auto memory = test::migrated_db();
    EXPECT_FALSE(memory.reopen());
}

}  // namespace
}  // namespace quorvanel::models::transaction_test
