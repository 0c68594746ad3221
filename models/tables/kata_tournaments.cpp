/*
 * Builds the statements on the pools of a kata class, runs the pool lookups and the insert, and
 * assembles pools with their nodes. The statements come from a shared pool template and take
 * effect once run receives them with a connection. Loading a pool's nodes is handed to the
 * kata_brackets functions, which read the rows and add the teams. The stream page's collection
 * uses no database and works on lists the caller has already read.
 */
#include "models/tables/kata_tournaments.hpp"

#include <algorithm>

#include "models/db/expected.hpp"
#include "models/sql/pool_statements.hpp"
#include "models/tables/kata_brackets.hpp"

namespace quorvanel::models::kata_tournaments {

using Pools = detail::PoolStatements<tables::kata_tournaments>;

Listing<KataTournament> write_select_kata_tournaments_by_event_class(std::int64_t event_class_id) {
    return Pools::by_event_class(event_class_id);
}
Lookup<KataTournament> write_select_kata_tournaments_by_id(std::string_view id) {
    return Pools::by_id(id);
}
Lookup<KataTournament> write_select_kata_tournament_by_class_and_pool(std::int64_t event_class_id,
                                                                      std::int32_t pool) {
    return Pools::by_class_and_pool(event_class_id, pool);
}
// Takes the pool before the class, the reverse of the lookup above. Both are integers, so swapped
// arguments would still compile.
Lookup<KataTournament> write_select_kata_tournament_by_pool_and_class(std::int32_t pool,
                                                                      std::int64_t event_class_id) {
    return Pools::by_pool_and_class(pool, event_class_id);
}
Listing<KataTournament> write_select_kata_tournaments_by_class_and_pools(
    std::int64_t event_class_id, std::span<const std::int32_t> pools) {
    return Pools::by_class_and_pools(event_class_id, pools);
}
Lookup<KataTournament> write_insert_kata_tournaments(const KataTournament& pool) {
    return Pools::insert(pool);
}
// Hands back the deleted row, for callers that need its id or other values afterwards; the delete
// below returns no row.
Lookup<KataTournament> write_delete_kata_tournament_by_class_and_pool(std::int64_t event_class_id,
                                                                      std::int32_t pool) {
    return Pools::delete_by_class_and_pool(event_class_id, pool);
}
Change write_delete_kata_tournaments_by_pool_and_class(std::int32_t pool, std::int64_t event_class_id) {
    return Pools::delete_by_pool_and_class(pool, event_class_id);
}

// ---- operations ----

std::expected<KataTournament, DbError> find_kata_tournament(Connection& db, std::string_view id) {
    return run(db, write_select_kata_tournaments_by_id(id));
}

std::expected<std::vector<KataTournament>, DbError> list_kata_tournaments(Connection& db,
                                                                          std::int64_t event_class_id) {
    return run(db, write_select_kata_tournaments_by_event_class(event_class_id));
}

// Only the pool's id is used. The order set by the query survives the team loading, and a pool
// without nodes gives an empty list after one statement.
std::expected<std::vector<KataBracketWithTeam>, DbError> load_kata_tournament_brackets(
    Connection& db, const KataTournament& pool) {
    auto rows = TRY(run(db, kata_brackets::write_select_kata_brackets_with_teams_by_tournament(pool.id)));
    return kata_brackets::attach_kata_teams(db, std::move(rows));
}

// NewKataTournament is only another name for the record, so the id and checksum must be filled in
// before the call. The nodes are stored separately.
std::expected<KataTournament, DbError> insert_kata_tournament(Connection& db, const NewKataTournament& pool) {
    return run(db, write_insert_kata_tournaments(pool));
}

std::vector<StreamTournament> collect_kata_brackets_with_scores(
    std::span<const KataTournament> pools, std::span<const std::vector<KataBracketMarks>> brackets) {
    std::vector<StreamTournament> out;
    // Pairing is by index alone, so both lists must be in the same order. Three pools with two
    // node lists give two entries, and the third pool is dropped without an error.
    const std::size_t n = std::min(pools.size(), brackets.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        KataStreamTournament entry{pools[i], {}};
        entry.brackets.reserve(brackets[i].size());
        // Nodes and marks are copied because the inputs are read-only views of the caller's data.
        for (const auto& [node, marks] : brackets[i])
            entry.brackets.push_back(KataBracketScores{node, marks, std::nullopt});
        out.emplace_back(std::move(entry));
    }
    return out;
}

}  // namespace quorvanel::models::kata_tournaments
