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

namespace {

struct Pending {
    std::string version;
    const EmbeddedMigration* migration;
};

struct Plan {
    bool none_applied = false;
    std::vector<Pending> pending;
};

// The migrations not yet recorded, in version order; read under the caller's transaction.
[[nodiscard]] std::expected<Plan, DbError> plan_pending(Connection& db,
                                                        std::span<const EmbeddedMigration> migrations) {
    const auto applied_list = TRY(load_applied_migration_versions(db));
    // Versions recorded by another build of the program that no migration here has are left alone.
    std::unordered_set<std::string> applied(applied_list.begin(), applied_list.end());
    Plan plan{.none_applied = applied.empty(), .pending = {}};
    for (const auto& m : migrations) {
        std::string version = migration_version(m.name);
        if (!applied.contains(version)) plan.pending.push_back({std::move(version), &m});
    }
    // Byte order, so a gap in the record is filled before any later version runs.
    std::ranges::stable_sort(plan.pending, {}, &Pending::version);
    return plan;
}

}  // namespace

std::expected<std::vector<std::string>, MigrationRunError> run_pending_migrations(
    Connection& db, std::span<const EmbeddedMigration> migrations) {
    auto fail = [](DbError e) { return std::unexpected(MigrationRunError{std::nullopt, std::move(e)}); };

    // Made on its own: a copy that finds it made already goes on without the write lock.
    if (auto created = db.execute_once(CREATE_MIGRATIONS_TABLE); !created) return fail(created.error());
    std::vector<std::string> done;
    for (;;) {
        // The write lock is taken before the record is read: a second copy of the program starting on
        // the same file waits here for the first one's migrations and then finds them recorded,
        // instead of reading the same empty record and running them again.
        if (auto begun = db.exec("BEGIN IMMEDIATE"); !begun) return fail(begun.error());
        auto plan = plan_pending(db, migrations);
        if (!plan) {
            (void)db.exec("ROLLBACK");
            return fail(plan.error());
        }
        if (plan->pending.empty()) {
            TRY(finish(db, {}));
            return done;
        }
        // A new database takes all its migrations in this one transaction, one commit and its syncs
        // instead of one per migration; a failure leaves the file as empty as it was. A database that
        // has some already goes one migration at a time, so each that succeeded stays.
        const bool all_in_one =
            plan->none_applied && std::ranges::all_of(plan->pending, [](const Pending& p) {
                return p.migration->run_in_transaction;
            });
        if (all_in_one) {
            std::expected<void, MigrationRunError> outcome;
            std::vector<std::string> applied;
            for (const auto& p : plan->pending) {
                outcome = apply(db, *p.migration, p.version, false);
                if (!outcome) break;
                applied.push_back(p.version);
            }
            TRY(finish(db, std::move(outcome)));
            done.insert(done.end(), applied.begin(), applied.end());
            return done;
        }
        const Pending& next = plan->pending.front();
        if (next.migration->run_in_transaction) {
            TRY(finish(db, apply(db, *next.migration, next.version, false)));
        } else {
            // One that cannot run in a transaction runs after the lock is let go.
            TRY(finish(db, {}));
            TRY(apply(db, *next.migration, next.version, true));
        }
        done.push_back(next.version);
    }
}

}  // namespace quorvanel::models
