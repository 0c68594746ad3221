#pragma once
// The kumite and kata trees as the medal recomputation and the sub-pool redraws read them: the node
// and pool operations every tree shares (models/tree_kind.hpp), plus who holds a node, a pool's
// standings, the previous opponents of a match's holder, the two pool builders, and how a medal row
// is filled from a standing or from a pool's root. Team kumite has no adapter here: its classes keep
// their nodes in another table and have no rule of their own in either operation.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "models/bracket_rules.hpp"
#include "models/class_services.hpp"
#include "models/kata_engine.hpp"
#include "models/kata_standings.hpp"
#include "models/kumite_lookups.hpp"
#include "models/pool_builders.hpp"
#include "models/tournament_queries.hpp"
#include "models/tree_kind.hpp"

namespace quorvanel::models::medal_kinds {

struct KumiteMedalKind : TreeKind<KUMITE_TREE, tables::kumite_brackets, tables::kumite_tournaments> {
    using Standing = KumiteMedalStanding;

    static const std::string& pool_id(const Node& node) { return node.kumite_tournament_id; }
    static std::optional<std::int64_t> participant(const Node& node) { return node.athlete_id; }
    static bool holds(const Node& node) { return node.athlete_id.has_value(); }
    static std::optional<std::int32_t> participant(const Standing& row) { return row.athlete_id; }
    static std::string medal_category(const EventClass&) { return "single"; }

    static std::expected<std::vector<Standing>, DbError> standings(Connection& db, const Pool& pool) {
        return kumite_brackets::kumite_medal_standings(db, pool.id);
    }
    static std::expected<std::vector<Pool>, DbError> stage_pools(Connection& db, std::int64_t event_class_id,
                                                                 std::string_view stage) {
        return load_kumite_tournaments(db, kumite_tournaments_of_stage_query(event_class_id, stage));
    }
    static std::expected<std::vector<Pool>, DbError> pools_of_class(Connection& db,
                                                                    std::int64_t event_class_id) {
        return kumite_tournaments::list_kumite_tournaments(db, event_class_id);
    }
    static std::expected<std::vector<Node>, DbError> previous_opponents(Connection& db,
                                                                        const EventClass& event_class,
                                                                        const Pool& pool, const Node& match) {
        return kumite_brackets::find_previous_kumite_opponents(db, event_class.id, pool, match);
    }
    static std::expected<Pool, DbError> create_tree(Connection& db, const Pool& pool,
                                                    const std::vector<Node>& entrants) {
        return create_kumite_pool_tree(db, pool, entrants);
    }
    static std::expected<Pool, DbError> create_ladder(Connection& db, const Pool& pool,
                                                      const std::vector<Node>& entrants) {
        return create_kumite_pool_ladder(db, pool, entrants);
    }
};

struct KataMedalKind : TreeKind<KATA_TREE, tables::kata_brackets, tables::kata_tournaments> {
    using Standing = KataMedalStanding;

    static const std::string& pool_id(const Node& node) { return node.kata_tournament_id; }
    // A root holding an athlete counts as the athlete's, else as its contingent team's.
    static std::optional<std::int64_t> participant(const Node& node) {
        if (node.athlete_id) return node.athlete_id;
        if (node.contingent_team_id) return *node.contingent_team_id;
        return std::nullopt;
    }
    static bool holds(const Node& node) { return participant(node).has_value(); }
    static std::optional<std::int32_t> participant(const Standing& row) { return row.participant_id; }
    // The engines write the same category, so an undo after a recheck finds the row.
    static std::string medal_category(const EventClass& event_class) {
        return kata_brackets::kata_medal_category(event_class);
    }

    static std::expected<std::vector<Standing>, DbError> standings(Connection& db, const Pool& pool) {
        return kata_brackets::kata_medal_standings(db, pool.id);
    }
    static std::expected<std::vector<Pool>, DbError> stage_pools(Connection& db, std::int64_t event_class_id,
                                                                 std::string_view stage) {
        return load_kata_tournaments(db, kata_tournaments_of_stage_query(event_class_id, stage));
    }
    static std::expected<std::vector<Pool>, DbError> pools_of_class(Connection& db,
                                                                    std::int64_t event_class_id) {
        return load_kata_tournaments(db, kata_tournaments_of_event_class_query(event_class_id));
    }
    static std::expected<std::vector<Node>, DbError> previous_opponents(Connection& db,
                                                                        const EventClass& event_class,
                                                                        const Pool& pool, const Node& match) {
        return kata_brackets::find_previous_kata_opponents(db, event_class.id, pool, match);
    }
    static std::expected<Pool, DbError> create_tree(Connection& db, const Pool& pool,
                                                    const std::vector<Node>& entrants) {
        return create_kata_pool_tree(db, pool, entrants);
    }
    static std::expected<Pool, DbError> create_ladder(Connection& db, const Pool& pool,
                                                      const std::vector<Node>& entrants) {
        return create_kata_pool_ladder(db, pool, entrants);
    }
};

// The medal row of a standing's participant, or of the holder of a node (a pool's root).
template <class Kind, class From>
[[nodiscard]] std::expected<NewMedalAwardee, DbError> medal_for(const From& from,
                                                                const EventClass& event_class,
                                                                std::int32_t type) {
    const std::int32_t awardee = TRY(checked_awardee_id(Kind::participant(from).value_or(0)));
    return medal_row(from, awardee, event_class, Kind::medal_category(event_class), type);
}

}  // namespace quorvanel::models::medal_kinds

namespace quorvanel::models::medal_kinds {

// The pool whose final ends a half of a class with several elimination pools: pools 0 and 1 with
// two, the semifinal pools otherwise.
[[nodiscard]] inline std::int32_t half_pool_of(std::int32_t elimination_pools, bool left) {
    if (elimination_pools == 2) return left ? 0 : 1;
    return left ? bracket_rules::SEMIFINAL_LEFT : bracket_rules::SEMIFINAL_RIGHT;
}

// The entrants of a half's repechage ladder: whom the finalist holding `finalist_node` had beaten,
// when the engines' rule draws a ladder for that half; none when it does not (then the half's
// runner-up keeps its place). `semifinal` says the node is the semifinal of the one elimination pool,
// otherwise it is the root of the half's pool.
template <class Kind>
[[nodiscard]] std::expected<std::optional<std::vector<typename Kind::Node>>, DbError> ladder_entrants(
    Connection& db, const EventClass& event_class, std::int32_t elimination_pools,
    const typename Kind::Pool& pool, const typename Kind::Node& finalist_node, bool semifinal, bool left) {
    bracket_rules::MatchFacts facts;
    facts.terms = bracket_rules::class_terms(event_class);
    facts.pool = pool.pool;
    facts.elimination_pools = elimination_pools;
    facts.pool_final = !semifinal;
    facts.semifinal = semifinal;
    facts.left_half = left;
    if (!bracket_rules::reads_previous_opponents(facts)) return std::nullopt;
    auto opponents = TRY(Kind::previous_opponents(db, event_class, pool, finalist_node));
    facts.previous_opponents = opponents.size();
    if (!bracket_rules::draws_repechage(facts)) return std::nullopt;
    return opponents;
}

// The holder of a pool's root; none while undecided. A pool drawn without nodes counts as undecided.
template <class Kind>
[[nodiscard]] std::expected<std::optional<typename Kind::Node>, DbError> pool_winner(
    Connection& db, const typename Kind::Pool& pool) {
    auto root = TRY(Kind::root(db, pool));
    if (!root) {
        spdlog::warn("pool {} ({}) has no root node; taken as undecided", pool.pool, pool.id);
        return std::nullopt;
    }
    if (!Kind::holds(*root)) return std::nullopt;
    return root;
}

}  // namespace quorvanel::models::medal_kinds
