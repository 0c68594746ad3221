#pragma once
// The checks the two pool modules share: their tables have the same columns and their statements the
// same shapes, so one set of cases serves both, each module handing in its own statements.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "tests/statement_support.hpp"

namespace quorvanel::test {

template <class Pool>
struct PoolModule {
    std::string table;
    std::string node_of_pool_1000;  // inserts a node into pool "p1000"
    std::string nodes;              // the node table
    models::Listing<Pool> (*by_event_class)(std::int64_t);
    models::Lookup<Pool> (*by_id)(std::string_view);
    models::Lookup<Pool> (*by_class_and_pool)(std::int64_t, std::int32_t);
    models::Lookup<Pool> (*by_pool_and_class)(std::int32_t, std::int64_t);
    models::Listing<Pool> (*by_class_and_pools)(std::int64_t, std::span<const std::int32_t>);
    models::Lookup<Pool> (*insert)(const Pool&);
    models::Lookup<Pool> (*delete_by_class_and_pool)(std::int64_t, std::int32_t);
    models::Change (*delete_by_pool_and_class)(std::int32_t, std::int64_t);
};

// Every "t" of the notation as a whole word stands for the pool table.
inline std::string over(const std::string& table, std::string notation) {
    for (auto at = notation.find("t."); at != std::string::npos; at = notation.find("t.", at)) {
        if (at == 0 || notation[at - 1] == ' ' || notation[at - 1] == '(') {
            notation.replace(at, 1, table);
            at += table.size();
        } else {
            ++at;
        }
    }
    for (auto at = notation.find(" t "); at != std::string::npos; at = notation.find(" t ", at)) {
        notation.replace(at + 1, 1, table);
    }
    return notation;
}

template <class Pool>
void check_pool_texts(const PoolModule<Pool>& m) {
    using namespace models;
    auto db = migrated_db();
    const std::vector<std::int32_t> pools{0, 1};
    const Pool pool{{"t1", 10, 1000, false, "abc"}};
    expect_texts(
        db,
        {
            {"by_event_class",
             m.by_event_class(10).sql,
             over(m.table, "SELECT t.* FROM t WHERE (t.event_class_id = ?)"),
             {int64_value(10)}},
            {"by_id",
             m.by_id("t1").sql,
             over(m.table, "SELECT t.* FROM t WHERE (t.id = ?) LIMIT ?"),
             {text_value("t1"), int64_value(1)}},
            {"by_class_and_pool",
             m.by_class_and_pool(10, 100).sql,
             over(m.table, "SELECT t.* FROM t WHERE ((t.event_class_id = ?) AND (t.pool = ?)) LIMIT ?"),
             {int64_value(10), int32_value(100), int64_value(1)}},
            {"by_pool_and_class",
             m.by_pool_and_class(100, 10).sql,
             over(m.table, "SELECT t.* FROM t WHERE ((t.pool = ?) AND (t.event_class_id = ?)) LIMIT ?"),
             {int32_value(100), int64_value(10), int64_value(1)}},
            {"by_class_and_pools",
             m.by_class_and_pools(10, pools).sql,
             over(m.table, "SELECT t.* FROM t WHERE ((t.event_class_id = ?) AND (t.pool IN (?, ?)))"),
             {int64_value(10), int32_value(0), int32_value(1)}},
            {"by_class_and_pools, no pools",
             m.by_class_and_pools(10, {}).sql,
             over(m.table, "SELECT t.* FROM t WHERE ((t.event_class_id = ?) AND (1=0))"),
             {int64_value(10)}},
            {"insert",
             m.insert(pool).sql,
             over(m.table,
                  "INSERT INTO t (id, event_class_id, pool, finalized, checksum) VALUES (?, ?, ?, ?, ?) "
                  "RETURNING t.*"),
             {text_value("t1"), int64_value(10), int32_value(1000), bool_value(false), text_value("abc")}},
            {"delete_by_class_and_pool",
             m.delete_by_class_and_pool(10, 1000).sql,
             over(m.table, "DELETE FROM t WHERE ((t.event_class_id = ?) AND (t.pool = ?)) RETURNING t.*"),
             {int64_value(10), int32_value(1000)}},
            {"delete_by_pool_and_class",
             m.delete_by_pool_and_class(1000, 10).sql,
             over(m.table, "DELETE FROM t WHERE ((t.pool = ?) AND (t.event_class_id = ?))"),
             {int32_value(1000), int64_value(10)}},
        });
}

// Pools 0, 1, 100 and 1000 of class 10, and pool 0 of class 30.
inline void seed_pools(models::Connection& db, const std::string& table) {
    seed_event_classes(db);
    exec_or_fail(db,
                 "INSERT INTO " + table +
                     " (id, event_class_id, pool, checksum) VALUES ('p0', 10, 0, 'a'), ('p1', 10, 1, 'b'), "
                     "('p100', 10, 100, 'c'), ('p1000', 10, 1000, 'd'), ('other', 30, 0, 'e');");
}

template <class R>
std::vector<std::string> sorted_ids(const std::vector<R>& rows) {
    auto out = ids_of(rows);
    std::sort(out.begin(), out.end());
    return out;
}

template <class Pool>
void check_pool_lookups(const PoolModule<Pool>& m) {
    using namespace models;
    auto db = migrated_db();
    seed_pools(db, m.table);
    EXPECT_EQ(sorted_ids(value_or_fail(run(db, m.by_event_class(10)))),
              (std::vector<std::string>{"p0", "p1", "p100", "p1000"}));
    EXPECT_EQ(value_or_fail(run(db, m.by_class_and_pool(10, 100))), (Pool{{"p100", 10, 100, false, "c"}}));
    EXPECT_EQ(value_or_fail(run(db, m.by_pool_and_class(0, 30))).id, "other");
    EXPECT_EQ(value_or_fail(run(db, m.by_id("p1"))).pool, 1);
    const std::vector<std::int32_t> pools{1, 1000, 5};
    EXPECT_EQ(sorted_ids(value_or_fail(run(db, m.by_class_and_pools(10, pools)))),
              (std::vector<std::string>{"p1", "p1000"}));
    EXPECT_TRUE(value_or_fail(run(db, m.by_class_and_pools(10, {}))).empty());
    EXPECT_TRUE(run(db, m.by_class_and_pool(10, 7)).error().is_not_found());
}

template <class Pool>
void check_pool_insert_and_deletes(const PoolModule<Pool>& m) {
    using namespace models;
    auto db = migrated_db();
    seed_pools(db, m.table);
    const Pool pool{{"new", 10, 1001, false, "ABCDEFGHIJKLMNOPQRSTUVWXY"}};
    EXPECT_EQ(value_or_fail(run(db, m.insert(pool))), pool);
    EXPECT_EQ(run(db, m.insert(pool)).error().database_kind, DbError::DatabaseKind::UniqueViolation);

    // Removing a follow-up pool takes its nodes with it.
    exec_or_fail(db, m.node_of_pool_1000);
    EXPECT_EQ(value_or_fail(run(db, m.delete_by_class_and_pool(10, 1000))).id, "p1000");
    EXPECT_EQ(column(db, "SELECT count(*) FROM " + m.nodes), std::vector<std::string>{"0"});
    EXPECT_TRUE(run(db, m.delete_by_class_and_pool(10, 1000)).error().is_not_found());

    EXPECT_EQ(value_or_fail(run(db, m.delete_by_pool_and_class(0, 10))), 1);
    EXPECT_EQ(value_or_fail(run(db, m.delete_by_pool_and_class(0, 10))), 0);
    EXPECT_EQ(column(db, "SELECT id FROM " + m.table + " ORDER BY id"),
              (std::vector<std::string>{"new", "other", "p1", "p100"}));
}

}  // namespace quorvanel::test
