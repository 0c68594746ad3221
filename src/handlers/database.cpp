#include "src/handlers/database.hpp"

#include <utility>

#include "src/database_start.hpp"

namespace quorvanel::app {

std::expected<void, AppError> backup_db(DbSession& session) {
    auto documents = session.app().documents_dir();
    if (!documents) return std::unexpected(AppError::shell(documents.error()));
    // VACUUM INTO cannot run inside a transaction; the held lock alone makes the copy a snapshot.
    auto copied = backup_database(session.db(), *documents);
    if (!copied) return std::unexpected(std::move(copied).error());
    return {};
}

void register_database_commands(CommandTable& table) {
    table.add("backup_db", command(backup_db, database));
}

}  // namespace quorvanel::app
