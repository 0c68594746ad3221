#pragma once
// The two hand-written tree queries of the kata tables: the medal standings of one pool and the
// previous opponents of a match node's holder. A kata node's participant is its athlete on an
// "athlete" node and its contingent team on a "team" node. Nothing here writes; the caller holds the
// database.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/sql/readers.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kata_brackets {

// Every participant of the pool who won it or lost a match in it, with the depth where it stopped
// (1 the winner, 2 the final's loser, ...), who stopped it and the half of the tree; best first. Only
// the one pool's tree is walked.
[[nodiscard]] std::expected<std::vector<KataMedalStanding>, DbError> kata_medal_standings(
    Connection& db, std::string_view kata_tournament_id);

}  // namespace quorvanel::models::kata_brackets
