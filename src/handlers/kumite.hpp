#pragma once
// The kumite commands of the control window that change one side of the running match: its score and
// score history, its penalty level and its video-review allowance. Each runs its writes in one
// savepoint; "kumite-status-updated" goes out only after the commit, and only while "main" is open.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "models/records.hpp"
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

void register_kumite_commands(CommandTable& table);

}  // namespace quorvanel::app
