#pragma once
// The statements that the three bracket trees (kata, kumite, team kumite) share: lookups of a node by
// id, by pool and match number, the root, the upcoming matches, the standings joins that find the
// losers of the semifinals and of a final and the winners of a class's pools, and the status updates
// of a decided match. Each is written once here over the tree's shape (a NodeTree) and its node
// table; each tree's module names its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/sql/clauses.hpp"
#include "models/sql/runnable.hpp"

namespace quorvanel::models {

// The status the other side of a match takes when a side is given `status`: a win makes it the loser,
// anything else the winner.
[[nodiscard]] std::string sibling_status_after(std::string_view status);

namespace detail {

// m + n for the upper end of a match range, held at the largest match number instead of wrapping.
[[nodiscard]] std::int32_t saturating_add(std::int32_t m, std::int32_t n);

// "SELECT nodes.*, contingent_teams.* FROM (nodes LEFT OUTER JOIN contingent_teams ON (...))" and the
// WHERE clause: nodes with the contingent team they hold, or none.
template <const auto& T>
[[nodiscard]] Sql select_nodes_with_teams(void (*join)(Sql&), const Condition& where) {
    Sql s;
    s.sql("SELECT ");
    write_columns(s, T);
    s.sql(", ");
    write_columns(s, tables::contingent_teams);
    write_from_join(s, join);
    write_where(s, where);
    return s;
}

// The nodes of a tree with their contingent team: `Join` is the tree's outer join with the teams,
// `Decode` reads its rows.
template <const NodeTree& Tree, const auto& T, void (*Join)(Sql&), class W, RowDecoder<W> Decode>
struct NodesWithTeams {
    static Lookup<W> by_id(std::string_view id) {
        Sql s = select_nodes_with_teams<T>(Join, eq(Tree.id, id));
        write_limit(s, 1);
        return {std::move(s), Decode};
    }
    // Highest match number first; nodes without one come last.
    static Listing<W> by_tournament(std::string_view tournament_id) {
        Sql s = select_nodes_with_teams<T>(Join, eq(Tree.tournament_id, tournament_id));
        write_order_by(s, Tree.match_num, Direction::Desc);
        return {std::move(s), Decode};
    }
    static Listing<W> by_parents(std::span<const std::string> parent_ids) {
        return {select_nodes_with_teams<T>(Join, in(Tree.parent_id, parent_ids)), Decode};
    }
};

template <const NodeTree& Tree, const auto& T>
struct TreeStatements {
    using Node = record_of<T>;

    static Lookup<Node> by_id(std::string_view id) {
        return lookup_where<T>([&](Sql& s) { write_where(s, eq(Tree.id, id)); });
    }
    static Lookup<Node> by_tournament_and_id(std::string_view tournament_id, std::string_view id) {
        return lookup_where<T>(
            [&](Sql& s) { write_where(s, node_of_tournament_and_id(Tree, tournament_id, id)); });
    }
    static Lookup<Node> by_match_num(std::string_view tournament_id, std::int32_t match_num) {
        return lookup_where<T>([&](Sql& s) {
            write_where(s, node_of_tournament_and_match_num(Tree, tournament_id, match_num));
        });
    }
    static Lookup<Node> root(std::string_view tournament_id) {
        return lookup_where<T>([&](Sql& s) { write_where(s, tournament_root(Tree, tournament_id)); });
    }
    static Listing<Node> by_tournament(std::string_view tournament_id) {
        return list_where<T>([&](Sql& s) { write_where(s, eq(Tree.tournament_id, tournament_id)); });
    }
    // The nodes numbered after `match_num`, up to `match_num + count`, by match number.
    static Listing<Node> match_range(std::string_view tournament_id, std::int32_t match_num,
                                     std::int32_t up_to) {
        return list_where_ordered<T>(
            [&](Sql& s) { write_where(s, nodes_in_match_range(Tree, tournament_id, match_num, up_to)); },
            Tree.match_num, Direction::Asc);
    }
    static Listing<Node> by_parents(std::span<const std::string> parent_ids) {
        return list_where<T>([&](Sql& s) { write_where(s, in(Tree.parent_id, parent_ids)); });
    }

    // ---- standings joins ----

    static Sql select_joined(const std::string& join, const Condition& where) {
        Sql s;
        s.sql("SELECT ");
        write_columns(s, T);
        s.sql(" FROM (").sql(join).sql(")");
        write_where(s, where);
        return s;
    }
    static Lookup<Node> semifinal_loser(Side side, std::int64_t event_class_id, std::int32_t pool) {
        Sql s = select_joined(join_parent_of_grandparent(Tree, side),
                              semifinal_loser_of_pool(Tree, event_class_id, pool));
        write_limit(s, 1);
        return {std::move(s), decode_table_row<T>};
    }
    static Lookup<Node> final_loser_of(std::string_view tournament_id) {
        Sql s = select_joined(join_parent(Tree), final_loser(Tree, tournament_id));
        write_limit(s, 1);
        return {std::move(s), decode_table_row<T>};
    }
    static Listing<Node> winners(const Condition& where) {
        Sql s = select_joined(join_tournament(Tree), where);
        write_order_by(s, Tree.pool_number, Direction::Asc);
        return {std::move(s), decode_table_row<T>};
    }
    static Listing<Node> pool_winners_below_of(std::int64_t event_class_id, std::int32_t pool) {
        return winners(pool_winners_below(Tree, event_class_id, pool));
    }
    static Listing<Node> pool_winners_from_of(std::int64_t event_class_id, std::int32_t pool) {
        return winners(pool_winners_from(Tree, event_class_id, pool));
    }

    // ---- status of a decided match ----

    static void set_status(Sql& s, const std::optional<std::string>& status) {
        write_set_item(s, "status", bound(status));
    }
    static Change status(const std::optional<std::string>& status, std::string_view id) {
        return {update_where<T>([&](Sql& s) { set_status(s, status); },
                                [&](Sql& s) { write_where(s, eq(Tree.id, id)); })};
    }
    static Lookup<Node> status_returning(const std::optional<std::string>& status, std::string_view id) {
        return update_returning<T>([&](Sql& s) { set_status(s, status); },
                                   [&](Sql& s) { write_where(s, eq(Tree.id, id)); });
    }
    // Every other child of the node's parent; a node without a parent changes nothing.
    static Lookup<Node> sibling_status(std::string_view status, std::string_view id,
                                       const std::optional<std::string>& parent_id) {
        return update_returning<T>([&](Sql& s) { write_set_item(s, "status", text_value(status)); },
                                   [&](Sql& s) { write_where(s, sibling(Tree, id, parent_id)); });
    }
    // The participant of a match node, every item of the set list P written (NULL for an empty one).
    template <const auto& P>
    static Change participant(const record_of<P>& who, std::string_view id) {
        return {update_where<T>([&](Sql& s) { write_set_list(s, P, who); },
                                [&](Sql& s) { write_where(s, eq(Tree.id, id)); })};
    }
    template <const auto& P>
    static Lookup<Node> participant_returning(const record_of<P>& who, std::string_view id) {
        return update_returning<T>([&](Sql& s) { write_set_list(s, P, who); },
                                   [&](Sql& s) { write_where(s, eq(Tree.id, id)); });
    }
    // "UPDATE t SET `column` = ? WHERE (t.id = ?)"
    static Change column(std::string_view column, BoundValue value, std::string_view id) {
        return update_column_where<T>(column, std::move(value),
                                      [&](Sql& s) { write_where(s, eq(Tree.id, id)); });
    }
};

}  // namespace detail
}  // namespace quorvanel::models

namespace quorvanel::models {

// The nodes of the participants whom the holder of a match node has beaten, over one tree: his nodes
// in the match's pool below the match and, for a match in a follow-up pool, his nodes in the
// elimination pools, only pools of the match's class; the same pool first, then the latest meeting
// first. The values, in order: the participant twice, the class id, the pool id, the match node's id,
// its match number, whether the pool is a follow-up pool (0 or 1), the pool id again.
[[nodiscard]] std::string previous_opponents_text(std::string_view nodes, std::string_view pools,
                                                  std::string_view pool_fk, std::string_view participant);
// The values of previous_opponents_text for `participant`, the holder of the match node `match_id`
// (numbered `match_num`, or none for a slot) in the pool `pool_id` numbered `pool_number`.
[[nodiscard]] std::vector<BoundValue> previous_opponents_values(
    std::int64_t participant, std::int64_t event_class_id, std::string_view pool_id, std::int32_t pool_number,
    std::string_view match_id, std::optional<std::int32_t> match_num);

}  // namespace quorvanel::models
