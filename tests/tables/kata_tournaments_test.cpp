// The statements of the kata pools.
#include "models/tables/kata_tournaments.hpp"

#include <gtest/gtest.h>

#include "tests/pool_statements_checks.hpp"

namespace quorvanel::models::kata_tournaments_test {
namespace {

// Runs the kata pool statements through the checks shared in pool_statements_checks.hpp. POOLS
// hands over the module's name, a row that hangs a node on pool p1000, the table of that node and
// the statement writers, and the three tests pass it on unchanged. The entries are matched by
// position, so a writer has to keep its place in the list.
const test::PoolModule<KataTournament> POOLS{
    "kata_tournaments",
    "INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES ('n', 'p1000', 'athlete');",
    "kata_brackets",
    kata_tournaments::write_select_kata_tournaments_by_event_class,
    kata_tournaments::write_select_kata_tournaments_by_id,
    kata_tournaments::write_select_kata_tournament_by_class_and_pool,
    kata_tournaments::write_select_kata_tournament_by_pool_and_class,
    kata_tournaments::write_select_kata_tournaments_by_class_and_pools,
    kata_tournaments::write_insert_kata_tournaments,
    kata_tournaments::write_delete_kata_tournament_by_class_and_pool,
    kata_tournaments::write_delete_kata_tournaments_by_pool_and_class,
};

TEST(KataTournaments, statements_write_their_texts_and_values) {
    test::check_pool_texts(POOLS);
}

TEST(KataTournaments, lookups_and_lists_select_the_pools_of_their_class) {
    test::check_pool_lookups(POOLS);
}

TEST(KataTournaments, insert_returns_the_new_pool_and_deletes_remove_follow_up_pools_with_their_nodes) {
    test::check_pool_insert_and_deletes(POOLS);
}

}  // namespace
}  // namespace quorvanel::models::kata_tournaments_test
