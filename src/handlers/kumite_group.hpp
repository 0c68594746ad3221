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

#include "models/json/json_composites.hpp"
#include "models/json/json_payloads.hpp"
#include "shell/core/app.hpp"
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

// A team match decided: the given child of the match node takes `status`, the winning team moves up
// with its follow-up pools and "group" medals. Announces the match node, each drawn pool and the
// class's medals. Answers null.
[[nodiscard]] std::expected<void, AppError> update_kumite_group_status(DbSession& session,
                                                                       std::string bracket_id,
                                                                       std::string status);
// The decision of the match node taken back with the pools and medals it gave; refused while the match
// above it or a pool drawn from it is decided. A match never decided changes nothing. Answers null.
[[nodiscard]] std::expected<void, AppError> cancel_kumite_group_status(DbSession& session,
                                                                       std::string bracket_id);
// The team match as the control window shows it: the node and its two teams with members and bouts,
// the next two matches of the pool, the pool and its class, the neighbouring ids and whether the
// result may be cancelled. Reads only.
[[nodiscard]] std::expected<models::KumiteGroupBracketInformation, AppError>
get_kumite_group_bracket_information(DbSession& session, std::string bracket_id);

void register_kumite_group_commands(CommandTable& table);

}  // namespace quorvanel::app
