/*
 * Builds the statements that read, insert and delete pool rows, with the table as a template
 * argument. Small helpers make the shared conditions, and each filtered statement passes a lambda
 * that writes its condition into the Sql it is given. The result type separates listings,
 * single-record lookups and plain changes.
 */
#pragma once
// The statements that the kata and the kumite pool tables share: the two tables have the same
// columns, so each statement is written once here over the table, and each pool module names its
// own.

#include <cstdint>
#include <span>
#include <string_view>

#include "models/sql/runnable.hpp"

namespace quorvanel::models::detail {

template <const auto& T>
struct PoolStatements {
    using Pool = record_of<T>;

    static Condition of_class(std::int64_t event_class_id) { return eq(T["event_class_id"], event_class_id); }
    static Condition of_class_and_pool(std::int64_t event_class_id, std::int32_t pool) {
        return and_(of_class(event_class_id), eq(T["pool"], pool));
    }
    // Matches the same rows as of_class_and_pool with the terms swapped. Each value is tied to its
    // column by eq, so the order cannot mix them up, but both arguments are integers and a call
    // with them reversed may still compile.
    static Condition of_pool_and_class(std::int32_t pool, std::int64_t event_class_id) {
        return and_(eq(T["pool"], pool), of_class(event_class_id));
    }

    static Listing<Pool> by_event_class(std::int64_t event_class_id) {
        // The lambda holds event_class_id by reference, so list_where has to run it before this
        // method returns.
        return list_where<T>([&](Sql& s) { write_where(s, of_class(event_class_id)); });
    }
    static Lookup<Pool> by_id(std::string_view id) {
        return lookup_where<T>([&](Sql& s) { write_where(s, eq(T["id"], id)); });
    }
    static Lookup<Pool> by_class_and_pool(std::int64_t event_class_id, std::int32_t pool) {
        return lookup_where<T>([&](Sql& s) { write_where(s, of_class_and_pool(event_class_id, pool)); });
    }
    static Lookup<Pool> by_pool_and_class(std::int32_t pool, std::int64_t event_class_id) {
        return lookup_where<T>([&](Sql& s) { write_where(s, of_pool_and_class(pool, event_class_id)); });
    }
    static Listing<Pool> by_class_and_pools(std::int64_t event_class_id,
                                            std::span<const std::int32_t> pools) {
        // For class 7 and pools {1, 3} this matches the rows of class 7 whose pool is 1 or 3.
        return list_where<T>(
            [&](Sql& s) { write_where(s, and_(of_class(event_class_id), in(T["pool"], pools))); });
    }
    static Lookup<Pool> insert(const Pool& pool) { return insert_returning<T>(pool); }
    static Lookup<Pool> delete_by_class_and_pool(std::int64_t event_class_id, std::int32_t pool) {
        return delete_returning<T>([&](Sql& s) { write_where(s, of_class_and_pool(event_class_id, pool)); });
    }
    static Change delete_by_pool_and_class(std::int32_t pool, std::int64_t event_class_id) {
        return {delete_where<T>([&](Sql& s) { write_where(s, of_pool_and_class(pool, event_class_id)); })};
    }
};

}  // namespace quorvanel::models::detail
