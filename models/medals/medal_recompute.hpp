#pragma once
// The medal winners of a class worked out anew from the present state of its pools, on any of the
// three trees. Only inserts: the caller deletes the class's medal rows first and runs both in one
// savepoint, so a failure leaves the old rows.

#include <expected>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::event_classes {

// The inserted rows in insertion order: under "regular" the bronzes of the repechage ladders and the
// bronze final first, then gold, silver and bronze; otherwise pool by pool, gold, silver, bronze; a
// left half's semifinal loser before the right half's. Every decided match
// gives the medals the status engine gives for it, by the class's sub-category: "regular" by
// its pools, "festival-4" gold and silver at each pool's final and bronze to its semifinal losers,
// "festival" only gold and silver at each pool's final, any other sub-category what its decisions
// give (bracket_rules::recheck_terms). A drawn bronze final of a "regular" class of mode "single"
// that is still undecided gives a bronze row for nobody (awardee 0, no texts). Not found when the
// class's event is missing, a regular class with one elimination pool has no pool 0, or a bronze
// final has no root. A class of another type gets nothing.
[[nodiscard]] std::expected<std::vector<MedalAwardee>, DbError> recompute_event_class_medals(
    Connection& db, const EventClass& event_class);

}  // namespace quorvanel::models::event_classes
