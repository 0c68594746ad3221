#pragma once
// The read command of the team-kumite screens: one pool with its whole tree (every node with its team
// and members and its bouts with both sides, fighters and points). It writes nothing and sends no
// event.

#include <expected>
#include <string>

#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

[[nodiscard]] std::expected<JsonText, AppError> get_kumite_group_tournament(DbSession& session,
                                                                            std::string kumite_tournament_id);

void register_kumite_group_tournament_commands(CommandTable& table);

}  // namespace quorvanel::app
