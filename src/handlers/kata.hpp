#pragma once
// The kata commands of the control window that run one match: the jury marks and the totals of its
// sides, the kata a side performs, which team members perform, the scoring mode, and the jury panels
// on the devices. Each command that writes runs in one savepoint; its window event ("kata-status-
// updated", only while "main" is open) and its jury-feed messages go out only after the commit.
// Marks are points (8.5) in the database and tenths (85) on the jury feed. A side's total follows its
// marks in the transaction that changes them (models/brackets/kata_totals.hpp); `juries` is the
// panel's jury count (none: what the seats show). A total given for a side whose total follows its
// marks is replaced by the rule's; one of a flags match, or of a side without marks, is stored as given.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "models/json/json_draw.hpp"
#include "models/json/json_payloads.hpp"
#include "src/app_error.hpp"
#include "src/app_state.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// A jury of the panel (1 to 7) as a command's argument names it; any other value is refused.
[[nodiscard]] std::expected<std::int32_t, std::string> read_jury(const nlohmann::json& value);

// ---- jury marks and totals ----

[[nodiscard]] std::expected<JsonText, AppError> update_score(DbSession& session, std::string bracket_id,
                                                             std::int32_t jury, float score,
                                                             std::optional<std::int32_t> juries = {});
[[nodiscard]] std::expected<JsonText, AppError> delete_score(DbSession& session, std::string bracket_id,
                                                             std::int32_t jury,
                                                             std::optional<std::int32_t> juries = {});
[[nodiscard]] std::expected<void, AppError> update_total_score(DbSession& session, std::string bracket_id,
                                                               float total_score,
                                                               std::optional<std::int32_t> juries = {});
[[nodiscard]] std::expected<void, AppError> delete_total_score(DbSession& session, std::string bracket_id,
                                                               std::optional<std::int32_t> juries = {});

// ---- the online service's writes the desk owes ----

// Every owed write, oldest first: [{"address","method","body" (JSON text or null),"turn"}]. The
// scoring window sends them in that order and settles each the service has taken; a write owed
// again meanwhile (a newer value of the address) stays owed.
[[nodiscard]] std::expected<JsonText, AppError> list_owed_pushes(DbSession& session);
[[nodiscard]] std::expected<bool, AppError> settle_owed_push(DbSession& session, std::string address,
                                                             std::int64_t turn);

// ---- kata, performers, scoring mode ----

[[nodiscard]] std::expected<void, AppError> update_kata(DbSession& session, std::string bracket_id,
                                                        std::string kata);
[[nodiscard]] std::expected<void, AppError> update_performs(DbSession& session, std::int32_t athlete_team_id,
                                                            bool performs);
[[nodiscard]] std::expected<void, AppError> set_kata_scoring_method(DbSession& session,
                                                                    std::string bracket_id, std::string mode,
                                                                    std::optional<std::int32_t> juries = {});

// ---- jury panels ----

// These two touch no database and take no lock: they only pass the operator's panel to the devices.
// A panel names what it scores: the match node (`match_id`), the side node the device's scores are
// stored on (`bracket_id`) and the match's jury count (`juries`); a panel of another match makes
// every panel of the match before stale. A panel that names no side takes no device score.
[[nodiscard]] std::expected<void, AppError> init_jury_panel(const AppState& state, models::InitJuryPanel data,
                                                            std::optional<std::string> match_id,
                                                            std::optional<std::string> bracket_id,
                                                            std::optional<std::int32_t> juries);
// The operator window's score tables listen (or no longer do, while they are redrawn): jury devices'
// scores are taken only while they do.
[[nodiscard]] std::expected<void, AppError> set_scoring_ready(const AppState& state, bool ready);
[[nodiscard]] std::expected<void, AppError> update_jury_panel_score(const AppState& state, std::int32_t jury,
                                                                    std::int32_t score, bool locked);
[[nodiscard]] std::expected<void, AppError> toggle_jury_lock(DbSession& session, std::string score_id,
                                                             bool locked);

// ---- deciding a match, undoing it, and what the control window shows of it ----

// Decides the match above side `bracket_id`; answers the match node holding its winner. Sends
// "kata-status-updated" (the match with its team), "change-tournament" per drawn pool and
// "change-medal-awardees" when medals were given.
[[nodiscard]] std::expected<JsonText, AppError> update_kata_status(DbSession& session, std::string bracket_id,
                                                                   std::string status);
// Undoes the decision of match `bracket_id`; answers null. Sends "kata-status-updated" (the emptied
// match), "delete-tournament" per removed pool and "change-medal-awardees" when medals were taken back;
// nothing for a match that was never decided.
[[nodiscard]] std::expected<void, AppError> cancel_kata_status(DbSession& session, std::string bracket_id);
[[nodiscard]] std::expected<models::KataBracketInformation, AppError> get_kata_bracket_information(
    DbSession& session, std::string bracket_id);

void register_kata_commands(CommandTable& table);

}  // namespace quorvanel::app
