#pragma once
// The one thin layer over SQLite's C interface: a connection, its prepared statements (owned, or
// borrowed from the connection's cache) and typed binds and column reads. Failures are DbError values.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "models/db/db_error.hpp"

namespace quorvanel::models {

// A value as the engine stores it: NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class Connection;

namespace detail {
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
};
}  // namespace detail

class Statement {
  public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    ~Statement();

    // Parameters count from 1, as in the engine.
    [[nodiscard]] std::expected<void, DbError> bind_null(int index);
    [[nodiscard]] std::expected<void, DbError> bind_int64(int index, std::int64_t value);
    [[nodiscard]] std::expected<void, DbError> bind_double(int index, double value);
    [[nodiscard]] std::expected<void, DbError> bind_text(int index, std::string_view value);
    [[nodiscard]] std::expected<void, DbError> bind(int index, const SqlValue& value);

    // true: a row is ready to be read; false: the statement has run to its end.
    [[nodiscard]] std::expected<bool, DbError> step();

    [[nodiscard]] int column_count() const;
    [[nodiscard]] bool column_is_null(int column) const;
    [[nodiscard]] std::int64_t column_int64(int column) const;
    [[nodiscard]] double column_double(int column) const;
    [[nodiscard]] std::string column_text(int column) const;
    [[nodiscard]] std::optional<std::string> column_name(int column) const;
    [[nodiscard]] SqlValue column_value(int column) const;

    // Back to before the first step, every bound value cleared.
    void reset();

    [[nodiscard]] sqlite3_stmt* handle() const { return stmt_; }

  private:
    friend class Connection;
    Statement(sqlite3_stmt* stmt, detail::CachedStatement* cached) : stmt_(stmt), cached_(cached) {}
    void release();
    [[nodiscard]] std::expected<void, DbError> check_bind(int rc) const;

    sqlite3_stmt* stmt_ = nullptr;
    // Set for a statement borrowed from the connection's cache: it is reset and handed back instead of
    // finalised. Cache entries never move, so the pointer outlives a move of the connection.
    detail::CachedStatement* cached_ = nullptr;
};

class Connection {
  public:
    // Opens (creating when missing) the database at path with READWRITE | CREATE | URI.
    [[nodiscard]] static std::expected<Connection, DbError> open(const std::filesystem::path& path);

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    // Runs a batch of statements with sqlite3_exec; stops at the first that fails.
    [[nodiscard]] std::expected<void, DbError> exec(const std::string& sql);
    // A statement prepared for one run and finalised when dropped.
    [[nodiscard]] std::expected<Statement, DbError> prepare(std::string_view sql);
    // A statement of fixed text, prepared once per connection and reused. When the cached one is still
    // in use (a nested read of the same text), a statement for one run is prepared instead.
    [[nodiscard]] std::expected<Statement, DbError> prepare_cached(std::string_view sql);
    // Prepares, steps once and finalises; a row counts as success, as does the end.
    [[nodiscard]] std::expected<void, DbError> execute_once(std::string_view sql);

    // Closes the connection, which rolls back any transaction it holds, and opens the same file again
    // with the same foreign-key and busy-wait settings. For a connection the engine cannot end a
    // transaction on otherwise; no statement of it may be alive. A database in memory cannot be
    // opened again and is refused.
    [[nodiscard]] std::expected<void, DbError> reopen();

    [[nodiscard]] sqlite3* handle() const { return db_; }
    [[nodiscard]] DbError last_error() const;

    // Counts the write transactions committed on this connection, whichever way they were written
    // (the engine's commit hook). It may be read from any thread without holding the connection: an
    // answer kept together with the count it was read at is current for as long as the two are equal.
    // The count moves on as the commit begins; a reader that sees the new count and then waits for the
    // connection finds the commit done.
    [[nodiscard]] std::shared_ptr<const std::atomic<std::uint64_t>> write_generation() const {
        return generation_;
    }

  private:
    explicit Connection(sqlite3* db);
    void close();

    sqlite3* db_ = nullptr;
    // Owned apart from the connection, so the hook's pointer stays valid when the connection moves.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_;
    // Keyed by the full statement text; the nodes of an unordered_map stay where they are.
    std::unordered_map<std::string, detail::CachedStatement> cache_;
};

// The error of the connection after a failed call, with its kind read from the extended result code.
[[nodiscard]] DbError error_from(sqlite3* db);

}  // namespace quorvanel::models
