#pragma once
// The window events the status and cancel commands of the three bracket trees send after their
// writes are committed: one per drawn or removed pool, in order, and the class's whole medal list
// when medals changed. None while the start window "main" is closed.

#include <cstdint>
#include <expected>
#include <span>

#include "models/json_payloads.hpp"
#include "src/app_error.hpp"
#include "src/db_session.hpp"

namespace quorvanel::app {

[[nodiscard]] bool main_window_open(DbSession& session);

// "change-tournament" with the pool as its kind shows it (nodes included) and its class.
[[nodiscard]] std::expected<void, AppError> announce_pool(DbSession& session,
                                                          decltype(models::TournamentChange::tournament) pool,
                                                          std::int64_t event_class_id);
// "delete-tournament" with the removed pool and its class.
[[nodiscard]] std::expected<void, AppError> announce_deleted_pool(
    DbSession& session, decltype(models::TournamentDeletion::tournament) pool, std::int64_t event_class_id);
// "change-medal-awardees" with the class and all its medals.
[[nodiscard]] std::expected<void, AppError> announce_medals(DbSession& session, std::int64_t event_class_id);

}  // namespace quorvanel::app
