#pragma once
// A database in memory, migrated by our own migrations, for the tests of the query layer.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "models/migrations.hpp"
#include "models/sqlite.hpp"
#include "models/statement.hpp"
#include "tests/support.hpp"

namespace quorvanel::test {

inline models::Connection migrated_db() {
    auto db = models::Connection::open(":memory:");
    if (!db) throw std::runtime_error(db.error().message);
    auto applied = models::run_pending_migrations(*db, models::EMBEDDED_MIGRATIONS);
    if (!applied) throw std::runtime_error(applied.error().text());
    auto fk = db->exec("PRAGMA foreign_keys = ON;");
    if (!fk) throw std::runtime_error(fk.error().message);
    return std::move(*db);
}

// The statement must prepare on the migrated schema: a text that reads right but does not prepare
// fails here.
inline void expect_prepares(models::Connection& db, const models::Sql& s) {
    auto stmt = db.prepare(s.text());
    EXPECT_TRUE(stmt.has_value()) << (stmt ? "" : stmt.error().message) << "\n" << s.text();
    if (stmt) {
        EXPECT_EQ(sqlite3_bind_parameter_count(stmt->handle()), static_cast<int>(s.values().size()))
            << s.text();
    }
}

}  // namespace quorvanel::test
