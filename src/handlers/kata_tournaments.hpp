#pragma once
// The kata pool command of the start window: one pool with every node of its bracket, from which the
// interface draws it. Reads only; no event.

#include <expected>
#include <string>

#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// The pool's keys, then "brackets": its nodes with their teams, the final first and the unnumbered
// nodes last.
[[nodiscard]] std::expected<JsonText, AppError> get_kata_tournament(DbSession& session,
                                                                    std::string kata_tournament_id);

void register_kata_tournament_commands(CommandTable& table);

}  // namespace quorvanel::app
