#pragma once
// Database start-up and backups: the database file under the Documents folder, its migrations, the
// program's one connection with its settings, and copies of it in the backups folder.

#include <expected>
#include <filesystem>
#include <span>

#include "models/db/migrations.hpp"
#include "models/db/sqlite.hpp"
#include "src/app_error.hpp"

namespace quorvanel::app {

inline constexpr std::string_view FOREIGN_KEYS_QUERY = "PRAGMA foreign_keys = ON;";
// The write-ahead log: a commit appends to the log and syncs it once, where the rollback journal
// synced four times, and a reader on another connection never waits for the writer. With
// synchronous FULL the log is synced at every commit, so a command answered as done survives a
// power cut. The mode is kept in the file; while the database is open it is three files:
// quorvaneldb.sqlite, quorvaneldb.sqlite-wal (the log) and quorvaneldb.sqlite-shm (its index).
inline constexpr std::string_view JOURNAL_MODE_QUERY = "PRAGMA journal_mode = WAL;";
inline constexpr std::string_view SYNCHRONOUS_QUERY = "PRAGMA synchronous = FULL;";

[[nodiscard]] std::string make_busy_timeout_query();

// Documents/Quorvanel/database
[[nodiscard]] std::filesystem::path database_dir(const std::filesystem::path& documents);
// Documents/Quorvanel/database/quorvaneldb.sqlite
[[nodiscard]] std::filesystem::path database_file(const std::filesystem::path& documents);

// Makes the folder and an empty file when missing, then applies the pending migrations on a
// connection of its own, closed before it returns.
[[nodiscard]] std::expected<void, AppError> run_migrations(
    const std::filesystem::path& path,
    std::span<const models::EmbeddedMigration> migrations = models::EMBEDDED_MIGRATIONS);

// Opens the program's connection: the write-ahead log with a sync at every commit, foreign keys
// enforced, a 5-second wait on another process's lock.
[[nodiscard]] std::expected<models::Connection, AppError> open_app_connection(
    const std::filesystem::path& path);

// The database side of start-up: folder, migrations, then the program's connection.
[[nodiscard]] std::expected<models::Connection, AppError> start_database(
    const std::filesystem::path& documents,
    std::span<const models::EmbeddedMigration> migrations = models::EMBEDDED_MIGRATIONS);

// Writes a compacted copy of the database to Documents/Quorvanel/database/backups, named by the local
// time ("%Y-%m-%d_%H-%M-%S.sqlite"); a later backup in the same second takes "…-2.sqlite", "…-3.sqlite"
// and on, so none is overwritten or refused for its name. In the hour that comes twice when the
// clocks are put back, the second time round names the UTC offset after the hour
// ("2025-10-26_02_UTC+0100-00-03.sqlite"), so that its backups sort after the first time round's.
// Returns the copy's path. Must not run inside a transaction.
[[nodiscard]] std::expected<std::filesystem::path, AppError> backup_database(
    models::Connection& db, const std::filesystem::path& documents);

}  // namespace quorvanel::app
