#pragma once
// The kumite status engine and its undo: the shared bracket engine over the kumite tree, where a node
// is held by an athlete and a medal goes to that athlete as "single".

#include <expected>
#include <string>

#include "models/brackets/bracket_outcomes.hpp"
#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kumite_brackets {

using KumiteStatusOutcome = StatusOutcome<KumiteBracket, KumiteTournament>;
using KumiteCancelOutcome = CancelOutcome<KumiteBracket, KumiteTournament>;

// Decides the match above `side` (its status becomes `status`); refused when the match is decided
// already or a side is empty.
[[nodiscard]] std::expected<KumiteStatusOutcome, DbError> apply_kumite_status(KumiteBracket& side,
                                                                              Connection& db,
                                                                              const std::string& status);
// Undoes the decision of `match`; refused while the match above it or a pool drawn from it is decided.
[[nodiscard]] std::expected<KumiteCancelOutcome, DbError> revert_kumite_status(KumiteBracket& match,
                                                                               Connection& db);
[[nodiscard]] std::expected<bool, DbError> kumite_cancelable(Connection& db, const KumiteBracket& match);

}  // namespace quorvanel::models::kumite_brackets
