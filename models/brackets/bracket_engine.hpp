#pragma once
// The bracket engine, written once for the three trees (kumite, kata, team kumite): deciding a match
// and undoing it, and the two questions every operation on a class's follow-up pools asks: who
// enters pool N, and who gets which medal for a decided match. The status engines decide and undo
// with it; the sub-pool redraws draw a pool again from the same entrants; the medal recheck replays
// the class's decided matches through the same medal rules. An adapter (a BracketKind) says how a
// tree's nodes and pools are read and written and who holds a node; models/brackets/bracket_rules.hpp holds
// the rules as plain data. Nothing here opens a transaction: the calling command runs it inside its
// savepoint, so a decision, a cancel, a redraw or a recheck is stored whole or not at all.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/brackets/bracket_outcomes.hpp"
#include "models/brackets/bracket_rules.hpp"
#include "models/db/db_error.hpp"
#include "models/db/expected.hpp"
#include "models/db/ids.hpp"
#include "models/db/sqlite.hpp"
#include "models/sql/clauses.hpp"
#include "models/sql/runnable.hpp"
#include "models/sql/tree_statements.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/medal_awardees.hpp"
#include "models/tables/records.hpp"
#include "runtime/log.hpp"

namespace quorvanel::models {

// The newest medal row of the class's category for this awardee and type; ids are UUID v7 texts, so
// their order is the order of creation.
[[nodiscard]] std::expected<MedalAwardee, DbError> find_newest_medal(Connection& db,
                                                                     const EventClass& event_class,
                                                                     std::string_view category,
                                                                     std::int32_t awardee_id,
                                                                     std::int32_t type);
// Not found is "none"; every other failure stays a failure.
template <class T>
[[nodiscard]] std::expected<std::optional<T>, DbError> optional_row(std::expected<T, DbError> found) {
    if (found) return std::optional<T>(std::move(*found));
    if (found.error().is_not_found()) return std::optional<T>();
    return std::unexpected(std::move(found).error());
}

template <class T>
using DbResult = std::expected<T, DbError>;

// What a tree's adapter provides to the engine: its node and pool records, their lookups and
// writes, who holds a node, its pool builders and how its medal rows are filled.
template <class K>
concept BracketKind = requires(Connection& db, const typename K::Node& node, typename K::Node& held,
                               const typename K::Pool& pool, const EventClass& event_class,
                               std::string_view id, std::int64_t class_id, std::int32_t number, Side side,
                               const std::vector<typename K::Node>& entrants,
                               const std::optional<std::string>& status) {
    typename K::Node;
    typename K::Pool;
    { K::find_node(db, id) } -> std::same_as<DbResult<typename K::Node>>;
    { K::find_pool(db, id) } -> std::same_as<DbResult<typename K::Pool>>;
    { K::pool_id(node) } -> std::convertible_to<std::string_view>;
    { K::pool_by_number(db, class_id, number) } -> std::same_as<DbResult<std::optional<typename K::Pool>>>;
    { K::pools_of_class(db, class_id) } -> std::same_as<DbResult<std::vector<typename K::Pool>>>;
    // the class's pools numbered below 100
    { K::elimination_pools(db, class_id) } -> std::same_as<DbResult<std::vector<typename K::Pool>>>;
    { K::nodes_of_pool(db, pool) } -> std::same_as<DbResult<std::vector<typename K::Node>>>;
    { K::root(db, pool) } -> std::same_as<DbResult<std::optional<typename K::Node>>>;
    // the node below the root that lost the final; the node below the root's left or right child
    // that lost that semifinal, in pool `number` of the class
    { K::final_loser(db, pool) } -> std::same_as<DbResult<std::optional<typename K::Node>>>;
    {
        K::semifinal_loser(db, side, class_id, number)
        } -> std::same_as<DbResult<std::optional<typename K::Node>>>;
    // the decided roots of the class's pools numbered below, or from, `number`, by pool number
    { K::winners_below(db, class_id, number) } -> std::same_as<DbResult<std::vector<typename K::Node>>>;
    { K::winners_from(db, class_id, number) } -> std::same_as<DbResult<std::vector<typename K::Node>>>;
    // whom the holder of a match node had beaten before it, the one just beaten first
    {
        K::previous_opponents(db, event_class, pool, node)
        } -> std::same_as<DbResult<std::vector<typename K::Node>>>;
    { K::store_status(db, id, status) } -> std::same_as<DbResult<void>>;
    { K::status_returning(db, id, status) } -> std::same_as<DbResult<typename K::Node>>;
    { K::sibling_status(db, node, id) } -> std::same_as<DbResult<typename K::Node>>;
    // the winner into its parent, returning the parent; the node holding nobody again
    { K::advance(db, node) } -> std::same_as<DbResult<typename K::Node>>;
    { K::clear_participant(db, node) } -> std::same_as<DbResult<void>>;
    { K::create_tree(db, pool, entrants) } -> std::same_as<DbResult<typename K::Pool>>;
    { K::create_ladder(db, pool, entrants) } -> std::same_as<DbResult<typename K::Pool>>;
    { K::delete_pool(db, class_id, number) } -> std::same_as<DbResult<std::optional<typename K::Pool>>>;
    { K::has_decided_match(db, pool) } -> std::same_as<DbResult<bool>>;
    { K::holds(node) } -> std::same_as<bool>;
    { K::same_participant(node, node) } -> std::same_as<bool>;
    K::empty_participant(held);
    { K::medal_for(node, event_class, number) } -> std::same_as<DbResult<NewMedalAwardee>>;
    { K::medal_category(event_class) } -> std::same_as<std::string>;
};

// A class as the follow-up rules read it.
template <class Pool>
struct ClassPools {
    EventClass event_class;
    bracket_rules::ClassTerms terms;
    std::vector<Pool> elimination;  // the class's pools numbered below 100

    [[nodiscard]] std::int32_t elimination_count() const {
        return static_cast<std::int32_t>(elimination.size());
    }
};

template <BracketKind Kind>
class BracketEngine {
  public:
    using Node = typename Kind::Node;
    using Pool = typename Kind::Pool;
    using Status = StatusOutcome<Node, Pool>;
    using Cancel = CancelOutcome<Node, Pool>;
    using Class = ClassPools<Pool>;
    using Place = std::optional<Node>;
    using Entrants = std::optional<std::vector<Node>>;  // none: the pool cannot be drawn yet

    // Decides the match above `side`: the side takes `status`, its sibling the opposite result, the
    // winner moves up, and the class's rules give medals and draw follow-up pools.
    [[nodiscard]] static DbResult<Status> apply(Connection& db, Node& side, const std::string& status);
    // Whether the decision of `match` may still be undone: the match above it is undecided and no
    // follow-up pool drawn from its result has a decided match.
    [[nodiscard]] static DbResult<bool> cancelable(Connection& db, const Node& match);
    // Undoes the decision of `match`: both sides lose their status, the match node its holder, and
    // the follow-up pools and medals the decision gave are removed. A match never decided is left
    // as it is.
    [[nodiscard]] static DbResult<Cancel> revert(Connection& db, Node& match);

    // ---- who enters a follow-up pool ----

    [[nodiscard]] static DbResult<Class> load_class(Connection& db, const EventClass& event_class);
    // A new pool row of the class, not stored yet.
    [[nodiscard]] static Pool new_pool(const Class& cls, std::int32_t number);
    // The holder of a pool's root; none while undecided, for a missing pool, or one without nodes.
    [[nodiscard]] static DbResult<Place> winner_of(Connection& db, const std::optional<Pool>& pool);
    // The semifinal pool of a half (100 left, 101 right) of a class of three or more elimination
    // pools: the winners of the half's pools, lowest pool first, once every one of them has a winner.
    [[nodiscard]] static DbResult<Entrants> semifinal_entrants(Connection& db, const Class& cls, bool left);
    // The final of the winners of pools `a` and `b`, as a ladder lists them: b's winner, then a's (aka).
    [[nodiscard]] static DbResult<Entrants> final_entrants(Connection& db, const Class& cls, std::int32_t a,
                                                           std::int32_t b);
    // The bronze final of the two halves' places (bracket_rules::bronze_seat), right, then left (aka).
    [[nodiscard]] static DbResult<Entrants> bronze_final_entrants(Connection& db, const Class& cls,
                                                                  bool after_a_ladder_final);
    // The repechage ladder of the half whose finalist holds `finalist` in `pool`: whom the finalist
    // had beaten, when the rules draw a ladder for that half; none when they do not (then the half's
    // runner-up keeps its place).
    [[nodiscard]] static DbResult<Entrants> repechage_entrants(Connection& db, const Class& cls,
                                                               const Pool& pool, const Node& finalist);

    // ---- who gets which medal ----

    // A decided match node of pool `pool` as the rules see it; `parent` is the node above it.
    [[nodiscard]] static bracket_rules::MatchFacts facts_of(const Class& cls, std::int32_t pool,
                                                            const Node& match, const Node* parent);
    // The match's previous opponents, read where the rules need them; their count goes into `facts`.
    [[nodiscard]] static DbResult<std::vector<Node>> read_opponents(Connection& db, const Class& cls,
                                                                    const Pool& pool, const Node& match,
                                                                    bracket_rules::MatchFacts& facts);
    // The aka side won when its status says so; a side without a status (a node decided elsewhere)
    // is told apart by whom the match node holds.
    [[nodiscard]] static bool winner_is_aka(const Node& match, const Node& aka, const Node& ao);
    // The medal rows a decided match gives its winning and losing sides, in the order they are
    // written; an empty side wins nothing.
    [[nodiscard]] static DbResult<std::vector<NewMedalAwardee>> medal_rows(
        const bracket_rules::MatchFacts& facts, const EventClass& event_class, const Node& winner,
        const Node& loser);

  private:
    [[nodiscard]] static DbResult<Node> find_sibling(Connection& db, const Node& match, const Node& side);
    [[nodiscard]] static DbResult<Class> load_class_of_pool(Connection& db, const Pool& pool);
    [[nodiscard]] static DbResult<bracket_rules::MatchFacts> match_facts(Connection& db, const Class& cls,
                                                                         std::int32_t pool,
                                                                         const Node& match);
    [[nodiscard]] static DbResult<Place> bronze_place(Connection& db, const Class& cls, bool left,
                                                      bool after_a_ladder_final);
    [[nodiscard]] static std::int32_t pool_number_of(const Class& cls, const Node& node);
    [[nodiscard]] static DbResult<void> create(Connection& db, const Class& cls, std::int32_t number,
                                               const Entrants& entrants, bool tree,
                                               std::vector<Pool>& created);
    [[nodiscard]] static DbResult<void> draw_follow_up_pools(Connection& db, const Class& cls,
                                                             const bracket_rules::MatchFacts& f,
                                                             const std::vector<Node>& opponents,
                                                             std::vector<Pool>& created);
};

// ---- deciding and undoing ----

template <BracketKind Kind>
auto BracketEngine<Kind>::apply(Connection& db, Node& side, const std::string& status) -> DbResult<Status> {
    const Node match = TRY(Kind::find_node(db, side.parent_id.value_or("")));
    const Node sibling_before = TRY(find_sibling(db, match, side));
    if (side.status || sibling_before.status || Kind::holds(match))
        return std::unexpected(DbError::refused(bracket_rules::MATCH_ALREADY_DECIDED));
    if (!Kind::holds(side) || !Kind::holds(sibling_before))
        return std::unexpected(DbError::refused(bracket_rules::SIDES_NOT_FILLED));

    TRY(Kind::store_status(db, side.id, status));
    side.status = status;
    const Pool pool = TRY(Kind::find_pool(db, Kind::pool_id(side)));
    const Class cls = TRY(load_class_of_pool(db, pool));
    const Node sibling = TRY(Kind::sibling_status(db, side, sibling_status_after(status)));
    const bool side_won = bracket_rules::is_win(status);
    const Node& winner = side_won ? side : sibling;
    const Node& loser = side_won ? sibling : side;

    Status outcome{TRY(Kind::advance(db, winner)), {}, {}};
    bracket_rules::MatchFacts facts = TRY(match_facts(db, cls, pool.pool, outcome.bracket));
    const std::vector<Node> opponents = TRY(read_opponents(db, cls, pool, outcome.bracket, facts));
    for (const auto& medal : TRY(medal_rows(facts, cls.event_class, winner, loser)))
        outcome.medals.push_back(TRY(insert_medal_awardee(db, medal)));
    if (facts.terms.rule == bracket_rules::ClassRule::Regular)
        TRY(draw_follow_up_pools(db, cls, facts, opponents, outcome.created));
    return outcome;
}

template <BracketKind Kind>
DbResult<bool> BracketEngine<Kind>::cancelable(Connection& db, const Node& match) {
    if (match.parent_id) {
        const auto parent = TRY(optional_row(Kind::find_node(db, *match.parent_id)));
        if (parent && Kind::holds(*parent)) return false;
    }
    const Pool pool = TRY(Kind::find_pool(db, Kind::pool_id(match)));
    const Class cls = TRY(load_class_of_pool(db, pool));
    const auto facts = TRY(match_facts(db, cls, pool.pool, match));
    for (const std::int32_t number : bracket_rules::dependent_pools(facts)) {
        const auto dependent = TRY(Kind::pool_by_number(db, cls.event_class.id, number));
        if (dependent && TRY(Kind::has_decided_match(db, *dependent))) return false;
    }
    return true;
}

template <BracketKind Kind>
auto BracketEngine<Kind>::revert(Connection& db, Node& match) -> DbResult<Cancel> {
    const Node aka = TRY(Kind::find_node(db, match.lft_uuid.value_or("")));
    const Node ao = TRY(Kind::find_node(db, match.rgt_uuid.value_or("")));
    Cancel outcome{false, match, {}, {}};
    if (!Kind::holds(match) && !aka.status && !ao.status) return outcome;
    if (!TRY(cancelable(db, match)))
        return std::unexpected(DbError::refused(bracket_rules::MATCH_NOT_CANCELABLE));

    const Pool pool = TRY(Kind::find_pool(db, Kind::pool_id(match)));
    const Class cls = TRY(load_class_of_pool(db, pool));
    bracket_rules::MatchFacts facts = TRY(match_facts(db, cls, pool.pool, match));
    TRY(read_opponents(db, cls, pool, match, facts));
    const bool aka_won = winner_is_aka(match, aka, ao);
    const auto medals = TRY(medal_rows(facts, cls.event_class, aka_won ? aka : ao, aka_won ? ao : aka));

    TRY(Kind::status_returning(db, aka.id, std::nullopt));
    TRY(Kind::status_returning(db, ao.id, std::nullopt));
    TRY(Kind::clear_participant(db, match));
    for (const std::int32_t number : bracket_rules::dependent_pools(facts)) {
        auto deleted = TRY(Kind::delete_pool(db, cls.event_class.id, number));
        if (deleted) outcome.deleted.push_back(std::move(*deleted));
    }
    for (const auto& medal : medals) {
        auto found = TRY(optional_row(
            find_newest_medal(db, cls.event_class, medal.category, medal.awardee_id, medal.type_)));
        if (!found) continue;
        TRY(run(db, medal_awardees::write_delete_medal_awardees_by_id(found->id)));
        outcome.medals.push_back(std::move(*found));
    }
    match.status.reset();
    Kind::empty_participant(match);
    outcome.changed = true;
    outcome.bracket = match;
    return outcome;
}

// ---- who enters a follow-up pool ----

template <BracketKind Kind>
auto BracketEngine<Kind>::load_class(Connection& db, const EventClass& event_class) -> DbResult<Class> {
    return Class{event_class, bracket_rules::class_terms(event_class),
                 TRY(Kind::elimination_pools(db, event_class.id))};
}

template <BracketKind Kind>
auto BracketEngine<Kind>::load_class_of_pool(Connection& db, const Pool& pool) -> DbResult<Class> {
    return load_class(db, TRY(load_event_class(db, pool)));
}

template <BracketKind Kind>
auto BracketEngine<Kind>::new_pool(const Class& cls, std::int32_t number) -> Pool {
    Pool pool;
    pool.id = new_row_id();
    pool.event_class_id = cls.event_class.id;
    pool.pool = number;
    pool.finalized = false;
    pool.checksum = generate_checksum(thread_random());
    return pool;
}

template <BracketKind Kind>
auto BracketEngine<Kind>::winner_of(Connection& db, const std::optional<Pool>& pool) -> DbResult<Place> {
    if (!pool) return Place();
    auto root = TRY(Kind::root(db, *pool));
    if (!root) {
        runtime::logger("models::brackets")
            ->warn("pool {} ({}) has no root node; taken as undecided", pool->pool, pool->id);
        return Place();
    }
    if (!Kind::holds(*root)) return Place();
    return root;
}

template <BracketKind Kind>
std::int32_t BracketEngine<Kind>::pool_number_of(const Class& cls, const Node& node) {
    for (const Pool& p : cls.elimination)
        if (p.id == Kind::pool_id(node)) return p.pool;
    return bracket_rules::FOLLOW_UP_POOLS_FROM;
}

template <BracketKind Kind>
auto BracketEngine<Kind>::semifinal_entrants(Connection& db, const Class& cls, bool left)
    -> DbResult<Entrants> {
    const std::int32_t w = cls.elimination_count();
    if (w < 3) return Entrants();  // one or two pools meet in their own final
    const std::int32_t h = bracket_rules::first_half_size(w);
    std::vector<Node> winners = left ? TRY(Kind::winners_below(db, cls.event_class.id, h))
                                     : TRY(Kind::winners_from(db, cls.event_class.id, h));
    // Decided roots of follow-up pools are no elimination winners.
    std::erase_if(winners, [&](const Node& n) {
        return pool_number_of(cls, n) >= bracket_rules::FOLLOW_UP_POOLS_FROM;
    });
    if (winners.size() != static_cast<std::size_t>(left ? h : w - h)) return Entrants();
    return winners;
}

template <BracketKind Kind>
auto BracketEngine<Kind>::final_entrants(Connection& db, const Class& cls, std::int32_t a, std::int32_t b)
    -> DbResult<Entrants> {
    const auto first = TRY(winner_of(db, TRY(Kind::pool_by_number(db, cls.event_class.id, a))));
    const auto second = TRY(winner_of(db, TRY(Kind::pool_by_number(db, cls.event_class.id, b))));
    if (!first || !second) return Entrants();
    return std::vector<Node>{*second, *first};
}

template <BracketKind Kind>
auto BracketEngine<Kind>::bronze_place(Connection& db, const Class& cls, bool left, bool after_a_ladder_final)
    -> DbResult<Place> {
    const std::int64_t class_id = cls.event_class.id;
    const std::int32_t w = cls.elimination_count();
    const auto ladder = TRY(Kind::pool_by_number(
        db, class_id, left ? bracket_rules::REPECHAGE_LEFT : bracket_rules::REPECHAGE_RIGHT));
    Place place;
    switch (bracket_rules::bronze_seat(cls.terms, w, ladder.has_value(), after_a_ladder_final)) {
        case bracket_rules::BronzeSeat::LadderWinner:
            return winner_of(db, ladder);
        case bracket_rules::BronzeSeat::SemifinalLoser:
            place = TRY(Kind::semifinal_loser(db, left ? Side::Left : Side::Right, class_id,
                                              bracket_rules::finalist_pool_of(w, left)));
            break;
        case bracket_rules::BronzeSeat::RunnerUp: {
            const auto pool =
                TRY(Kind::pool_by_number(db, class_id, bracket_rules::finalist_pool_of(w, left)));
            if (pool) place = TRY(Kind::final_loser(db, *pool));
            break;
        }
        case bracket_rules::BronzeSeat::Nobody:
            break;
    }
    if (place && !Kind::holds(*place)) place.reset();
    return place;
}

template <BracketKind Kind>
auto BracketEngine<Kind>::bronze_final_entrants(Connection& db, const Class& cls, bool after_a_ladder_final)
    -> DbResult<Entrants> {
    const auto left = TRY(bronze_place(db, cls, true, after_a_ladder_final));
    const auto right = TRY(bronze_place(db, cls, false, after_a_ladder_final));
    if (!left || !right) return Entrants();
    return std::vector<Node>{*right, *left};
}

template <BracketKind Kind>
auto BracketEngine<Kind>::repechage_entrants(Connection& db, const Class& cls, const Pool& pool,
                                             const Node& finalist) -> DbResult<Entrants> {
    bracket_rules::MatchFacts facts = TRY(match_facts(db, cls, pool.pool, finalist));
    auto opponents = TRY(read_opponents(db, cls, pool, finalist, facts));
    if (!bracket_rules::draws_repechage(facts)) return Entrants();
    return opponents;
}

// ---- who gets which medal ----

template <BracketKind Kind>
bracket_rules::MatchFacts BracketEngine<Kind>::facts_of(const Class& cls, std::int32_t pool,
                                                        const Node& match, const Node* parent) {
    bracket_rules::MatchFacts facts;
    facts.terms = cls.terms;
    facts.pool = pool;
    facts.elimination_pools = cls.elimination_count();
    facts.pool_final = !match.parent_id;
    facts.semifinal = parent && !parent->parent_id;
    facts.left_half = parent && parent->lft_uuid == match.id;
    return facts;
}

template <BracketKind Kind>
auto BracketEngine<Kind>::match_facts(Connection& db, const Class& cls, std::int32_t pool, const Node& match)
    -> DbResult<bracket_rules::MatchFacts> {
    Place parent;
    if (match.parent_id) parent = TRY(optional_row(Kind::find_node(db, *match.parent_id)));
    return facts_of(cls, pool, match, parent ? &*parent : nullptr);
}

template <BracketKind Kind>
auto BracketEngine<Kind>::read_opponents(Connection& db, const Class& cls, const Pool& pool,
                                         const Node& match, bracket_rules::MatchFacts& facts)
    -> DbResult<std::vector<Node>> {
    if (!bracket_rules::reads_previous_opponents(facts)) return std::vector<Node>();
    auto opponents = TRY(Kind::previous_opponents(db, cls.event_class, pool, match));
    facts.previous_opponents = opponents.size();
    return opponents;
}

template <BracketKind Kind>
bool BracketEngine<Kind>::winner_is_aka(const Node& match, const Node& aka, const Node& ao) {
    if (aka.status) return bracket_rules::is_win(*aka.status);
    if (ao.status) return !bracket_rules::is_win(*ao.status);
    return Kind::same_participant(match, aka);
}

template <BracketKind Kind>
auto BracketEngine<Kind>::medal_rows(const bracket_rules::MatchFacts& facts, const EventClass& event_class,
                                     const Node& winner, const Node& loser)
    -> DbResult<std::vector<NewMedalAwardee>> {
    std::vector<NewMedalAwardee> rows;
    for (const auto& award : bracket_rules::medals_of_decision(facts)) {
        const Node& who = award.who == bracket_rules::Medalled::Winner ? winner : loser;
        if (!Kind::holds(who)) continue;
        rows.push_back(TRY(Kind::medal_for(who, event_class, award.type)));
    }
    return rows;
}

// ---- the status engine's follow-up pools ----

template <BracketKind Kind>
auto BracketEngine<Kind>::find_sibling(Connection& db, const Node& match, const Node& side)
    -> DbResult<Node> {
    if (match.lft_uuid == side.id) return Kind::find_node(db, match.rgt_uuid.value_or(""));
    if (match.rgt_uuid == side.id) return Kind::find_node(db, match.lft_uuid.value_or(""));
    return std::unexpected(DbError::not_found());
}

// Stores a new follow-up pool once its entrants are known, unless the class already has one of that
// number.
template <BracketKind Kind>
DbResult<void> BracketEngine<Kind>::create(Connection& db, const Class& cls, std::int32_t number,
                                           const Entrants& entrants, bool tree, std::vector<Pool>& created) {
    if (!entrants) return {};
    if (TRY(Kind::pool_by_number(db, cls.event_class.id, number))) {
        runtime::logger("models::brackets")
            ->warn("pool {} of class {} exists already; not drawn again", number, cls.event_class.id);
        return {};
    }
    const Pool pool = new_pool(cls, number);
    created.push_back(tree ? TRY(Kind::create_tree(db, pool, *entrants))
                           : TRY(Kind::create_ladder(db, pool, *entrants)));
    return {};
}

template <BracketKind Kind>
DbResult<void> BracketEngine<Kind>::draw_follow_up_pools(Connection& db, const Class& cls,
                                                         const bracket_rules::MatchFacts& f,
                                                         const std::vector<Node>& opponents,
                                                         std::vector<Pool>& created) {
    namespace rules = bracket_rules;
    constexpr bool tree = true, ladder = false;
    const std::int32_t p = f.pool;
    const std::int32_t w = f.elimination_pools;
    const bool elimination = p < rules::FOLLOW_UP_POOLS_FROM;
    if (elimination && w == 1) {
        if (!f.semifinal) return {};
        if (rules::draws_repechage(f))
            return create(db, cls, f.left_half ? rules::REPECHAGE_LEFT : rules::REPECHAGE_RIGHT, opponents,
                          ladder, created);
        if (f.terms.single)
            return create(db, cls, rules::BRONZE_FINAL, TRY(bronze_final_entrants(db, cls, false)), ladder,
                          created);
        return {};
    }
    if (!f.pool_final) return {};
    if (elimination && w >= 3) {
        const bool left = p < rules::first_half_size(w);
        TRY(create(db, cls, left ? rules::SEMIFINAL_LEFT : rules::SEMIFINAL_RIGHT,
                   TRY(semifinal_entrants(db, cls, left)), tree, created));
        // A semifinal pool of one entrant has its winner from the start: the final may be due.
        return create(db, cls, rules::FINAL,
                      TRY(final_entrants(db, cls, rules::SEMIFINAL_LEFT, rules::SEMIFINAL_RIGHT)), ladder,
                      created);
    }
    if (p < rules::REPECHAGE_LEFT) {  // one of two elimination pools, or a semifinal pool
        if (rules::draws_repechage(f)) {
            TRY(create(db, cls, rules::repechage_pool_of(p), opponents, ladder, created));
        } else if (f.terms.single) {
            TRY(create(db, cls, rules::BRONZE_FINAL, TRY(bronze_final_entrants(db, cls, false)), ladder,
                       created));
        }
        const std::int32_t a = elimination ? 0 : rules::SEMIFINAL_LEFT;
        const std::int32_t b = elimination ? 1 : rules::SEMIFINAL_RIGHT;
        return create(db, cls, rules::FINAL, TRY(final_entrants(db, cls, a, b)), ladder, created);
    }
    if (rules::is_repechage(p) && f.terms.single)
        return create(db, cls, rules::BRONZE_FINAL, TRY(bronze_final_entrants(db, cls, true)), ladder,
                      created);
    return {};
}

}  // namespace quorvanel::models
