/*
 * Builds the SQL statements for the pools of a kata class by handing the arguments to
 * detail::PoolStatements, bound here to the kata_tournaments table. The functions take no
 * connection: they return statement values that a caller runs later.
 */
#include "models/kata_tournaments.hpp"

#include "models/pool_statements.hpp"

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
// Finds the same row as the class-and-pool lookup, but with condition and parameters in the
// opposite order. Both parameters are integers, so swapped arguments can still compile.
Lookup<KataTournament> write_select_kata_tournament_by_pool_and_class(std::int32_t pool,
                                                                      std::int64_t event_class_id) {
    return Pools::by_pool_and_class(pool, event_class_id);
}
// With no pool numbers the condition is false, so the result is empty rather than the whole class.
Listing<KataTournament> write_select_kata_tournaments_by_class_and_pools(
    std::int64_t event_class_id, std::span<const std::int32_t> pools) {
    return Pools::by_class_and_pools(event_class_id, pools);
}
Lookup<KataTournament> write_insert_kata_tournaments(const KataTournament& pool) {
    return Pools::insert(pool);
}
// Hands back the removed row, which the plain delete below does not.
Lookup<KataTournament> write_delete_kata_tournament_by_class_and_pool(std::int64_t event_class_id,
                                                                      std::int32_t pool) {
    return Pools::delete_by_class_and_pool(event_class_id, pool);
}
Change write_delete_kata_tournaments_by_pool_and_class(std::int32_t pool, std::int64_t event_class_id) {
    return Pools::delete_by_pool_and_class(pool, event_class_id);
}

}  // namespace quorvanel::models::kata_tournaments
