/*
 * Connects kata brackets to the generic BracketEngine, which applies, reverts and checks match
 * results. KataKind supplies the kata-specific operations: reading and clearing participants,
 * moving a winner up, building follow-up trees and making medal rows. It is instantiated once for
 * athletes and once for contingent teams, and the public functions choose between the two engines
 * by the node's type. The search for earlier opponents makes the same choice but runs its own
 * handwritten query.
 */
#include "models/kata_engine.hpp"


#include "models/decode.hpp"
#include "models/kata_brackets.hpp"
#include "models/pool_builders.hpp"
#include "models/statement.hpp"
#include "models/tournament_queries.hpp"
#include "models/tree_kind.hpp"

namespace quorvanel::models::kata_brackets {

namespace {

// `Tree` names the column a bracket is read by: the athlete, or the contingent team of team kata.
template <const NodeTree& Tree>
struct KataKind : TreeKind<Tree, tables::kata_brackets, tables::kata_tournaments> {
    using Node = KataBracket;
    using Pool = KataTournament;

    static const std::string& pool_id(const Node& node) { return node.kata_tournament_id; }
    // Either id is enough, so the same test serves athlete and team nodes.
    static bool holds(const Node& node) { return node.athlete_id || node.contingent_team_id; }
    // Both ids must agree, and two empty optionals compare equal, so two nodes without a
    // participant count as the same.
    static bool same_participant(const Node& a, const Node& b) {
        return a.athlete_id == b.athlete_id && a.contingent_team_id == b.contingent_team_id;
    }
    // Changes only the node in memory; clear_participant does the stored row. The six fields are
    // those participant_of copies, so a new participant field has to be added in both places.
    static void empty_participant(Node& node) {
        node.athlete_id.reset();
        node.athlete_name.reset();
        node.athlete_nickname.reset();
        node.athlete_school.reset();
        node.athlete_contingent.reset();
        node.contingent_team_id.reset();
    }

    static std::expected<std::vector<Pool>, DbError> elimination_pools(Connection& db,
                                                                       std::int64_t event_class_id) {
        return load_kata_tournaments(db, kata_tournaments_of_stage_query(event_class_id, "elimination"));
    }
    static std::expected<std::vector<Node>, DbError> previous_opponents(Connection& db,
                                                                        const EventClass& event_class,
                                                                        const Pool& pool, const Node& match) {
        return find_previous_kata_opponents(db, event_class.id, pool, match);
    }
    // Copies the winner's participant into its parent node, the match it has won, and returns that
    // parent as stored.
    static std::expected<Node, DbError> advance(Connection& db, const Node& winner) {
        return run(db, write_update_kata_bracket_participant_returning(participant_of(winner),
                                                                       winner.parent_id.value_or("")));
    }
    // Storing a default-constructed participant overwrites the whole group of columns. The node
    // passed in is const and keeps its old values.
    static std::expected<void, DbError> clear_participant(Connection& db, const Node& node) {
        TRY(run(db, write_update_kata_bracket_participant(KataBracketParticipant{}, node.id)));
        return {};
    }
    static std::expected<Pool, DbError> create_tree(Connection& db, const Pool& pool,
                                                    const std::vector<Node>& entrants) {
        return create_kata_pool_tree(db, pool, entrants);
    }
    static std::expected<Pool, DbError> create_ladder(Connection& db, const Pool& pool,
                                                      const std::vector<Node>& entrants) {
        return create_kata_pool_ladder(db, pool, entrants);
    }
    static std::string medal_category(const EventClass& event_class) {
        return kata_medal_category(event_class);
    }
    static std::expected<NewMedalAwardee, DbError> medal_for(const Node& node, const EventClass& event_class,
                                                             std::int32_t type) {
        // Athlete ids are 64-bit while the awardee is 32-bit, so the id goes through
        // checked_awardee_id, and a failure there leaves medal_for before any row is made. Team
        // ids are 32-bit already. The athlete takes precedence if both are set.
        const std::int32_t awardee =
            node.athlete_id ? TRY(checked_awardee_id(*node.athlete_id)) : node.contingent_team_id.value_or(0);
        return medal_row(node, awardee, event_class, medal_category(event_class), type);
    }
};

using AthleteEngine = BracketEngine<KataKind<KATA_TREE>>;
using TeamEngine = BracketEngine<KataKind<KATA_TEAM_TREE>>;

// Decides the engine for every public entry point; any type other than "team" is handled as an
// athlete bracket.
bool team_bracket(const KataBracket& node) {
    return node.type_ == "team";
}

}  // namespace

// Reduces the class categories to two: "single" stays as it is and every other value becomes
// "group".
std::string kata_medal_category(const EventClass& event_class) {
    return event_class.category == "single" ? "single" : "group";
}

// Both engines return the same outcome type, so callers need not know which kind of bracket they
// hold.
std::expected<KataStatusOutcome, DbError> apply_kata_status(Connection& db, KataBracket& side,
                                                            const std::string& status) {
    return team_bracket(side) ? TeamEngine::apply(db, side, status) : AthleteEngine::apply(db, side, status);
}

std::expected<KataCancelOutcome, DbError> revert_kata_status(Connection& db, KataBracket& match) {
    return team_bracket(match) ? TeamEngine::revert(db, match) : AthleteEngine::revert(db, match);
}

std::expected<bool, DbError> kata_cancelable(Connection& db, const KataBracket& match) {
    return team_bracket(match) ? TeamEngine::cancelable(db, match) : AthleteEngine::cancelable(db, match);
}

// Looks up by one id, the athlete's or the team's, as the match type dictates. A match that lacks
// the id for its own type gives an empty list without touching the database, even if the other id
// is set.
std::expected<std::vector<KataBracket>, DbError> find_previous_kata_opponents(Connection& db,
                                                                              std::int64_t event_class_id,
                                                                              const KataTournament& pool,
                                                                              const KataBracket& match) {
    const bool team = team_bracket(match);
    // The two texts differ only in the participant column. As function-local statics they are
    // built once, on the first call, and reused afterwards.
    static const std::string athletes =
        previous_opponents_text("kata_brackets", "kata_tournaments", "kata_tournament_id", "athlete_id");
    static const std::string teams = previous_opponents_text("kata_brackets", "kata_tournaments",
                                                             "kata_tournament_id", "contingent_team_id");
    BoundValue who;
    if (team && match.contingent_team_id) {
        who = int32_value(*match.contingent_team_id);
    } else if (!team && match.athlete_id) {
        who = int64_value(*match.athlete_id);
    } else {
        return std::vector<KataBracket>();
    }
    // SQL receives this as 1 or 0, so a single query text covers both early and follow-up pools.
    const bool follow_up = pool.pool >= bracket_rules::FOLLOW_UP_POOLS_FROM;
    // Values are bound by position, so this list must stay in step with the placeholders in
    // previous_opponents_text; the participant and the pool id each appear twice. A match without
    // a number is bound as 0.
    return query_all(
        db,
        hand_written(team ? teams : athletes, {who, who, int64_value(event_class_id), text_value(pool.id),
                                               text_value(match.id), int32_value(match.match_num.value_or(0)),
                                               int32_value(follow_up ? 1 : 0), text_value(pool.id)}),
        decode_kata_bracket_row);
}

}  // namespace quorvanel::models::kata_brackets
