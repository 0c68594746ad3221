#pragma once
// The window events the status and cancel commands of the three bracket trees send after their
// writes are committed: one per drawn or removed pool, in order, and the class's whole medal list
// when medals changed. None while the start window "main" is closed.

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "models/db/expected.hpp"
#include "models/json/json_payloads.hpp"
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

// What a decision drew and gave, after its node's own event: "change-tournament" for each drawn pool
// in order, its payload made by `with_nodes(pool)` (the pool with its nodes as the tree shows them),
// then "change-medal-awardees" when medals were written.
template <class Pool, class WithNodes>
[[nodiscard]] std::expected<void, AppError> announce_drawn(DbSession& session, std::vector<Pool> created,
                                                           const std::vector<models::MedalAwardee>& medals,
                                                           WithNodes with_nodes) {
    for (auto& pool : created) {
        const auto class_id = pool.event_class_id;
        auto payload = TRY(with_nodes(std::move(pool)));
        TRY(announce_pool(session, std::move(payload), class_id));
    }
    if (!medals.empty()) TRY(announce_medals(session, medals.front().event_class_id));
    return {};
}
// What a cancel removed, after its node's own event: "delete-tournament" for each removed pool in
// order, then "change-medal-awardees" when medals were removed.
template <class Pool>
[[nodiscard]] std::expected<void, AppError> announce_removed(
    DbSession& session, std::vector<Pool> deleted, const std::vector<models::MedalAwardee>& medals) {
    for (auto& pool : deleted) {
        const auto class_id = pool.event_class_id;
        TRY(announce_deleted_pool(session, std::move(pool), class_id));
    }
    if (!medals.empty()) TRY(announce_medals(session, medals.front().event_class_id));
    return {};
}

}  // namespace quorvanel::app
