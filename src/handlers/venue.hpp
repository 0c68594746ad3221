#pragma once
// The commands of the venue and the operator's machine: a backup of the database on demand, the
// jury key for the jury links, and the match store the stream pages follow.

#include <expected>
#include <string>

#include "shell/app.hpp"
#include "src/app_error.hpp"
#include "src/app_state.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// A copy of the whole database in Documents/Quorvanel/database/backups, under the database lock.
[[nodiscard]] std::expected<void, AppError> backup_db(DbSession& session);
// The run's jury key, for the links `/jury?jury=<n>&key=<key>`.
[[nodiscard]] std::expected<std::string, AppError> get_jury_key(const AppState& state);
// Stores the followed match store's name and pushes the timer and that match to the stream pages,
// holding the name's lock throughout so a stream page's request waits and then sees the new name.
[[nodiscard]] std::expected<void, AppError> update_panel_store_name(const AppState& state, shell::App& app,
                                                                    std::string name);

void register_venue_commands(CommandTable& table);

}  // namespace quorvanel::app
