#pragma once
// The team-kumite commands of the control window that run the bouts of a team match: adding and
// removing a bout, giving a bout its result and taking it back, and the points and penalty level of a
// bout side. Each runs its writes in one savepoint, so a failure leaves every row as it was; the
// result commands announce the team whose bout count changed with "kumite-group-status-updated",
// only after the commit and only while "main" is open.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "models/json_composites.hpp"
#include "shell/app.hpp"
#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

[[nodiscard]] std::expected<JsonText, AppError> add_kumite_group_match(DbSession& session,
                                                                       models::KumiteGroupMatchData data);
[[nodiscard]] std::expected<void, AppError> remove_kumite_group_match(DbSession& session,
                                                                      std::string match_id);
// These two take the shell before the application state, as the interface's calls are decoded.
[[nodiscard]] std::expected<void, AppError> update_kumite_side_status(shell::App& app, DbSession& session,
                                                                      std::string side_id,
                                                                      std::string status);
[[nodiscard]] std::expected<void, AppError> cancel_kumite_match_status(shell::App& app, DbSession& session,
                                                                       std::string match_id);
[[nodiscard]] std::expected<JsonText, AppError> add_kumite_side_score(DbSession& session, std::string side_id,
                                                                      std::int32_t time, std::string score);
[[nodiscard]] std::expected<void, AppError> remove_kumite_side_score(DbSession& session, std::string side_id,
                                                                     std::string score_id);
[[nodiscard]] std::expected<void, AppError> update_kumite_side_penalty(DbSession& session,
                                                                       std::string side_id,
                                                                       std::optional<std::string> penalty);

void register_kumite_group_commands(CommandTable& table);

}  // namespace quorvanel::app
