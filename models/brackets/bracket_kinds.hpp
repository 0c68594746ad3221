#pragma once
// The three bracket trees as the bracket engine reads them, one adapter each: kumite (an athlete
// holds a node, medals "single"), kata (an athlete or a contingent team holds a node; `Tree` names the
// column its standings joins read, the athlete or, for team kata, the team) and team kumite (a
// contingent team holds a node and moves up with its review allowance, medals "group"). The status
// engines, the medal recheck and the sub-pool redraws all run the engine over these adapters. The
// engine's functions are compiled once per tree, in the tree's engine module.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "models/brackets/bracket_engine.hpp"
#include "models/brackets/pool_builders.hpp"
#include "models/brackets/tree_kind.hpp"
#include "models/db/expected.hpp"

namespace quorvanel::models {

struct KumiteKind : KumitePoolKind<KUMITE_TREE, tables::kumite_brackets, create_kumite_pool_tree,
                                   create_kumite_pool_ladder> {
    static bool holds(const Node& node) { return node.athlete_id.has_value(); }
    static bool same_participant(const Node& a, const Node& b) { return a.athlete_id == b.athlete_id; }
    static void empty_participant(Node& node);
    [[nodiscard]] static std::expected<std::vector<Node>, DbError> previous_opponents(
        Connection& db, const EventClass& event_class, const Pool& pool, const Node& match);
    [[nodiscard]] static std::expected<Node, DbError> advance(Connection& db, const Node& winner);
    [[nodiscard]] static std::expected<void, DbError> clear_participant(Connection& db, const Node& node);
    static std::string medal_category(const EventClass&) { return "single"; }
    [[nodiscard]] static std::expected<NewMedalAwardee, DbError> medal_for(const Node& node,
                                                                           const EventClass& event_class,
                                                                           std::int32_t type);
};

template <const NodeTree& Tree>
struct KataKind : TreeKind<Tree, tables::kata_brackets, tables::kata_tournaments, create_kata_pool_tree,
                          create_kata_pool_ladder> {
    using Node = KataBracket;
    using Pool = KataTournament;

    static const std::string& pool_id(const Node& node) { return node.kata_tournament_id; }
    static bool holds(const Node& node) { return node.athlete_id || node.contingent_team_id; }
    static bool same_participant(const Node& a, const Node& b) {
        return a.athlete_id == b.athlete_id && a.contingent_team_id == b.contingent_team_id;
    }
    static void empty_participant(Node& node);
    [[nodiscard]] static std::expected<std::vector<Pool>, DbError> elimination_pools(
        Connection& db, std::int64_t event_class_id);
    [[nodiscard]] static std::expected<std::vector<Node>, DbError> previous_opponents(
        Connection& db, const EventClass& event_class, const Pool& pool, const Node& match);
    [[nodiscard]] static std::expected<Node, DbError> advance(Connection& db, const Node& winner);
    [[nodiscard]] static std::expected<void, DbError> clear_participant(Connection& db, const Node& node);
    static std::string medal_category(const EventClass& event_class);
    // To the athlete (its id checked to fit 32 bits), or else the team.
    [[nodiscard]] static std::expected<NewMedalAwardee, DbError> medal_for(const Node& node,
                                                                           const EventClass& event_class,
                                                                           std::int32_t type);
};
using KataAthleteKind = KataKind<KATA_TREE>;
using KataTeamKind = KataKind<KATA_TEAM_TREE>;

struct KumiteGroupKind : KumitePoolKind<KUMITE_GROUP_TREE, tables::kumite_group_brackets,
                                        create_group_pool_tree, create_group_pool_ladder> {
    static bool holds(const Node& node) { return node.team_id.has_value(); }
    static bool same_participant(const Node& a, const Node& b) { return a.team_id == b.team_id; }
    static void empty_participant(Node& node) {
        node.team_id.reset();
        node.vr_status = true;
    }
    [[nodiscard]] static std::expected<std::vector<Node>, DbError> previous_opponents(
        Connection& db, const EventClass& event_class, const Pool& pool, const Node& match);
    // The winning team and its review allowance into the match node.
    [[nodiscard]] static std::expected<Node, DbError> advance(Connection& db, const Node& winner);
    [[nodiscard]] static std::expected<void, DbError> clear_participant(Connection& db, const Node& node);
    static std::string medal_category(const EventClass&) { return "group"; }
    [[nodiscard]] static std::expected<NewMedalAwardee, DbError> medal_for(const Node& node,
                                                                           const EventClass& event_class,
                                                                           std::int32_t type);
};

static_assert(BracketKind<KumiteKind> && BracketKind<KataAthleteKind> && BracketKind<KataTeamKind> &&
              BracketKind<KumiteGroupKind>);

// Runs `run` (given an adapter, returning a DbResult<R>) over the tree the class's pools are drawn
// on: a "kumite" class whose pools hold team nodes on the team-kumite tree, any other "kumite"
// class on the kumite tree; every other class on the kata tree, read by team when its pools hold
// team nodes. The first elimination pool's root tells; a class without one counts as individual.
template <class R, class Run>
[[nodiscard]] std::expected<R, DbError> on_class_tree(Connection& db, const EventClass& event_class,
                                                      Run&& run) {
    if (event_class.type_ == "kumite") {
        const auto pools = TRY(KumiteGroupKind::elimination_pools(db, event_class.id));
        if (!pools.empty() && TRY(KumiteGroupKind::root(db, pools.front()))) return run(KumiteGroupKind{});
        return run(KumiteKind{});
    }
    const auto pools = TRY(KataAthleteKind::elimination_pools(db, event_class.id));
    if (!pools.empty()) {
        const auto root = TRY(KataAthleteKind::root(db, pools.front()));
        if (root && root->type_ == "team") return run(KataTeamKind{});
    }
    return run(KataAthleteKind{});
}

extern template struct KataKind<KATA_TREE>;
extern template struct KataKind<KATA_TEAM_TREE>;
extern template class BracketEngine<KumiteKind>;
extern template class BracketEngine<KataAthleteKind>;
extern template class BracketEngine<KataTeamKind>;
extern template class BracketEngine<KumiteGroupKind>;

}  // namespace quorvanel::models
