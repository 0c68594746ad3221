#pragma once
// The kata status engine and its undo: the shared bracket engine over the kata tree. A kata node is
// held by an athlete or by a contingent team (either column present); the winner moves up with all
// six participant columns. Athlete and team brackets are told apart by the node's type_: the losers
// that the bronze final draws on are found by the athlete in the one and by the team in the other.
// A medal goes to the athlete (its id checked to fit 32 bits) or else the team, with the category the
// class names: "single" exactly when the class's category is "single", otherwise "group".

#include <expected>
#include <string>
#include <vector>

#include "models/brackets/bracket_outcomes.hpp"
#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kata_brackets {

using KataStatusOutcome = StatusOutcome<KataBracket, KataTournament>;
using KataCancelOutcome = CancelOutcome<KataBracket, KataTournament>;

// Decides the match above `side` (its status becomes `status`); refused when the match is decided
// already or a side is empty.
[[nodiscard]] std::expected<KataStatusOutcome, DbError> apply_kata_status(Connection& db, KataBracket& side,
                                                                          const std::string& status);
// Undoes the decision of `match`; refused while the match above it or a pool drawn from it is decided.
// A match never decided is left as it is (the outcome's `changed` is false).
[[nodiscard]] std::expected<KataCancelOutcome, DbError> revert_kata_status(Connection& db,
                                                                           KataBracket& match);
// Whether the decision of `match` may still be undone, by the rule the undo enforces.
[[nodiscard]] std::expected<bool, DbError> kata_cancelable(Connection& db, const KataBracket& match);

// The nodes of the participants whom the holder of `match` (in `pool` of class `event_class_id`) has
// beaten, the same pool first, then the latest meeting first; an athlete in an athlete bracket, a
// contingent team in a team bracket. Empty when the match holds nobody.
[[nodiscard]] std::expected<std::vector<KataBracket>, DbError> find_previous_kata_opponents(
    Connection& db, std::int64_t event_class_id, const KataTournament& pool, const KataBracket& match);

// The category of the class's kata medals.
[[nodiscard]] std::string kata_medal_category(const EventClass& event_class);

}  // namespace quorvanel::models::kata_brackets
