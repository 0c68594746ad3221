/*
 * Plugs team kumite into the shared bracket engine and supplies the query for a team's earlier
 * opponents. KumiteGroupKind describes a node by its team_id and connects the engine to the team
 * statements and the group pool builders. The public functions hand their arguments to
 * BracketEngine<KumiteGroupKind>, which calls back into those hooks, previous_opponents among
 * them.
 */
#include "models/kumite_group_engine.hpp"

#include "models/decode.hpp"
#include "models/kumite_group_brackets.hpp"
#include "models/pool_builders.hpp"
#include "models/statement.hpp"
#include "models/tree_kind.hpp"

namespace quorvanel::models::kumite_group_brackets {

// Lists the earlier opponents of the team in the given match node. Class, pool and match enter
// only as bound values, so one query text serves every call.
std::expected<std::vector<KumiteGroupBracket>, DbError> find_previous_kumite_group_opponents(
    Connection& db, std::int64_t event_class_id, const KumiteTournament& pool,
    const KumiteGroupBracket& match) {
    // Built on the first call and reused afterwards; initialization of a function-local static is
    // thread-safe. This works because the table and column names are fixed, while what varies goes
    // into the values.
    static const std::string text = previous_opponents_text("kumite_group_brackets", "kumite_tournaments",
                                                            "kumite_tournament_id", "team_id");
    // Must come before the query, which dereferences team_id. An empty match node gives an empty
    // list, not an error, and costs no database access.
    if (!match.team_id) return std::vector<KumiteGroupBracket>();
    return query_all(db,
                     hand_written(text, previous_opponents_values(*match.team_id, event_class_id, pool.id,
                                                                  pool.pool, match.id, match.match_num)),
                     decode_kumite_group_bracket_row);
}

namespace {

struct KumiteGroupKind : KumitePoolKind<KUMITE_GROUP_TREE, tables::kumite_group_brackets> {
    static bool holds(const Node& node) { return node.team_id.has_value(); }
    // Two nodes without a team also compare equal, because empty optionals do; holds tells whether
    // a team is there at all.
    static bool same_participant(const Node& a, const Node& b) { return a.team_id == b.team_id; }
    // In-memory counterpart of clear_participant. Both leave the same state, no team and vr_status
    // true, so the node and its row agree once both have run.
    static void empty_participant(Node& node) {
        node.team_id.reset();
        node.vr_status = true;
    }

    static std::expected<std::vector<Node>, DbError> previous_opponents(Connection& db,
                                                                        const EventClass& event_class,
                                                                        const Pool& pool, const Node& match) {
        return find_previous_kumite_group_opponents(db, event_class.id, pool, match);
    }
    // The winning team and its review allowance into the match node; a winner without a team would
    // leave the match node empty (NULL), though an empty side is refused before.
    static std::expected<Node, DbError> advance(Connection& db, const Node& winner) {
        // The braces fill the struct by position, team_id first and vr_status second, so
        // reordering its fields changes what is written here. A winner with team 12 and vr_status
        // false gives the parent node exactly those two values.
        return run(
            db, write_update_kumite_group_bracket_team_returning(
                    KumiteGroupBracketTeam{winner.team_id, winner.vr_status}, winner.parent_id.value_or("")));
    }
    static std::expected<void, DbError> clear_participant(Connection& db, const Node& node) {
        // The default-constructed struct carries the empty state. TRY passes a failed update on to
        // the caller; on success the result of the statement is dropped.
        TRY(run(db, write_update_kumite_group_bracket_team(KumiteGroupBracketTeam{}, node.id)));
        return {};
    }
    static std::expected<Pool, DbError> create_tree(Connection& db, const Pool& pool,
                                                    const std::vector<Node>& entrants) {
        return create_group_pool_tree(db, pool, entrants);
    }
    static std::expected<Pool, DbError> create_ladder(Connection& db, const Pool& pool,
                                                      const std::vector<Node>& entrants) {
        return create_group_pool_ladder(db, pool, entrants);
    }
    static std::string medal_category(const EventClass&) { return "group"; }
    // Fills the medal directly and has no failing step; the expected return type keeps the hook's
    // shape equal to the single-athlete one. The awardee_id holds a team id here, which goes with
    // the category "group".
    static std::expected<NewMedalAwardee, DbError> medal_for(const Node& node, const EventClass& event_class,
                                                             std::int32_t type) {
        NewMedalAwardee medal = new_medal_awardee();
        medal.awardee_id = node.team_id.value_or(0);
        medal.event_class_id = event_class.id;
        medal.category = medal_category(event_class);
        medal.type_ = type;
        return medal;
    }
};

using Engine = BracketEngine<KumiteGroupKind>;

}  // namespace

// The node comes first here but second in the engine call. It is a mutable reference, so the
// caller's side can change along with the database.
std::expected<KumiteGroupStatusOutcome, DbError> apply_kumite_group_status(KumiteGroupBracket& side,
                                                                           Connection& db,
                                                                           const std::string& status) {
    return Engine::apply(db, side, status);
}

std::expected<KumiteGroupCancelOutcome, DbError> revert_kumite_group_status(KumiteGroupBracket& match,
                                                                            Connection& db) {
    return Engine::revert(db, match);
}

// Only answers whether a cancel is possible; the const match keeps the caller's node as it was.
std::expected<bool, DbError> kumite_group_cancelable(Connection& db, const KumiteGroupBracket& match) {
    return Engine::cancelable(db, match);
}

}  // namespace quorvanel::models::kumite_group_brackets
