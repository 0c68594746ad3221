#pragma once
// A database in memory, migrated by our own migrations, for the tests of the query layer.

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "models/db/migrations.hpp"
#include "models/db/sqlite.hpp"
#include "models/sql/statement.hpp"
#include "tests/support.hpp"

namespace quorvanel::models {
// Bound values as gtest shows them in a failure: kind and value.
inline void PrintTo(const BoundValue& v, std::ostream* os) {
    static const char* const KINDS[] = {"text", "int32", "int64", "real", "bool", "datetime", "null"};
    *os << KINDS[static_cast<int>(v.kind)] << ":";
    std::visit(
        [os](const auto& x) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) {
                *os << "NULL";
            } else {
                *os << x;
            }
        },
        v.value);
}
}  // namespace quorvanel::models

namespace quorvanel::test {

// The text of every statement the engine starts on the connection, as prepared.
class StatementTrace {
  public:
    explicit StatementTrace(models::Connection& db) : db_(db) {
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &StatementTrace::record, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }
    std::string last() const { return texts_.empty() ? "" : texts_.back(); }
    std::size_t count() const { return texts_.size(); }
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    static int record(unsigned, void* self, void*, void* text) {
        const char* sql = static_cast<const char*>(text);
        // Statements run by triggers come as comments; only the program's own are of interest.
        if (sql != nullptr && sql[0] != '-') static_cast<StatementTrace*>(self)->texts_.emplace_back(sql);
        return 0;
    }
    models::Connection& db_;
    std::vector<std::string> texts_;
};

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

// An event (1) with a kumite class (10) and a kata class (20).
inline void insert_event_with_classes(models::Connection& db) {
    exec_or_fail(db,
                 "INSERT INTO events VALUES (1, 'Open', 'single', '2023', '2025-03-01 09:00:00', NULL);"
                 "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
                 " VALUES (10, 1, 'Kumite -60', 'kumite', 'senior', 'male', 'c10'),"
                 " (20, 1, 'Kata', 'kata', 'senior', 'female', 'c20');");
}

// A decided kumite pool of eight slots, one of them a bye, in class 10. Node ids are prefixed with the
// tournament id:
//              R(7): 1
//      S1(5): 1            S2(6): 7
//   Q1(1): 1  Q2(2): 3   Q3(3): 5  Q4(4): 7
//   L1 1 L2 2 L3 3 L4 4  L5 5 L6 6  L7 7 L8 (bye)
// Athlete n is named "A<n>"; athletes 1..7 hold the leaves L1..L7.
inline void insert_decided_kumite_pool(models::Connection& db, const std::string& t, int pool) {
    std::string sql =
        "INSERT INTO kumite_tournaments VALUES ('" + t + "', 10, " + std::to_string(pool) + ", 0, 'ck');";
    auto node = [&](const std::string& id, const char* match, const char* parent, const char* lft,
                    const char* rgt, int athlete) {
        auto ref = [&](const char* n) { return n == nullptr ? std::string("NULL") : "'" + t + n + "'"; };
        std::string who =
            athlete == 0 ? "NULL, NULL" : std::to_string(athlete) + ", 'A" + std::to_string(athlete) + "'";
        sql +=
            "INSERT INTO kumite_brackets (id, kumite_tournament_id, match_num, parent_id, lft_uuid, rgt_uuid,"
            " athlete_id, athlete_name) VALUES ('" +
            t + id + "', '" + t + "', " + match + ", " + ref(parent) + ", " + ref(lft) + ", " + ref(rgt) +
            ", " + who + ");";
    };
    node("R", "7", nullptr, "S1", "S2", 1);
    node("S1", "5", "R", "Q1", "Q2", 1);
    node("S2", "6", "R", "Q3", "Q4", 7);
    node("Q1", "1", "S1", "L1", "L2", 1);
    node("Q2", "2", "S1", "L3", "L4", 3);
    node("Q3", "3", "S2", "L5", "L6", 5);
    node("Q4", "4", "S2", "L7", "L8", 7);
    const char* parents[] = {"Q1", "Q1", "Q2", "Q2", "Q3", "Q3", "Q4", "Q4"};
    for (int i = 0; i < 8; ++i)
        node("L" + std::to_string(i + 1), "NULL", parents[i], nullptr, nullptr, i < 7 ? i + 1 : 0);
    exec_or_fail(db, sql);
}

}  // namespace quorvanel::test
