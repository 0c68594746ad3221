#include "models/db/sqlite.hpp"

#include <gtest/gtest.h>

#include "tests/support.hpp"

namespace quorvanel::models::sqlite_test {
namespace {

using Kind = DbError::DatabaseKind;

Connection memory_db() {
    auto db = Connection::open(":memory:");
    if (!db) throw std::runtime_error(db.error().message);
    return std::move(*db);
}

TEST(Sqlite, failed_steps_carry_the_kind_of_the_broken_constraint) {
    struct Case {
        const char* statement;
        Kind kind;
        int code;
    };
    const Case cases[] = {
        {"INSERT INTO parent (id, name) VALUES ('p', 'again')", Kind::UniqueViolation,
         SQLITE_CONSTRAINT_PRIMARYKEY},
        {"INSERT INTO parent (id, name) VALUES ('q', 'first')", Kind::UniqueViolation,
         SQLITE_CONSTRAINT_UNIQUE},
        {"INSERT INTO child (id, parent_id) VALUES (1, 'missing')", Kind::ForeignKeyViolation,
         SQLITE_CONSTRAINT_FOREIGNKEY},
        {"INSERT INTO parent (id, name) VALUES ('r', NULL)", Kind::NotNullViolation,
         SQLITE_CONSTRAINT_NOTNULL},
        {"INSERT INTO parent (id, name, size) VALUES ('s', 'x', -1)", Kind::CheckViolation,
         SQLITE_CONSTRAINT_CHECK},
        {"INSERT INTO child (id, parent_id) VALUES (2, 'p'), (2, 'p')", Kind::UniqueViolation,
         SQLITE_CONSTRAINT_PRIMARYKEY},
    };
    auto db = memory_db();
    test::exec_or_fail(db,
                       "PRAGMA foreign_keys = ON;"
                       "CREATE TABLE parent (id VARCHAR PRIMARY KEY NOT NULL, name VARCHAR NOT NULL UNIQUE,"
                       " size INTEGER CHECK (size >= 0));"
                       "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id VARCHAR REFERENCES parent(id));"
                       "INSERT INTO parent (id, name) VALUES ('p', 'first');");
    for (const auto& c : cases) {
        auto stmt = db.prepare(c.statement);
        ASSERT_TRUE(stmt) << stmt.error().message;
        auto stepped = stmt->step();
        ASSERT_FALSE(stepped) << c.statement;
        EXPECT_EQ(stepped.error().kind, DbError::Kind::Database) << c.statement;
        EXPECT_EQ(stepped.error().database_kind, c.kind) << c.statement;
        EXPECT_EQ(stepped.error().code, c.code) << c.statement;
        EXPECT_NE(stepped.error().message.find("constraint failed"), std::string::npos)
            << stepped.error().message;
    }
}

TEST(Sqlite, an_error_that_is_no_constraint_is_of_kind_other_with_the_engine_message) {
    auto db = memory_db();
    auto stmt = db.prepare("SELECT * FROM nowhere");
    ASSERT_FALSE(stmt);
    EXPECT_EQ(stmt.error().database_kind, Kind::Other);
    EXPECT_EQ(stmt.error().message, "no such table: nowhere");
}

TEST(Sqlite, bytes_of_an_engine_message_that_are_not_utf8_are_replaced) {
    auto db = memory_db();
    auto stmt = db.prepare("SELECT * FROM \"bad\xff\"");
    ASSERT_FALSE(stmt);
    EXPECT_EQ(stmt.error().message, "no such table: bad\xEF\xBF\xBD");
}

TEST(Sqlite, a_cached_statement_is_prepared_once_and_a_nested_use_gets_its_own) {
    auto db = memory_db();
    test::exec_or_fail(db, "CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2);");
    const char* text = "SELECT v FROM t ORDER BY v";
    sqlite3_stmt* first_handle = nullptr;
    {
        auto first = db.prepare_cached(text);
        ASSERT_TRUE(first);
        first_handle = first->handle();
        ASSERT_TRUE(first->step().value());
        EXPECT_EQ(first->column_int64(0), 1);

        // Still reading the first: the same text must not reset it under the reader.
        auto nested = db.prepare_cached(text);
        ASSERT_TRUE(nested);
        EXPECT_NE(nested->handle(), first_handle);
        ASSERT_TRUE(nested->step().value());
        EXPECT_EQ(nested->column_int64(0), 1);

        ASSERT_TRUE(first->step().value());
        EXPECT_EQ(first->column_int64(0), 2);
    }
    auto again = db.prepare_cached(text);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->handle(), first_handle);
    ASSERT_TRUE(again->step().value()) << "a statement handed back is reset to its first row";
    EXPECT_EQ(again->column_int64(0), 1);
}

TEST(Sqlite, values_bind_and_read_back_by_storage_class) {
    auto db = memory_db();
    auto stmt = db.prepare("SELECT ?, ?, ?, ?, typeof(?4)");
    ASSERT_TRUE(stmt);
    ASSERT_TRUE(stmt->bind(1, SqlValue{std::int64_t{9007199254740993}}));
    ASSERT_TRUE(stmt->bind(2, SqlValue{0.5}));
    ASSERT_TRUE(stmt->bind(3, SqlValue{std::string("a\0b", 3)}));
    ASSERT_TRUE(stmt->bind(4, SqlValue{}));
    ASSERT_TRUE(stmt->step().value());
    EXPECT_EQ(stmt->column_value(0), SqlValue{std::int64_t{9007199254740993}});
    EXPECT_EQ(stmt->column_value(1), SqlValue{0.5});
    EXPECT_EQ(stmt->column_text(2), std::string("a\0b", 3));
    EXPECT_TRUE(stmt->column_is_null(3));
    EXPECT_EQ(stmt->column_text(4), "null");
}

}  // namespace
}  // namespace quorvanel::models::sqlite_test
