#pragma once
// A statement together with the way its result is read: the first row (none is "not found"), every
// row, or the number of rows it changed. The table modules give every statement in one of these
// forms, so a caller cannot read a statement the wrong way; `run` prepares it (from the connection's
// cache when its text is fixed), binds its values in order and reads the result.
//
// The helpers below write the statement shapes that recur in every table module; what differs from
// one statement to the next (its WHERE clause, its SET list) is handed in by the module.

#include <expected>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/db/transaction.hpp"
#include "models/sql/decode.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"

namespace quorvanel::models {

template <class R>
using RowDecoder = std::expected<R, DbError> (*)(const Row&);

// The first row, read into R; no row is the not-found error. Later rows are never read (for an
// UPDATE or DELETE with RETURNING every row has been changed all the same at the first step).
template <class R>
struct Lookup {
    Sql sql;
    RowDecoder<R> decode;
};

// Every row, in the order the engine delivers them.
template <class R>
struct Listing {
    Sql sql;
    RowDecoder<R> decode;
};

// A statement without result rows; its result is the number of rows it changed.
struct Change {
    Sql sql;
};

template <class R>
[[nodiscard]] std::expected<R, DbError> run(Connection& db, const Lookup<R>& q) {
    return query_first(db, q.sql, q.decode);
}

template <class R>
[[nodiscard]] std::expected<std::vector<R>, DbError> run(Connection& db, const Listing<R>& q) {
    return query_all(db, q.sql, q.decode);
}

[[nodiscard]] inline std::expected<int, DbError> run(Connection& db, const Change& q) {
    return execute(db, q.sql);
}

// Stores a list of records, one single-row statement per record in list order, all under one
// savepoint: the rows as stored, or the first failure with none of the list kept, so that the same
// list can be stored again after the fault is mended. `write` gives a record's statement.
template <class In, class W>
[[nodiscard]] auto insert_all(Connection& db, std::span<const In> records, W&& write)
    -> std::expected<std::vector<std::remove_cvref_t<decltype(*run(db, write(records.front())))>>, DbError> {
    using R = std::remove_cvref_t<decltype(*run(db, write(records.front())))>;
    auto guard = Savepoint::open_for_writes(db);
    if (!guard) return std::unexpected(std::move(guard).error());
    std::vector<R> stored;
    stored.reserve(records.size());
    for (const auto& record : records) {
        auto row = run(db, write(record));
        if (!row) return std::unexpected(std::move(row).error());  // the guard rolls back
        stored.push_back(std::move(*row));
    }
    auto released = guard->release();
    if (!released) return std::unexpected(std::move(released).error());
    return stored;
}

// ---- shapes shared by the table modules ----

template <const auto& T>
using record_of = typename std::remove_cvref_t<decltype(T)>::Record;

// The whole row of table T read by position.
template <const auto& T>
[[nodiscard]] std::expected<record_of<T>, DbError> decode_table_row(const Row& row) {
    return decode_row(T, row);
}

// "SELECT t.* FROM t", the clause that `where` writes, then an optional ordering.
template <const auto& T, class W>
[[nodiscard]] Sql select_where(W&& where) {
    Sql s;
    write_select_from(s, T.view());
    where(s);
    return s;
}

// A first-row lookup: the select with " LIMIT ?" bound to 1.
template <const auto& T, class W>
[[nodiscard]] Lookup<record_of<T>> lookup_where(W&& where) {
    Sql s = select_where<T>(std::forward<W>(where));
    write_limit(s, 1);
    return {std::move(s), decode_table_row<T>};
}

template <const auto& T, class W>
[[nodiscard]] Listing<record_of<T>> list_where(W&& where) {
    return {select_where<T>(std::forward<W>(where)), decode_table_row<T>};
}

template <const auto& T, class W>
[[nodiscard]] Listing<record_of<T>> list_where_ordered(W&& where, const Column& by, Direction d) {
    Sql s = select_where<T>(std::forward<W>(where));
    write_order_by(s, by, d);
    return {std::move(s), decode_table_row<T>};
}

// V, when given, is the layout of the values an insert takes where they are not the whole record.
template <const auto& T, const auto& V = T>
[[nodiscard]] Sql insert_into(const record_of<V>& values) {
    Sql s;
    s.sql("INSERT").sql(" INTO ").ident(T.name).sql(" ");
    write_insert_values(s, V, values);
    return s;
}

template <const auto& T, const auto& V = T>
[[nodiscard]] Lookup<record_of<T>> insert_returning(const record_of<V>& values) {
    Sql s = insert_into<T, V>(values);
    write_returning(s, T.view());
    return {std::move(s), decode_table_row<T>};
}

// "UPDATE t SET " with the items `set` writes, then the clause `where` writes.
template <const auto& T, class S, class W>
[[nodiscard]] Sql update_where(S&& set, W&& where) {
    Sql s;
    s.sql("UPDATE ").ident(T.name).sql(" SET ");
    set(s);
    where(s);
    return s;
}

// The same update, RETURNING the updated row.
template <const auto& T, class S, class W>
[[nodiscard]] Lookup<record_of<T>> update_returning(S&& set, W&& where) {
    Sql s = update_where<T>(std::forward<S>(set), std::forward<W>(where));
    write_returning(s, T.view());
    return {std::move(s), decode_table_row<T>};
}

// An update of one column: "UPDATE t SET `c` = ?" and the clause.
template <const auto& T, class W>
[[nodiscard]] Change update_column_where(std::string_view column, BoundValue value, W&& where) {
    return {update_where<T>([&](Sql& s) { write_set_item(s, column, std::move(value)); },
                            std::forward<W>(where))};
}

// "DELETE FROM t" and the clause.
template <const auto& T, class W>
[[nodiscard]] Sql delete_where(W&& where) {
    Sql s;
    s.sql("DELETE").sql(" FROM ").ident(T.name);
    where(s);
    return s;
}

template <const auto& T, class W>
[[nodiscard]] Lookup<record_of<T>> delete_returning(W&& where) {
    Sql s = delete_where<T>(std::forward<W>(where));
    write_returning(s, T.view());
    return {std::move(s), decode_table_row<T>};
}

}  // namespace quorvanel::models
