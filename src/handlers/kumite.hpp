#pragma once
// The kumite commands of the control window: one side of the running match (its score and score
// history, its penalty level, its video-review allowance), the decision of a match and its undo, and
// the views of a match and of a pool. Each command that writes runs in one savepoint; its events go
// out only after the commit, and only while "main" is open.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "models/json/json_payloads.hpp"
#include "models/tables/records.hpp"
#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

[[nodiscard]] std::expected<JsonText, AppError> add_score(DbSession& session, std::string bracket_id,
                                                          std::string score, std::int32_t time);
[[nodiscard]] std::expected<JsonText, AppError> remove_score(DbSession& session, std::string score_id);
[[nodiscard]] std::expected<JsonText, AppError> update_penalty(DbSession& session, std::string bracket_id,
                                                               std::optional<std::string> penalty);
[[nodiscard]] std::expected<void, AppError> update_vr_status(DbSession& session, std::string bracket_id,
                                                             bool vr_status);

// Decides the match above the side; answers the match node holding its winner.
[[nodiscard]] std::expected<JsonText, AppError> update_status(DbSession& session, std::string bracket_id,
                                                              std::string status);
// Undoes the decision of the match node; a match never decided is left as it is.
[[nodiscard]] std::expected<void, AppError> cancel_status(DbSession& session, std::string bracket_id);
[[nodiscard]] std::expected<models::KumiteBracketInformation, AppError> get_kumite_bracket_information(
    DbSession& session, std::string bracket_id);
[[nodiscard]] std::expected<models::KumiteData, AppError> get_kumite_tournament(
    DbSession& session, std::string kumite_tournament_id);

void register_kumite_commands(CommandTable& table);

}  // namespace quorvanel::app
