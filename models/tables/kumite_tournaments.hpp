#pragma once
// The statements of the kumite_tournaments table (the pools of a kumite class and of a team-kumite class): a
// pool by id or by class and number, the pools of a class, the insert of a pool and the removal of
// follow-up pools.

#include <cstdint>
#include <span>
#include <string_view>

#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kumite_tournaments {

// SELECT kumite_tournaments.* FROM kumite_tournaments WHERE (kumite_tournaments.event_class_id = ?)
[[nodiscard]] Listing<KumiteTournament> write_select_kumite_tournaments_by_event_class(
    std::int64_t event_class_id);
// ... WHERE (kumite_tournaments.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteTournament> write_select_kumite_tournaments_by_id(std::string_view id);
// ... WHERE ((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool = ?)) LIMIT ?
[[nodiscard]] Lookup<KumiteTournament> write_select_kumite_tournament_by_class_and_pool(
    std::int64_t event_class_id, std::int32_t pool);
// ... WHERE ((kumite_tournaments.pool = ?) AND (kumite_tournaments.event_class_id = ?)) LIMIT ?
[[nodiscard]] Lookup<KumiteTournament> write_select_kumite_tournament_by_pool_and_class(
    std::int32_t pool, std::int64_t event_class_id);
// ... WHERE ((kumite_tournaments.event_class_id = ?) AND (kumite_tournaments.pool IN (?, ...))); (1=0) for
// no pool number.
[[nodiscard]] Listing<KumiteTournament> write_select_kumite_tournaments_by_class_and_pools(
    std::int64_t event_class_id, std::span<const std::int32_t> pools);
// INSERT INTO kumite_tournaments (id, event_class_id, pool, finalized, checksum) VALUES (?, ?, ?, ?, ?)
// RETURNING kumite_tournaments.*
[[nodiscard]] Lookup<KumiteTournament> write_insert_kumite_tournaments(const KumiteTournament& pool);
// DELETE FROM kumite_tournaments WHERE ((event_class_id = ?) AND (pool = ?)) RETURNING kumite_tournaments.*
[[nodiscard]] Lookup<KumiteTournament> write_delete_kumite_tournament_by_class_and_pool(
    std::int64_t event_class_id, std::int32_t pool);
// DELETE FROM kumite_tournaments WHERE ((pool = ?) AND (event_class_id = ?))
[[nodiscard]] Change write_delete_kumite_tournaments_by_pool_and_class(std::int32_t pool,
                                                                       std::int64_t event_class_id);

}  // namespace quorvanel::models::kumite_tournaments
