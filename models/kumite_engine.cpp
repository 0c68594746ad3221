/*
 * Plugs single-athlete kumite into the bracket engine shared with team kumite. KumiteKind answers
 * what the engine must know about a node, such as who stands in it, how a winner moves up and how
 * a medal is built, and the public functions pass their arguments to BracketEngine<KumiteKind>.
 * The hooks that touch the database return std::expected, so a DbError travels back as a value.
 */
#include "models/kumite_engine.hpp"


#include "models/kumite_brackets.hpp"
#include "models/kumite_lookups.hpp"
#include "models/pool_builders.hpp"
#include "models/tree_kind.hpp"

namespace quorvanel::models::kumite_brackets {

namespace {

struct KumiteKind : KumitePoolKind<KUMITE_TREE, tables::kumite_brackets> {
    // The athlete id alone decides whether a slot is taken; name, nickname, school and contingent
    // play no part.
    static bool holds(const Node& node) { return node.athlete_id.has_value(); }
    // Two empty nodes compare equal, since two empty optionals do: 7 and 7 match, 7 and empty do
    // not, empty and empty match. Ask holds as well where emptiness matters.
    static bool same_participant(const Node& a, const Node& b) { return a.athlete_id == b.athlete_id; }
    // Changes only the node in memory; clear_participant is the counterpart that writes to the
    // row. The athlete's details go together with the id, or the emptied slot would still show the
    // old name.
    static void empty_participant(Node& node) {
        node.athlete_id.reset();
        node.athlete_name.reset();
        node.athlete_nickname.reset();
        node.athlete_school.reset();
        node.athlete_contingent.reset();
        node.vr_status = true;
    }

    static std::expected<std::vector<Node>, DbError> previous_opponents(Connection& db,
                                                                        const EventClass& event_class,
                                                                        const Pool& pool, const Node& match) {
        return find_previous_kumite_opponents(db, event_class.id, pool, match);
    }
    static std::expected<Node, DbError> advance(Connection& db, const Node& winner) {
        // The row written is the parent match node, not the winner's own, and the updated parent
        // is what comes back.
        return run(db, write_update_kumite_bracket_participant_returning(participant_of(winner),
                                                                         winner.parent_id.value_or("")));
    }
    static std::expected<void, DbError> clear_participant(Connection& db, const Node& node) {
        TRY(run(db, write_update_kumite_bracket_participant(KumiteBracketParticipant{}, node.id)));
        return {};
    }
    static std::expected<Pool, DbError> create_tree(Connection& db, const Pool& pool,
                                                    const std::vector<Node>& entrants) {
        return create_kumite_pool_tree(db, pool, entrants);
    }
    static std::expected<Pool, DbError> create_ladder(Connection& db, const Pool& pool,
                                                      const std::vector<Node>& entrants) {
        return create_kumite_pool_ladder(db, pool, entrants);
    }
    static std::string medal_category(const EventClass&) { return "single"; }
    static std::expected<NewMedalAwardee, DbError> medal_for(const Node& node, const EventClass& event_class,
                                                             std::int32_t type) {
        // The id is checked before the medal row is built, so a refused id returns its error and
        // yields no medal.
        const std::int32_t awardee = TRY(checked_awardee_id(node.athlete_id.value_or(0)));
        return medal_row(node, awardee, event_class, medal_category(event_class), type);
    }
};

using Engine = BracketEngine<KumiteKind>;

}  // namespace

// The engine takes the connection first and the node second, the reverse of this signature. The
// side is passed by non-const reference, so the engine can update the caller's copy.
std::expected<KumiteStatusOutcome, DbError> apply_kumite_status(KumiteBracket& side, Connection& db,
                                                                const std::string& status) {
    return Engine::apply(db, side, status);
}

std::expected<KumiteCancelOutcome, DbError> revert_kumite_status(KumiteBracket& match, Connection& db) {
    return Engine::revert(db, match);
}

// Takes the match as const, so unlike revert_kumite_status it cannot alter the caller's node.
std::expected<bool, DbError> kumite_cancelable(Connection& db, const KumiteBracket& match) {
    return Engine::cancelable(db, match);
}

}  // namespace quorvanel::models::kumite_brackets
