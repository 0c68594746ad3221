/*
 * Fits kata brackets to the shared bracket engine and offers the engine's operations as plain
 * functions. A call looks at the node's type and goes to the athlete or the team instance of the
 * engine. KataKind holds the kata-specific steps: emptying a side, moving a winner up, finding
 * earlier opponents and making medal rows. Its search for opponents leads back to the query
 * function at the end, which checks the node's type again to choose the column it searches by.
 */
#include "models/brackets/kata_engine.hpp"

#include "models/brackets/bracket_kinds.hpp"
#include "models/brackets/pool_builders.hpp"
#include "models/sql/decode.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tournament_queries.hpp"
#include "models/tables/kata_brackets.hpp"

namespace quorvanel::models {

// Changes only the node in memory; clear_participant is the counterpart that writes to the
// database. Athlete and team columns are emptied together, so the same code serves both trees.
template <const NodeTree& Tree>
void KataKind<Tree>::empty_participant(Node& node) {
    node.athlete_id.reset();
    node.athlete_name.reset();
    node.athlete_nickname.reset();
    node.athlete_school.reset();
    node.athlete_contingent.reset();
    node.contingent_team_id.reset();
}

template <const NodeTree& Tree>
std::expected<std::vector<KataTournament>, DbError> KataKind<Tree>::elimination_pools(
    Connection& db, std::int64_t event_class_id) {
    return load_kata_tournaments(db, kata_tournaments_of_stage_query(event_class_id, "elimination"));
}

template <const NodeTree& Tree>
std::expected<std::vector<KataBracket>, DbError> KataKind<Tree>::previous_opponents(
    Connection& db, const EventClass& event_class, const Pool& pool, const Node& match) {
    return kata_brackets::find_previous_kata_opponents(db, event_class.id, pool, match);
}

// The target row is the winner's parent, and the result is that row as it stands after the write.
// At the root there is no parent, and value_or passes an empty id instead of reading an empty
// optional.
template <const NodeTree& Tree>
std::expected<KataBracket, DbError> KataKind<Tree>::advance(Connection& db, const Node& winner) {
    return run(db, kata_brackets::write_update_kata_bracket_participant_returning(
                       kata_brackets::participant_of(winner), winner.parent_id.value_or("")));
}

// A default-constructed participant is written over the row's columns. The node passed in is const
// and keeps its old values, so a caller that goes on using it must empty it separately.
template <const NodeTree& Tree>
std::expected<void, DbError> KataKind<Tree>::clear_participant(Connection& db, const Node& node) {
    TRY(run(db, kata_brackets::write_update_kata_bracket_participant(KataBracketParticipant{}, node.id)));
    return {};
}

template <const NodeTree& Tree>
std::string KataKind<Tree>::medal_category(const EventClass& event_class) {
    return kata_brackets::kata_medal_category(event_class);
}

template <const NodeTree& Tree>
std::expected<NewMedalAwardee, DbError> KataKind<Tree>::medal_for(const Node& node,
                                                                  const EventClass& event_class,
                                                                  std::int32_t type) {
    // The athlete's id wins when both ids are present, and a failed check of it ends the method
    // with that error. The team's id needs no check, and a node with neither gives 0.
    const std::int32_t awardee =
        node.athlete_id ? TRY(checked_awardee_id(*node.athlete_id)) : node.contingent_team_id.value_or(0);
    return medal_row(node, awardee, event_class, medal_category(event_class), type);
}

// The member templates are defined in this source file, so other files can link to them only
// through these instantiations. A further tree or kind would need its own lines here.
template struct KataKind<KATA_TREE>;
template struct KataKind<KATA_TEAM_TREE>;
template class BracketEngine<KataAthleteKind>;
template class BracketEngine<KataTeamKind>;

namespace kata_brackets {

namespace {

using AthleteEngine = BracketEngine<KataAthleteKind>;
using TeamEngine = BracketEngine<KataTeamKind>;

// Any type other than "team" is handled as an athlete bracket.
bool team_bracket(const KataBracket& node) {
    return node.type_ == "team";
}

}  // namespace

std::string kata_medal_category(const EventClass& event_class) {
    return event_class.category == "single" ? "single" : "group";
}

std::expected<KataStatusOutcome, DbError> apply_kata_status(Connection& db, KataBracket& side,
                                                            const std::string& status) {
    return team_bracket(side) ? TeamEngine::apply(db, side, status) : AthleteEngine::apply(db, side, status);
}

std::expected<KataCancelOutcome, DbError> revert_kata_status(Connection& db, KataBracket& match) {
    return team_bracket(match) ? TeamEngine::revert(db, match) : AthleteEngine::revert(db, match);
}

// Takes the match as const: asking leaves the caller's node unchanged, while revert_kata_status
// may alter it.
std::expected<bool, DbError> kata_cancelable(Connection& db, const KataBracket& match) {
    return team_bracket(match) ? TeamEngine::cancelable(db, match) : AthleteEngine::cancelable(db, match);
}

std::expected<std::vector<KataBracket>, DbError> find_previous_kata_opponents(Connection& db,
                                                                              std::int64_t event_class_id,
                                                                              const KataTournament& pool,
                                                                              const KataBracket& match) {
    const bool team = team_bracket(match);
    // The two texts differ only in the participant column. Being static, each is built once, on
    // the first call, and then reused.
    static const std::string athletes =
        previous_opponents_text("kata_brackets", "kata_tournaments", "kata_tournament_id", "athlete_id");
    static const std::string teams = previous_opponents_text("kata_brackets", "kata_tournaments",
                                                             "kata_tournament_id", "contingent_team_id");
    BoundValue who;
    // The id must be of the bracket's own sort: a team bracket whose match has only an athlete id
    // counts as held by nobody and returns an empty list without a query.
    if (team && match.contingent_team_id) {
        who = int32_value(*match.contingent_team_id);
    } else if (!team && match.athlete_id) {
        who = int64_value(*match.athlete_id);
    } else {
        return std::vector<KataBracket>();
    }
    const bool follow_up = pool.pool >= bracket_rules::FOLLOW_UP_POOLS_FROM;
    // The values are listed in the order the statement text expects, so the two must change
    // together. The participant is given twice, as is the pool's id, in fourth and last place; a
    // match without a number passes 0.
    return query_all(
        db,
        hand_written(team ? teams : athletes, {who, who, int64_value(event_class_id), text_value(pool.id),
                                               text_value(match.id), int32_value(match.match_num.value_or(0)),
                                               int32_value(follow_up ? 1 : 0), text_value(pool.id)}),
        decode_kata_bracket_row);
}

}  // namespace kata_brackets
}  // namespace quorvanel::models
