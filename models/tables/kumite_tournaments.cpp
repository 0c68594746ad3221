/*
 * Builds the statements for kumite pools by applying the shared PoolStatements template to the
 * kumite_tournaments table. The functions only forward their arguments, and nothing reaches the
 * database until a caller runs the result, so a change to the SQL belongs in the template and
 * affects its other users as well.
 */
#include "models/tables/kumite_tournaments.hpp"

#include "models/sql/pool_statements.hpp"

namespace quorvanel::models::kumite_tournaments {

using Pools = detail::PoolStatements<tables::kumite_tournaments>;

Listing<KumiteTournament> write_select_kumite_tournaments_by_event_class(std::int64_t event_class_id) {
    return Pools::by_event_class(event_class_id);
}
Lookup<KumiteTournament> write_select_kumite_tournaments_by_id(std::string_view id) {
    return Pools::by_id(id);
}
// Picks the same row as the pool-first variant below, with the conditions in the other order. Both
// parameters are integers, so swapped arguments can compile without an error.
Lookup<KumiteTournament> write_select_kumite_tournament_by_class_and_pool(std::int64_t event_class_id,
                                                                          std::int32_t pool) {
    return Pools::by_class_and_pool(event_class_id, pool);
}
Lookup<KumiteTournament> write_select_kumite_tournament_by_pool_and_class(std::int32_t pool,
                                                                          std::int64_t event_class_id) {
    return Pools::by_pool_and_class(pool, event_class_id);
}
Listing<KumiteTournament> write_select_kumite_tournaments_by_class_and_pools(
    std::int64_t event_class_id, std::span<const std::int32_t> pools) {
    return Pools::by_class_and_pools(event_class_id, pools);
}
Lookup<KumiteTournament> write_insert_kumite_tournaments(const KumiteTournament& pool) {
    return Pools::insert(pool);
}
// Hands back the removed pool, while the pool-first removal below returns no row.
Lookup<KumiteTournament> write_delete_kumite_tournament_by_class_and_pool(std::int64_t event_class_id,
                                                                          std::int32_t pool) {
    return Pools::delete_by_class_and_pool(event_class_id, pool);
}
Change write_delete_kumite_tournaments_by_pool_and_class(std::int32_t pool, std::int64_t event_class_id) {
    return Pools::delete_by_pool_and_class(pool, event_class_id);
}

}  // namespace quorvanel::models::kumite_tournaments
