#pragma once
// The pool builders of the three bracket tables: each stores the pool row, then the nodes of a tree or
// ladder drawn by models/brackets/bracket_shape.hpp, one statement per row. They differ only in how a leaf takes
// its entrant's participant and what else a node of that table carries.
//
// The new pool's values (id, event_class_id, pool, finalized, checksum) come from the caller: a new
// row id, a new checksum and finalized false for a pool this application makes. Of an entrant only
// its participant is used; its id, links, status, scores and flags are ignored, and the caller's list
// is read only. No transaction is opened: a command that must leave nothing behind on failure runs the
// builder inside its own savepoint; otherwise the pool row and the nodes stored before a failure stay.
// A builder answers the pool row as stored; the nodes are read back by whoever needs them.

#include <expected>
#include <span>

#include "models/brackets/bracket_shape.hpp"
#include "models/db/db_error.hpp"
#include "models/db/expected.hpp"
#include "models/db/sqlite.hpp"
#include "models/sql/decode.hpp"
#include "models/sql/runnable.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// Stores the pool row through its table's insert, then every node of the shape in its order, each made
// into a row by make_node(shape node, pool id) and stored through the node table's insert. The first
// failure ends the build with its error.
template <class Pool, class InsertPool, class InsertNode, class MakeNode>
[[nodiscard]] std::expected<Pool, DbError> store_pool(Connection& db, InsertPool&& insert_pool,
                                                      const Pool& pool, InsertNode&& insert_node,
                                                      const PoolShape& shape, MakeNode&& make_node) {
    Pool stored = TRY(run(db, insert_pool(pool)));
    for (const ShapeNode& node : shape.nodes) TRY(run(db, insert_node(make_node(node, stored.id))));
    return stored;
}

// The ids of new nodes: UUID version 7 texts.
[[nodiscard]] IdSource new_node_ids();

// ---- kumite: nodes in kumite_brackets, entrants carry an athlete ----

// A tree over the entrants; an empty list stores the pool row alone.
[[nodiscard]] std::expected<KumiteTournament, DbError> create_kumite_pool_tree(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteBracket> entrants);
// A ladder over the entrants; fewer than two store the pool row alone.
[[nodiscard]] std::expected<KumiteTournament, DbError> create_kumite_pool_ladder(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteBracket> entrants);
// The row of one shape node of a kumite pool. Every node may still ask for video review, as a node
// of a downloaded draw and a node whose decision was undone may.
[[nodiscard]] KumiteBracket kumite_node_row(const ShapeNode& node, std::string_view pool_id,
                                            std::span<const KumiteBracket> entrants);

// ---- team kumite: nodes in kumite_group_brackets, entrants carry a contingent team ----

[[nodiscard]] std::expected<KumiteTournament, DbError> create_group_pool_tree(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteGroupBracket> entrants);
[[nodiscard]] std::expected<KumiteTournament, DbError> create_group_pool_ladder(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteGroupBracket> entrants);
// created_at the zero date-time, updated_at absent, vr_status true (the column default).
[[nodiscard]] KumiteGroupBracket group_node_row(const ShapeNode& node, std::string_view pool_id,
                                                std::span<const KumiteGroupBracket> entrants);

// ---- kata: nodes in kata_brackets, entrants carry an athlete or a contingent team ----

// Every node of a kata tree carries the first entrant's type_; an entrant node its own scoring_mode, a
// first-round match its aka entrant's, a later match none.
[[nodiscard]] std::expected<KataTournament, DbError> create_kata_pool_tree(
    Connection& db, const KataTournament& new_pool, std::span<const KataBracket> entrants);
// An entrant node carries its own type_ and scoring_mode; a match the type_ of its ao entrant, and the
// scoring_mode of its aka entrant in match 1, of its ao entrant above.
[[nodiscard]] std::expected<KataTournament, DbError> create_kata_pool_ladder(
    Connection& db, const KataTournament& new_pool, std::span<const KataBracket> entrants);

}  // namespace quorvanel::models
