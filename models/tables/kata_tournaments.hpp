#pragma once
// The statements of the kata_tournaments table (the pools of a kata class): a
// pool by id or by class and number, the pools of a class, the insert of a pool and the removal of
// follow-up pools. Below them the pool operations: lookups, the pool with its nodes (teams loaded
// per list), the pool insert of a downloaded draw and the stream page's pools with their marks.
// The tree and ladder builders of new pools are in models/brackets/pool_builders.hpp.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/json/json_composites.hpp"
#include "models/json/json_payloads.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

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

// ---- operations ----

// A pool this application is about to store: a fresh id and checksum, its class and number, and
// finalized false; a downloaded pool keeps its own values.
using NewKataTournament = KataTournament;

// Not found when no pool has the id.
[[nodiscard]] std::expected<KataTournament, DbError> find_kata_tournament(Connection& db,
                                                                          std::string_view id);
// The class's pools in the order the database gives them.
[[nodiscard]] std::expected<std::vector<KataTournament>, DbError> list_kata_tournaments(
    Connection& db, std::int64_t event_class_id);
// The pool's nodes with their teams: the highest match number (the final) first, nodes without a match
// number last. Two statements whatever the size of the pool.
[[nodiscard]] std::expected<std::vector<KataBracketWithTeam>, DbError> load_kata_tournament_brackets(
    Connection& db, const KataTournament& pool);
// The pool row alone, as stored.
[[nodiscard]] std::expected<KataTournament, DbError> insert_kata_tournament(Connection& db,
                                                                            const NewKataTournament& pool);
[[nodiscard]] inline KataTournament clone_kata_tournament(const KataTournament& pool) {
    return pool;
}

// A node and its jury marks, as the stream page reads them.
using KataBracketMarks = std::pair<KataBracket, std::vector<KataBracketScore>>;
// Pairs the i-th pool with the i-th list of nodes, up to the shorter of the two; nodes carry no team.
[[nodiscard]] std::vector<StreamTournament> collect_kata_brackets_with_scores(
    std::span<const KataTournament> pools, std::span<const std::vector<KataBracketMarks>> brackets);

}  // namespace quorvanel::models::kata_tournaments
