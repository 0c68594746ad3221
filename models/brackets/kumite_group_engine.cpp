/*
 * Fits the shared bracket engine to matches between teams. The KumiteGroupKind steps read and
 * write a node's team_id, the engine is instantiated over that kind, and the free functions at the
 * end hand their calls to that instance. A winner's team and review allowance travel together to
 * the match above, and clearing a node overwrites both together. The lookup of beaten teams can be
 * called by itself or reached as a step of the kind.
 */
#include "models/brackets/kumite_group_engine.hpp"

#include "models/brackets/bracket_kinds.hpp"
#include "models/brackets/pool_builders.hpp"
#include "models/sql/decode.hpp"
#include "models/sql/statement.hpp"
#include "models/tables/kumite_group_brackets.hpp"

namespace quorvanel::models {
namespace kumite_group_brackets {

std::expected<std::vector<KumiteGroupBracket>, DbError> find_previous_kumite_group_opponents(
    Connection& db, std::int64_t event_class_id, const KumiteTournament& pool,
    const KumiteGroupBracket& match) {
    // The table and column names are fixed, so the text is built once, on the first call, and
    // reused; what changes from call to call goes into the values beside it.
    static const std::string text = previous_opponents_text("kumite_group_brackets", "kumite_tournaments",
                                                            "kumite_tournament_id", "team_id");
    // This must come before the query, because `*match.team_id` below has no defined result on an
    // empty optional.
    if (!match.team_id) return std::vector<KumiteGroupBracket>();
    // The team id and the class id are both integers, so swapping them would still compile and
    // would search for the wrong team.
    return query_all(db,
                     hand_written(text, previous_opponents_values(*match.team_id, event_class_id, pool.id,
                                                                  pool.pool, match.id, match.match_num)),
                     decode_kumite_group_bracket_row);
}

}  // namespace kumite_group_brackets

std::expected<std::vector<KumiteGroupBracket>, DbError> KumiteGroupKind::previous_opponents(
    Connection& db, const EventClass& event_class, const Pool& pool, const Node& match) {
    return kumite_group_brackets::find_previous_kumite_group_opponents(db, event_class.id, pool, match);
}

// A winner without a team would leave the match node empty (NULL), though an empty side is refused
// before.
std::expected<KumiteGroupBracket, DbError> KumiteGroupKind::advance(Connection& db, const Node& winner) {
    // The row written is the parent's, not the winner's own: a winner with team 7 and its review
    // still open puts 7 and true into the match above, and that updated match is what comes back.
    return run(db,
               kumite_group_brackets::write_update_kumite_group_bracket_team_returning(
                   KumiteGroupBracketTeam{winner.team_id, winner.vr_status}, winner.parent_id.value_or("")));
}

std::expected<void, DbError> KumiteGroupKind::clear_participant(Connection& db, const Node& node) {
    // An empty KumiteGroupBracketTeam replaces both values that `advance` writes, so no allowance
    // of the former team stays behind on the node.
    TRY(run(db, kumite_group_brackets::write_update_kumite_group_bracket_team(KumiteGroupBracketTeam{},
                                                                              node.id)));
    return {};
}

std::expected<NewMedalAwardee, DbError> KumiteGroupKind::medal_for(const Node& node,
                                                                   const EventClass& event_class,
                                                                   std::int32_t type) {
    NewMedalAwardee medal = new_medal_awardee();
    // A node without a team gives awardee id 0 and no error, so the caller has to pass a node that
    // is held.
    medal.awardee_id = node.team_id.value_or(0);
    medal.event_class_id = event_class.id;
    medal.category = medal_category(event_class);
    medal.type_ = type;
    return medal;
}

// Compiles the engine's members for this kind here, so a KumiteGroupKind step that does not fit
// the engine fails at this line. It has to stay outside kumite_group_brackets, since an explicit
// instantiation belongs in a namespace that encloses its template.
template class BracketEngine<KumiteGroupKind>;

namespace kumite_group_brackets {

using Engine = BracketEngine<KumiteGroupKind>;

std::expected<KumiteGroupStatusOutcome, DbError> apply_kumite_group_status(KumiteGroupBracket& side,
                                                                           Connection& db,
                                                                           const std::string& status) {
    return Engine::apply(db, side, status);
}

std::expected<KumiteGroupCancelOutcome, DbError> revert_kumite_group_status(KumiteGroupBracket& match,
                                                                            Connection& db) {
    return Engine::revert(db, match);
}

std::expected<bool, DbError> kumite_group_cancelable(Connection& db, const KumiteGroupBracket& match) {
    return Engine::cancelable(db, match);
}

}  // namespace kumite_group_brackets
}  // namespace quorvanel::models
