#include "models/db/migrations.hpp"

#include <algorithm>
#include <unordered_set>

#include "models/db/expected.hpp"

namespace quorvanel::models {

std::string migration_version(std::string_view name) {
    std::string_view head = name.substr(0, name.find('_'));
    std::string version;
    std::ranges::copy_if(head, std::back_inserter(version), [](char c) { return c != '-'; });
    return version;
}

std::string MigrationRunError::text() const {
    if (migration) return "Failed to run " + *migration + " with: " + cause.message;
    return cause.message;
}

std::expected<std::vector<std::string>, DbError> load_applied_migration_versions(Connection& db) {
    // Read with the connection's own statement: the runner sits below the query layer.
    auto stmt = TRY(db.prepare(SELECT_MIGRATION_VERSIONS));
    std::vector<std::string> versions;
    while (TRY(stmt.step())) {
        if (stmt.column_is_null(0)) return std::unexpected(DbError::unexpected_null());
        versions.push_back(stmt.column_text(0));
    }
    return versions;
}

namespace {

[[nodiscard]] std::expected<void, DbError> record_version(Connection& db, const std::string& version) {
    auto stmt = TRY(db.prepare(INSERT_MIGRATION_VERSION));
    TRY(stmt.bind_text(1, version));
    TRY(stmt.step());
    return {};
}

// Commits the open transaction after `outcome` succeeded, rolls it back after it failed.
[[nodiscard]] std::expected<void, MigrationRunError> finish(Connection& db,
                                              std::expected<void, MigrationRunError> outcome) {
    if (!outcome) {
        // The failure is what the caller needs to see; a failed rollback adds nothing to it.
        (void)db.exec("ROLLBACK");
        return outcome;
    }
    if (auto committed = db.exec("COMMIT"); !committed) {
        (void)db.exec("ROLLBACK");
        return std::unexpected(MigrationRunError{std::nullopt, committed.error()});
    }
    return {};
}

// One migration; in a transaction of its own when it allows one and `own_transaction` is set, else
// in whatever transaction the caller holds (or none).
[[nodiscard]] std::expected<void, MigrationRunError> apply(Connection& db, const EmbeddedMigration& migration,
                                                           const std::string& version, bool own_transaction) {
    auto fail = [](std::optional<std::string> name, DbError e) {
        return std::unexpected(MigrationRunError{std::move(name), std::move(e)});
    };
    const bool transaction = own_transaction && migration.run_in_transaction;
    if (transaction) {
        if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail(std::nullopt, begun.error());
    }
    std::expected<void, MigrationRunError> outcome;
    if (auto up = db.exec(std::string(migration.up)); !up) {
        outcome = fail(std::string(migration.name), up.error());
    } else if (auto recorded = record_version(db, version); !recorded) {
        outcome = fail(std::nullopt, recorded.error());
    }
    if (!transaction) return outcome;
    return finish(db, std::move(outcome));
}

}  // namespace

std::expected<std::vector<std::string>, MigrationRunError> run_pending_migrations(
    Connection& db, std::span<const EmbeddedMigration> migrations) {
    auto fail = [](DbError e) { return std::unexpected(MigrationRunError{std::nullopt, std::move(e)}); };

    if (auto created = db.execute_once(CREATE_MIGRATIONS_TABLE); !created) return fail(created.error());
    auto applied_list = load_applied_migration_versions(db);
    if (!applied_list) return fail(applied_list.error());
    // Versions recorded by another build of the program that no migration here has are left alone.
    std::unordered_set<std::string> applied(applied_list->begin(), applied_list->end());

    struct Pending {
        std::string version;
        const EmbeddedMigration* migration;
    };
    std::vector<Pending> pending;
    for (const auto& m : migrations) {
        std::string version = migration_version(m.name);
        if (!applied.contains(version)) pending.push_back({std::move(version), &m});
    }
    // Byte order, so a gap in the record is filled before any later version runs.
    std::ranges::stable_sort(pending, {}, &Pending::version);

    std::vector<std::string> done;
    // A new database takes all its migrations in one transaction, one commit and its syncs instead
    // of one per migration; a failure leaves the file as empty as it was. A database that has some
    // already goes one migration at a time, so each that succeeded stays.
    const bool all_in_one =
        applied.empty() && !pending.empty() &&
        std::ranges::all_of(pending, [](const Pending& p) { return p.migration->run_in_transaction; });
    if (all_in_one) {
        if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
        std::expected<void, MigrationRunError> outcome;
        for (const auto& p : pending) {
            outcome = apply(db, *p.migration, p.version, false);
            if (!outcome) break;
            done.push_back(p.version);
        }
        TRY(finish(db, std::move(outcome)));
        return done;
    }
    for (const auto& p : pending) {
        TRY(apply(db, *p.migration, p.version, true));
        done.push_back(p.version);
    }
    return done;
}

}  // namespace quorvanel::models
