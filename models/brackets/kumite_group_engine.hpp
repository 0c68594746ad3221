#pragma once
// The team-kumite status engine and its undo: the shared bracket engine over the team tree, where a
// node is held by a contingent team (team_id) and a medal goes to that team as "group".

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "models/brackets/bracket_outcomes.hpp"
#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kumite_group_brackets {

using KumiteGroupStatusOutcome = StatusOutcome<KumiteGroupBracket, KumiteTournament>;
using KumiteGroupCancelOutcome = CancelOutcome<KumiteGroupBracket, KumiteTournament>;

// Decides the team match above `side` (its status becomes `status`): the winning team moves up with
// its review allowance, and the class's rules give "group" medals and draw follow-up pools. Refused
// when the match is decided already or a side holds no team.
[[nodiscard]] std::expected<KumiteGroupStatusOutcome, DbError> apply_kumite_group_status(
    KumiteGroupBracket& side, Connection& db, const std::string& status);
// Undoes the decision of `match`; refused while the match above it or a pool drawn from it is decided.
// A match never decided is left as it is (the outcome says unchanged).
[[nodiscard]] std::expected<KumiteGroupCancelOutcome, DbError> revert_kumite_group_status(
    KumiteGroupBracket& match, Connection& db);
[[nodiscard]] std::expected<bool, DbError> kumite_group_cancelable(Connection& db,
                                                                   const KumiteGroupBracket& match);

// The nodes of the teams whom the team holding `match` has beaten, in the pools of the match's own
// class: its earlier matches in the match's pool and, when the match lies in a follow-up pool, those
// of its elimination pool. Same pool first, then the most recent meeting first; none while the match
// holds no team.
[[nodiscard]] std::expected<std::vector<KumiteGroupBracket>, DbError> find_previous_kumite_group_opponents(
    Connection& db, std::int64_t event_class_id, const KumiteTournament& pool,
    const KumiteGroupBracket& match);

}  // namespace quorvanel::models::kumite_group_brackets
