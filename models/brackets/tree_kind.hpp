/*
 * Answers the engine's questions about nodes and pools, most of them with a single statement on
 * the connection it is given. The record types and the statement builders follow from the table
 * parameters, so one set of static functions serves different trees and holds no state. Where
 * finding nothing is an ordinary result, the answer passes through optional_row and comes back as
 * an empty optional, which keeps it apart from a database failure. KumitePoolKind fixes the pool
 * table to kumite_tournaments and adds the steps that depend on that table.
 */
#pragma once
// What the three bracket trees read and write alike, over their node and pool tables, for the bracket
// engine (models/brackets/bracket_engine.hpp). A tree's adapter (models/brackets/bracket_kinds.hpp) derives from it and
// adds who holds a node, how a winner moves up, how a new pool is built and how a medal is filled.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/brackets/bracket_engine.hpp"
#include "models/sql/clauses.hpp"
#include "models/sql/pool_statements.hpp"
#include "models/sql/runnable.hpp"
#include "models/sql/tournament_queries.hpp"
#include "models/sql/tree_statements.hpp"

namespace quorvanel::models {

// `BuildTree` and `BuildLadder` store a new pool with its entrants as a balanced tree or a ladder.
template <const NodeTree& Tree, const auto& NodeTable, const auto& PoolTable, auto BuildTree, auto BuildLadder>
struct TreeKind {
    using Node = record_of<NodeTable>;
    using Pool = record_of<PoolTable>;
    using Nodes = detail::TreeStatements<Tree, NodeTable>;
    using Pools = detail::PoolStatements<PoolTable>;

    // The result has no room for "none", so a caller must expect a missing node as an error; the
    // same holds for find_pool.
    [[nodiscard]] static std::expected<Node, DbError> find_node(Connection& db, std::string_view id) {
        return run(db, Nodes::by_id(id));
    }
    [[nodiscard]] static std::expected<Pool, DbError> find_pool(Connection& db, std::string_view id) {
        return run(db, Pools::by_id(id));
    }
    [[nodiscard]] static std::expected<std::vector<Pool>, DbError> pools_of_class(
        Connection& db, std::int64_t event_class_id) {
        return run(db, Pools::by_event_class(event_class_id));
    }
    [[nodiscard]] static std::expected<std::vector<Node>, DbError> nodes_of_pool(Connection& db,
                                                                                 const Pool& pool) {
        return run(db, Nodes::by_tournament(pool.id));
    }
    // The number is looked up together with the class, so the same number in another class is not
    // found. An empty optional means the class has no such pool.
    [[nodiscard]] static std::expected<std::optional<Pool>, DbError> pool_by_number(
        Connection& db, std::int64_t event_class_id, std::int32_t number) {
        return optional_row(run(db, Pools::by_class_and_pool(event_class_id, number)));
    }
    [[nodiscard]] static std::expected<std::optional<Node>, DbError> root(Connection& db, const Pool& pool) {
        return optional_row(run(db, Nodes::root(pool.id)));
    }
    [[nodiscard]] static std::expected<std::optional<Node>, DbError> final_loser(Connection& db,
                                                                                 const Pool& pool) {
        return optional_row(run(db, Nodes::final_loser_of(pool.id)));
    }
    // Unlike root and final_loser, this goes by class and pool number, so the caller needs no pool
    // record; `side` tells which of the two semifinals is meant.
    [[nodiscard]] static std::expected<std::optional<Node>, DbError> semifinal_loser(
        Connection& db, Side side, std::int64_t event_class_id, std::int32_t pool) {
        return optional_row(run(db, Nodes::semifinal_loser(side, event_class_id, pool)));
    }
    // Takes the same arguments as winners_from, so mixing up the two would compile and pick the
    // pools on the wrong side of `bound`.
    [[nodiscard]] static std::expected<std::vector<Node>, DbError> winners_below(Connection& db,
                                                                                 std::int64_t event_class_id,
                                                                                 std::int32_t bound) {
        return run(db, Nodes::pool_winners_below_of(event_class_id, bound));
    }
    [[nodiscard]] static std::expected<std::vector<Node>, DbError> winners_from(Connection& db,
                                                                                std::int64_t event_class_id,
                                                                                std::int32_t bound) {
        return run(db, Nodes::pool_winners_from_of(event_class_id, bound));
    }
    // An empty `status` stores NULL, which makes the node count as undecided again in
    // has_decided_match.
    [[nodiscard]] static std::expected<void, DbError> store_status(Connection& db, std::string_view id,
                                                                   const std::optional<std::string>& status) {
        TRY(run(db, Nodes::status(status, id)));
        return {};
    }
    // The same change as store_status, for callers that go on working with the node as it now
    // stands in the table.
    [[nodiscard]] static std::expected<Node, DbError> status_returning(
        Connection& db, std::string_view id, const std::optional<std::string>& status) {
        return run(db, Nodes::status_returning(status, id));
    }
    // Writes to the other node under the same parent and returns that one, not `side`. The status
    // is not optional here, so a sibling's result can be set this way but not cleared.
    [[nodiscard]] static std::expected<Node, DbError> sibling_status(Connection& db, const Node& side,
                                                                     std::string_view status) {
        return run(db, Nodes::sibling_status(status, side.id, side.parent_id));
    }
    // Gives back the row it removed, so the caller can tell which pool is gone; a number without a
    // pool yields an empty optional and is no failure.
    [[nodiscard]] static std::expected<std::optional<Pool>, DbError> delete_pool(Connection& db,
                                                                                 std::int64_t event_class_id,
                                                                                 std::int32_t number) {
        return optional_row(run(db, Pools::delete_by_class_and_pool(event_class_id, number)));
    }
    // BuildTree is a template argument, so each tree is tied to its own builder at compile time.
    // The builder writes several rows, and a failure midway leaves the earlier ones unless the
    // caller holds a savepoint.
    [[nodiscard]] static std::expected<Pool, DbError> create_tree(Connection& db, const Pool& pool,
                                                                  const std::vector<Node>& entrants) {
        return BuildTree(db, pool, entrants);
    }
    [[nodiscard]] static std::expected<Pool, DbError> create_ladder(Connection& db, const Pool& pool,
                                                                    const std::vector<Node>& entrants) {
        return BuildLadder(db, pool, entrants);
    }
    // A pool holds a decided match once any of its nodes carries a result.
    [[nodiscard]] static std::expected<bool, DbError> has_decided_match(Connection& db, const Pool& pool) {
        // One matching row settles the question: a pool whose nodes all have a NULL status gives
        // false, and a single node with a status gives true.
        auto decided = optional_row(
            run(db, lookup_where<NodeTable>([&](Sql& s) {
                    // Only NULL counts as undecided, so a result has to be cleared with an empty
                    // optional; an empty text would still count as a decision.
                    write_where(s, and_(eq(Tree.tournament_id, pool.id), is_not_null(NodeTable["status"])));
                })));
        // A failed query must not pass for "nothing decided", or a caller could go on to change a
        // pool that already has results.
        if (!decided) return std::unexpected(std::move(decided).error());
        // The outer layer says that the query ran, the inner one whether it found a row.
        return decided->has_value();
    }
};

// The trees whose pools are kumite_tournaments rows (kumite and team kumite).
template <const NodeTree& Tree, const auto& NodeTable, auto BuildTree, auto BuildLadder>
struct KumitePoolKind : TreeKind<Tree, NodeTable, tables::kumite_tournaments, BuildTree, BuildLadder> {
    using Node = record_of<NodeTable>;
    using Pool = KumiteTournament;

    // Stands here and not in TreeKind because kata nodes keep their pool's id in a differently
    // named field. The reference points into `node`, so it must not outlive it.
    static const std::string& pool_id(const Node& node) { return node.kumite_tournament_id; }
    [[nodiscard]] static std::expected<std::vector<Pool>, DbError> elimination_pools(
        Connection& db, std::int64_t event_class_id) {
        // Narrows the class's pools to one stage, whereas pools_of_class passes no stage at all.
        return load_kumite_tournaments(db, kumite_tournaments_of_stage_query(event_class_id, "elimination"));
    }
};

}  // namespace quorvanel::models
