/*
 * Fits kumite brackets to the shared bracket engine and offers its operations as plain functions.
 * KumiteKind supplies the kumite-specific steps on nodes, rows and medals, and the functions at
 * the end pass their calls straight to the engine. There is a single kind, so no choice by bracket
 * type is made.
 */
#include "models/brackets/kumite_engine.hpp"

#include "models/brackets/bracket_kinds.hpp"
#include "models/brackets/pool_builders.hpp"
#include "models/tables/kumite_brackets.hpp"
#include "models/tables/kumite_lookups.hpp"

namespace quorvanel::models {

// Works on the node in memory only. The flag vr_status is set to true, not reset, so an emptied
// side carries true whatever it held before.
void KumiteKind::empty_participant(Node& node) {
    node.athlete_id.reset();
    node.athlete_name.reset();
    node.athlete_nickname.reset();
    node.athlete_school.reset();
    node.athlete_contingent.reset();
    node.vr_status = true;
}

std::expected<std::vector<KumiteBracket>, DbError> KumiteKind::previous_opponents(
    Connection& db, const EventClass& event_class, const Pool& pool, const Node& match) {
    return kumite_brackets::find_previous_kumite_opponents(db, event_class.id, pool, match);
}

// Copies the winner's participant into the parent's row and returns that row as written.
std::expected<KumiteBracket, DbError> KumiteKind::advance(Connection& db, const Node& winner) {
    return run(db, kumite_brackets::write_update_kumite_bracket_participant_returning(
                       kumite_brackets::participant_of(winner), winner.parent_id.value_or("")));
}

// Overwrites the row's participant with a default-constructed one; the const node keeps its
// values.
std::expected<void, DbError> KumiteKind::clear_participant(Connection& db, const Node& node) {
    TRY(run(db,
            kumite_brackets::write_update_kumite_bracket_participant(KumiteBracketParticipant{}, node.id)));
    return {};
}

// There is no team to fall back on: a node without an athlete sends 0 through the check.
std::expected<NewMedalAwardee, DbError> KumiteKind::medal_for(const Node& node, const EventClass& event_class,
                                                              std::int32_t type) {
    const std::int32_t awardee = TRY(checked_awardee_id(node.athlete_id.value_or(0)));
    return medal_row(node, awardee, event_class, medal_category(event_class), type);
}

// The engine's code for this kind is generated here, for other files to link to.
template class BracketEngine<KumiteKind>;

namespace kumite_brackets {

using Engine = BracketEngine<KumiteKind>;

// The node comes before the connection here and in revert_kumite_status, the reverse of the
// engine's order and of kumite_cancelable.
std::expected<KumiteStatusOutcome, DbError> apply_kumite_status(KumiteBracket& side, Connection& db,
                                                                const std::string& status) {
    return Engine::apply(db, side, status);
}

std::expected<KumiteCancelOutcome, DbError> revert_kumite_status(KumiteBracket& match, Connection& db) {
    return Engine::revert(db, match);
}

std::expected<bool, DbError> kumite_cancelable(Connection& db, const KumiteBracket& match) {
    return Engine::cancelable(db, match);
}

}  // namespace kumite_brackets
}  // namespace quorvanel::models
