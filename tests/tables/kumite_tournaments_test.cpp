// The statements of the kumite pools.
#include "models/tables/kumite_tournaments.hpp"

#include <gtest/gtest.h>

#include "tests/pool_statements_checks.hpp"

namespace quorvanel::models::kumite_tournaments_test {
namespace {

// Runs the checks shared by pool modules against the kumite pools. POOLS carries what is
// particular to this module: the pool table, SQL that adds a node, the node table and the
// statement functions. The entries are positional, so their order has to follow the members of
// PoolModule; names such as by_class_and_pool and by_pool_and_class make a swapped pair easy to
// miss. Each test hands POOLS to one check.
const test::PoolModule<KumiteTournament> POOLS{
    "kumite_tournaments",
    "INSERT INTO kumite_brackets (id, kumite_tournament_id) VALUES ('n', 'p1000');",
    "kumite_brackets",
    kumite_tournaments::write_select_kumite_tournaments_by_event_class,
    kumite_tournaments::write_select_kumite_tournaments_by_id,
    kumite_tournaments::write_select_kumite_tournament_by_class_and_pool,
    kumite_tournaments::write_select_kumite_tournament_by_pool_and_class,
    kumite_tournaments::write_select_kumite_tournaments_by_class_and_pools,
    kumite_tournaments::write_insert_kumite_tournaments,
    kumite_tournaments::write_delete_kumite_tournament_by_class_and_pool,
    kumite_tournaments::write_delete_kumite_tournaments_by_pool_and_class,
};

TEST(KumiteTournaments, statements_write_their_texts_and_values) {
    test::check_pool_texts(POOLS);
}

TEST(KumiteTournaments, lookups_and_lists_select_the_pools_of_their_class) {
    test::check_pool_lookups(POOLS);
}

TEST(KumiteTournaments, insert_returns_the_new_pool_and_deletes_remove_follow_up_pools_with_their_nodes) {
    test::check_pool_insert_and_deletes(POOLS);
}

}  // namespace
}  // namespace quorvanel::models::kumite_tournaments_test
