#pragma once
// The statements of the kata_tournaments table (the pools of a kata class): a
// pool by id or by class and number, the pools of a class, the insert of a pool and the removal of
// follow-up pools.

#include <cstdint>
#include <span>
#include <string_view>

#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models::kata_tournaments {

// SELECT kata_tournaments.* FROM kata_tournaments WHERE (kata_tournaments.event_class_id = ?)
[[nodiscard]] Listing<KataTournament> write_select_kata_tournaments_by_event_class(
    std::int64_t event_class_id);
// ... WHERE (kata_tournaments.id = ?) LIMIT ?
[[nodiscard]] Lookup<KataTournament> write_select_kata_tournaments_by_id(std::string_view id);
// ... WHERE ((kata_tournaments.event_class_id = ?) AND (kata_tournaments.pool = ?)) LIMIT ?
[[nodiscard]] Lookup<KataTournament> write_select_kata_tournament_by_class_and_pool(
    std::int64_t event_class_id, std::int32_t pool);
// ... WHERE ((kata_tournaments.pool = ?) AND (kata_tournaments.event_class_id = ?)) LIMIT ?
[[nodiscard]] Lookup<KataTournament> write_select_kata_tournament_by_pool_and_class(
    std::int32_t pool, std::int64_t event_class_id);
// ... WHERE ((kata_tournaments.event_class_id = ?) AND (kata_tournaments.pool IN (?, ...))); (1=0) for
// no pool number.
[[nodiscard]] Listing<KataTournament> write_select_kata_tournaments_by_class_and_pools(
    std::int64_t event_class_id, std::span<const std::int32_t> pools);
// INSERT INTO kata_tournaments (id, event_class_id, pool, finalized, checksum) VALUES (?, ?, ?, ?, ?)
// RETURNING kata_tournaments.*
[[nodiscard]] Lookup<KataTournament> write_insert_kata_tournaments(const KataTournament& pool);
// DELETE FROM kata_tournaments WHERE ((event_class_id = ?) AND (pool = ?)) RETURNING kata_tournaments.*
[[nodiscard]] Lookup<KataTournament> write_delete_kata_tournament_by_class_and_pool(
    std::int64_t event_class_id, std::int32_t pool);
// DELETE FROM kata_tournaments WHERE ((pool = ?) AND (event_class_id = ?))
[[nodiscard]] Change write_delete_kata_tournaments_by_pool_and_class(std::int32_t pool,
                                                                     std::int64_t event_class_id);

}  // namespace quorvanel::models::kata_tournaments
