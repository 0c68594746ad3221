#pragma once
// The status engine and its undo, written once for the three bracket trees. A Kind (kumite, kata,
// team kumite) says how its nodes and pools are read and written and who holds a node; the engine
// applies the rules of models/bracket_rules.hpp on top. The engine opens no transaction: the calling
// command runs it inside its savepoint, so a decision or a cancel is stored whole or not at all.
//
// A Kind provides:
//   Node, Pool                                the records of its node and pool tables
//   find_node(db, id), find_pool(db, id)      not found when missing
//   pool_id(node)                             the node's pool id
//   pool_by_number(db, class_id, n)           optional pool
//   elimination_pools(db, class_id)           the pools numbered below 100
//   root(db, pool)                            optional root node
//   final_loser(db, pool)                     optional: the final's loser
//   semifinal_loser(db, side, class_id, n)    optional: the loser below the root's left/right child
//   winners_below(db, class_id, h), winners_from(db, class_id, h)   decided roots by pool number
//   previous_opponents(db, event_class, pool, match)  whom the match node's holder had beaten
//   store_status(db, id, status), status_returning(db, id, status), sibling_status(db, side, status)
//   advance(db, winner)                       the winner into its parent, returning the parent
//   clear_participant(db, node)               the node holds nobody again
//   create_tree(db, pool, entrants), create_ladder(db, pool, entrants)
//   delete_pool(db, class_id, n)              optional: the deleted pool
//   has_decided_match(db, pool)               whether any node of the pool has a status
//   holds(node), same_participant(a, b), empty_participant(node)
//   medal_for(node, event_class, type)        the new medal row of the node's holder
//   medal_category(event_class)               the category the class's medals carry

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "models/bracket_rules.hpp"
#include "models/class_services.hpp"
#include "models/clauses.hpp"
#include "models/db_error.hpp"
#include "models/expected.hpp"
#include "models/helpers.hpp"
#include "models/medal_awardees.hpp"
#include "models/records.hpp"
#include "models/runnable.hpp"
#include "models/sqlite.hpp"
#include "models/tree_statements.hpp"

namespace quorvanel::models {

template <class Node, class Pool>
struct StatusOutcome {
    Node bracket;                      // the match node holding its winner
    std::vector<Pool> created;         // the follow-up pools drawn, in order
    std::vector<MedalAwardee> medals;  // the medal rows written, in order
};

template <class Node, class Pool>
struct CancelOutcome {
    bool changed = false;              // false: the match had not been decided, nothing was written
    Node bracket;                      // the match node, holding nobody again
    std::vector<Pool> deleted;         // the follow-up pools removed, in order
    std::vector<MedalAwardee> medals;  // the medal rows removed, in order
};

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

template <class Kind>
class BracketEngine {
  public:
    using Node = typename Kind::Node;
    using Pool = typename Kind::Pool;
    using Status = StatusOutcome<Node, Pool>;
    using Cancel = CancelOutcome<Node, Pool>;

    // Decides the match above `side`: the side takes `status`, its sibling the opposite result, the
    // winner moves up, and the class's rules give medals and draw follow-up pools.
    static std::expected<Status, DbError> apply(Connection& db, Node& side, const std::string& status) {
        const Node match = TRY(Kind::find_node(db, side.parent_id.value_or("")));
        const Node sibling_before = TRY(find_sibling(db, match, side));
        if (side.status || sibling_before.status || Kind::holds(match))
            return std::unexpected(DbError::refused(bracket_rules::MATCH_ALREADY_DECIDED));
        if (!Kind::holds(side) || !Kind::holds(sibling_before))
            return std::unexpected(DbError::refused(bracket_rules::SIDES_NOT_FILLED));

        TRY(Kind::store_status(db, side.id, status));
        side.status = status;
        Context ctx = TRY(load_context(db, side));
        const Node sibling = TRY(Kind::sibling_status(db, side, sibling_status_after(status)));
        const bool side_won = bracket_rules::is_win(status);
        const Node& winner = side_won ? side : sibling;
        const Node& loser = side_won ? sibling : side;

        Status outcome{TRY(Kind::advance(db, winner)), {}, {}};
        bracket_rules::MatchFacts facts = TRY(match_facts(db, ctx, outcome.bracket));
        std::vector<Node> opponents;
        if (bracket_rules::reads_previous_opponents(facts)) {
            opponents = TRY(Kind::previous_opponents(db, ctx.event_class, ctx.pool, outcome.bracket));
            facts.previous_opponents = opponents.size();
        }
        for (const auto& award : bracket_rules::medals_of_decision(facts)) {
            const Node& who = award.who == bracket_rules::Medalled::Winner ? winner : loser;
            if (!Kind::holds(who)) continue;  // an empty side wins nothing
            const auto medal = TRY(Kind::medal_for(who, ctx.event_class, award.type));
            outcome.medals.push_back(TRY(insert_medal_awardee(db, medal)));
        }
        if (facts.terms.rule == bracket_rules::ClassRule::Regular)
            TRY(draw_follow_up_pools(db, ctx, facts, opponents, outcome.created));
        return outcome;
    }

    // Whether the decision of `match` may still be undone: the match above it is undecided and no
    // follow-up pool drawn from its result has a decided match.
    static std::expected<bool, DbError> cancelable(Connection& db, const Node& match) {
        if (match.parent_id) {
            const auto parent = TRY(optional_row(Kind::find_node(db, *match.parent_id)));
            if (parent && Kind::holds(*parent)) return false;
        }
        const Pool pool = TRY(Kind::find_pool(db, Kind::pool_id(match)));
        Context ctx = TRY(load_context_of_pool(db, pool));
        const auto facts = TRY(match_facts(db, ctx, match));
        for (const std::int32_t number : bracket_rules::dependent_pools(facts)) {
            const auto dependent = TRY(Kind::pool_by_number(db, ctx.event_class.id, number));
            if (dependent && TRY(Kind::has_decided_match(db, *dependent))) return false;
        }
        return true;
    }

    // Undoes the decision of `match`: both sides lose their status, the match node its holder, and
    // the follow-up pools and medals the decision gave are removed. A match never decided is left
    // as it is.
    static std::expected<Cancel, DbError> revert(Connection& db, Node& match) {
        const Node aka = TRY(Kind::find_node(db, match.lft_uuid.value_or("")));
        const Node ao = TRY(Kind::find_node(db, match.rgt_uuid.value_or("")));
        Cancel outcome{false, match, {}, {}};
        if (!Kind::holds(match) && !aka.status && !ao.status) return outcome;
        if (!TRY(cancelable(db, match)))
            return std::unexpected(DbError::refused(bracket_rules::MATCH_NOT_CANCELABLE));

        const Pool pool = TRY(Kind::find_pool(db, Kind::pool_id(match)));
        Context ctx = TRY(load_context_of_pool(db, pool));
        bracket_rules::MatchFacts facts = TRY(match_facts(db, ctx, match));
        if (bracket_rules::reads_previous_opponents(facts))
            facts.previous_opponents =
                TRY(Kind::previous_opponents(db, ctx.event_class, ctx.pool, match)).size();
        const bool aka_won = winner_is_aka(match, aka, ao);
        const Node& winner = aka_won ? aka : ao;
        const Node& loser = aka_won ? ao : aka;

        TRY(Kind::status_returning(db, aka.id, std::nullopt));
        TRY(Kind::status_returning(db, ao.id, std::nullopt));
        TRY(Kind::clear_participant(db, match));
        for (const std::int32_t number : bracket_rules::dependent_pools(facts)) {
            auto deleted = TRY(Kind::delete_pool(db, ctx.event_class.id, number));
            if (deleted) outcome.deleted.push_back(std::move(*deleted));
        }
        const std::string category = Kind::medal_category(ctx.event_class);
        for (const auto& award : bracket_rules::medals_of_decision(facts)) {
            const Node& who = award.who == bracket_rules::Medalled::Winner ? winner : loser;
            if (!Kind::holds(who)) continue;
            const auto medal = TRY(Kind::medal_for(who, ctx.event_class, award.type));
            auto found = TRY(
                optional_row(find_newest_medal(db, ctx.event_class, category, medal.awardee_id, award.type)));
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

  private:
    struct Context {
        Pool pool;
        EventClass event_class;
        bracket_rules::ClassTerms terms;
        std::vector<Pool> elimination;  // the class's pools numbered below 100
    };

    static std::expected<Node, DbError> find_sibling(Connection& db, const Node& match, const Node& side) {
        if (match.lft_uuid == side.id) return Kind::find_node(db, match.rgt_uuid.value_or(""));
        if (match.rgt_uuid == side.id) return Kind::find_node(db, match.lft_uuid.value_or(""));
        return std::unexpected(DbError::not_found());
    }

    static std::expected<Context, DbError> load_context_of_pool(Connection& db, const Pool& pool) {
        Context ctx{pool, TRY(load_event_class(db, pool)), {}, {}};
        ctx.terms = bracket_rules::class_terms(ctx.event_class);
        ctx.elimination = TRY(Kind::elimination_pools(db, ctx.event_class.id));
        return ctx;
    }
    static std::expected<Context, DbError> load_context(Connection& db, const Node& node) {
        return load_context_of_pool(db, TRY(Kind::find_pool(db, Kind::pool_id(node))));
    }

    static std::int32_t elimination_count(const Context& ctx) {
        return static_cast<std::int32_t>(ctx.elimination.size());
    }

    static std::expected<bracket_rules::MatchFacts, DbError> match_facts(Connection& db, const Context& ctx,
                                                                         const Node& match) {
        bracket_rules::MatchFacts facts;
        facts.terms = ctx.terms;
        facts.pool = ctx.pool.pool;
        facts.elimination_pools = elimination_count(ctx);
        facts.pool_final = !match.parent_id;
        if (match.parent_id) {
            const auto parent = TRY(optional_row(Kind::find_node(db, *match.parent_id)));
            facts.semifinal = parent && !parent->parent_id;
            facts.left_half = parent && parent->lft_uuid == match.id;
        }
        return facts;
    }

    // The aka side won when its status says so; a side without a status (a node decided elsewhere)
    // is told apart by whom the match node holds.
    static bool winner_is_aka(const Node& match, const Node& aka, const Node& ao) {
        if (aka.status) return bracket_rules::is_win(*aka.status);
        if (ao.status) return !bracket_rules::is_win(*ao.status);
        return Kind::same_participant(match, aka);
    }

    // ---- follow-up pools ----

    static std::expected<std::optional<Node>, DbError> winner_of(Connection& db,
                                                                 const std::optional<Pool>& pool) {
        if (!pool) return std::optional<Node>();
        auto root = TRY(Kind::root(db, *pool));
        if (root && Kind::holds(*root)) return root;
        return std::optional<Node>();  // undecided, or a pool drawn without nodes
    }
    static std::expected<std::optional<Node>, DbError> runner_up_of(Connection& db,
                                                                    const std::optional<Pool>& pool) {
        if (!pool) return std::optional<Node>();
        auto loser = TRY(Kind::final_loser(db, *pool));
        if (loser && Kind::holds(*loser)) return loser;
        return std::optional<Node>();
    }

    // Stores a new follow-up pool unless the class already has one of that number.
    static std::expected<void, DbError> create(Connection& db, const Context& ctx, std::int32_t number,
                                               const std::vector<Node>& entrants, bool tree,
                                               std::vector<Pool>& created) {
        if (TRY(Kind::pool_by_number(db, ctx.event_class.id, number))) {
            spdlog::warn("pool {} of class {} exists already; not drawn again", number, ctx.event_class.id);
            return {};
        }
        Pool pool;
        pool.id = new_row_id();
        pool.event_class_id = ctx.event_class.id;
        pool.pool = number;
        pool.finalized = false;
        pool.checksum = generate_checksum(thread_random());
        created.push_back(tree ? TRY(Kind::create_tree(db, pool, entrants))
                               : TRY(Kind::create_ladder(db, pool, entrants)));
        return {};
    }

    // Who takes a half's place in the bronze final: the repechage ladder's winner, or, where the half
    // drew no ladder, its runner-up (the semifinal loser of the one elimination pool, else the loser
    // of the half pool's final).
    static std::expected<std::optional<Node>, DbError> bronze_finalist(Connection& db, const Context& ctx,
                                                                       bool left) {
        const std::int32_t ladder = left ? bracket_rules::REPECHAGE_LEFT : bracket_rules::REPECHAGE_RIGHT;
        const auto repechage = TRY(Kind::pool_by_number(db, ctx.event_class.id, ladder));
        if (repechage) return winner_of(db, repechage);
        const std::int32_t w = elimination_count(ctx);
        if (w == 1) {
            auto loser = TRY(Kind::semifinal_loser(db, left ? Side::Left : Side::Right, ctx.event_class.id,
                                                   ctx.elimination.front().pool));
            if (loser && Kind::holds(*loser)) return loser;
            return std::optional<Node>();
        }
        const std::int32_t half_pool =
            w == 2 ? (left ? 0 : 1) : (left ? bracket_rules::SEMIFINAL_LEFT : bracket_rules::SEMIFINAL_RIGHT);
        return runner_up_of(db, TRY(Kind::pool_by_number(db, ctx.event_class.id, half_pool)));
    }

    static std::expected<void, DbError> bronze_final_step(Connection& db, const Context& ctx,
                                                          std::vector<Pool>& created) {
        const auto left = TRY(bronze_finalist(db, ctx, true));
        const auto right = TRY(bronze_finalist(db, ctx, false));
        if (left && right) TRY(create(db, ctx, bracket_rules::BRONZE_FINAL, {*right, *left}, false, created));
        return {};
    }

    // The final pool once both pools of the pair have a winner; the first pool's winner is aka.
    static std::expected<void, DbError> final_step(Connection& db, const Context& ctx, std::int32_t a,
                                                   std::int32_t b, std::vector<Pool>& created) {
        const auto first = TRY(winner_of(db, TRY(Kind::pool_by_number(db, ctx.event_class.id, a))));
        const auto second = TRY(winner_of(db, TRY(Kind::pool_by_number(db, ctx.event_class.id, b))));
        if (first && second) TRY(create(db, ctx, bracket_rules::FINAL, {*second, *first}, false, created));
        return {};
    }

    // The semifinal pool of the decided pool's half, once every pool of that half has a winner.
    static std::expected<void, DbError> semifinal_step(Connection& db, const Context& ctx,
                                                       std::vector<Pool>& created) {
        const std::int32_t w = elimination_count(ctx);
        const std::int32_t h = bracket_rules::first_half_size(w);
        const bool first_half = ctx.pool.pool < h;
        std::vector<Node> winners = first_half ? TRY(Kind::winners_below(db, ctx.event_class.id, h))
                                               : TRY(Kind::winners_from(db, ctx.event_class.id, h));
        // Decided roots of follow-up pools are no elimination winners.
        std::erase_if(winners, [&](const Node& n) {
            return pool_number_of(ctx, n) >= bracket_rules::FOLLOW_UP_POOLS_FROM;
        });
        const std::size_t expected = static_cast<std::size_t>(first_half ? h : w - h);
        if (winners.size() != expected) return {};
        return create(db, ctx, first_half ? bracket_rules::SEMIFINAL_LEFT : bracket_rules::SEMIFINAL_RIGHT,
                      winners, true, created);
    }

    static std::int32_t pool_number_of(const Context& ctx, const Node& node) {
        for (const Pool& p : ctx.elimination)
            if (p.id == Kind::pool_id(node)) return p.pool;
        return bracket_rules::FOLLOW_UP_POOLS_FROM;
    }

    static std::expected<void, DbError> draw_follow_up_pools(Connection& db, const Context& ctx,
                                                             const bracket_rules::MatchFacts& f,
                                                             const std::vector<Node>& opponents,
                                                             std::vector<Pool>& created) {
        const std::int32_t p = f.pool;
        const std::int32_t w = f.elimination_pools;
        if (p < bracket_rules::FOLLOW_UP_POOLS_FROM && w == 1) {
            if (!f.semifinal) return {};
            if (bracket_rules::draws_repechage(f))
                return create(db, ctx,
                              f.left_half ? bracket_rules::REPECHAGE_LEFT : bracket_rules::REPECHAGE_RIGHT,
                              opponents, false, created);
            if (f.terms.single) return bronze_final_step(db, ctx, created);
            return {};
        }
        if (!f.pool_final) return {};
        if (p < bracket_rules::FOLLOW_UP_POOLS_FROM && w >= 3) {
            TRY(semifinal_step(db, ctx, created));
            // A semifinal pool of one entrant has its winner from the start: the final may be due.
            return final_step(db, ctx, bracket_rules::SEMIFINAL_LEFT, bracket_rules::SEMIFINAL_RIGHT,
                              created);
        }
        const bool half_pool = p < bracket_rules::REPECHAGE_LEFT;  // one of two elimination pools, or 100/101
        if (half_pool) {
            if (bracket_rules::draws_repechage(f)) {
                TRY(create(db, ctx, bracket_rules::repechage_pool_of(p), opponents, false, created));
            } else if (f.terms.single) {
                TRY(bronze_final_step(db, ctx, created));
            }
            const bool elimination = p < bracket_rules::FOLLOW_UP_POOLS_FROM;
            return final_step(db, ctx, elimination ? 0 : bracket_rules::SEMIFINAL_LEFT,
                              elimination ? 1 : bracket_rules::SEMIFINAL_RIGHT, created);
        }
        if ((p == bracket_rules::REPECHAGE_LEFT || p == bracket_rules::REPECHAGE_RIGHT) && f.terms.single)
            return bronze_final_step(db, ctx, created);
        return {};
    }
};

}  // namespace quorvanel::models
