#pragma once
// The schema's migrations, their bookkeeping in `__schema_migrations`, and the runner that applies
// the ones a database file has not yet recorded.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"

namespace quorvanel::models {

struct EmbeddedMigration {
    std::string_view name;  // "2025-03-25-040229_init_migration"
    std::string_view up;
    std::optional<std::string_view> undo;  // kept with the migration; the program never reverts one
    bool run_in_transaction = true;
};

// The migrations built into the executable, in the order they run.
extern const std::span<const EmbeddedMigration> EMBEDDED_MIGRATIONS;

inline constexpr std::string_view CREATE_MIGRATIONS_TABLE =
    "CREATE TABLE IF NOT EXISTS __schema_migrations (\n"
    "       version VARCHAR(50) PRIMARY KEY NOT NULL,\n"
    "       run_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP\n"
    ");";
inline constexpr std::string_view SELECT_MIGRATION_VERSIONS =
    "SELECT `__schema_migrations`.`version` FROM `__schema_migrations` ORDER BY "
    "`__schema_migrations`.`version` DESC";
inline constexpr std::string_view INSERT_MIGRATION_VERSION =
    "INSERT INTO `__schema_migrations` (`version`) VALUES (?)";

// The part of the name before the first "_", without its "-": "2025-03-25-040229_init" -> "20250325040229".
[[nodiscard]] std::string migration_version(std::string_view name);

// What stopped a migration run. `migration` names the migration whose up text failed.
struct MigrationRunError {
    std::optional<std::string> migration;
    DbError cause;

    [[nodiscard]] std::string text() const;
};

// Applied versions in the order of the rows, newest first.
[[nodiscard]] std::expected<std::vector<std::string>, DbError> load_applied_migration_versions(
    Connection& db);

// Applies every migration whose version is not recorded, in ascending version order, and returns the
// versions it applied. On a database with none recorded yet they run in one transaction when every
// one allows it, and a failure rolls them all back; otherwise each runs in its own, and the run stops
// at the first failure, after rolling that migration back.
[[nodiscard]] std::expected<std::vector<std::string>, MigrationRunError> run_pending_migrations(
    Connection& db, std::span<const EmbeddedMigration> migrations);

}  // namespace quorvanel::models
