#pragma once
// The commands of the database itself: a backup on demand.

#include <expected>

#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// A copy of the whole database in Documents/Quorvanel/database/backups, under the database lock.
[[nodiscard]] std::expected<void, AppError> backup_db(DbSession& session);

void register_database_commands(CommandTable& table);

}  // namespace quorvanel::app
