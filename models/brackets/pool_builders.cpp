/*
 * Turns a list of entrants into a stored pool. A shape is drawn first from the number of entrants
 * alone, with all ids and links settled, and store_pool then writes the pool row and one row per
 * shape node. For each node a table's row function takes the links from the shape and the
 * participant from the entrant the node points at. Kumite and team kumite differ in little but the
 * participant, while kata also has to give its matches a type_ and a scoring_mode, by rules that
 * depend on the shape.
 */
#include "models/brackets/pool_builders.hpp"

#include "models/db/ids.hpp"
#include "models/tables/kata_brackets.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "models/tables/kumite_brackets.hpp"
#include "models/tables/kumite_group_brackets.hpp"
#include "models/tables/kumite_tournaments.hpp"

namespace quorvanel::models {

// Each call of the returned source makes another id. The shape uses them up before anything is
// stored, which is how a row can name a parent or child that is not in the table yet.
IdSource new_node_ids() {
    return [] { return new_row_id(); };
}

namespace {

// What every node row takes from the shape alone: its id, its pool, its links and its match number.
template <class R>
R linked_row(const ShapeNode& node, std::string_view pool_id, std::string R::*pool_member) {
    // Value-initialized, so whatever the callers do not set, such as a score or a status, starts
    // out at its default and not at a leftover value.
    R row{};
    row.id = node.id;
    // The member pointer is needed because the tables name this field differently:
    // kumite_tournament_id for both kumite kinds, kata_tournament_id for kata.
    row.*pool_member = std::string(pool_id);
    row.match_num = node.match_num;
    row.parent_id = node.parent_id;
    row.lft_uuid = node.lft_id;
    row.rgt_uuid = node.rgt_id;
    return row;
}

// The athlete of an individual entrant; kumite and kata nodes name these fields alike.
template <class To, class From>
void copy_athlete(To& to, const From& from) {
    to.athlete_id = from.athlete_id;
    to.athlete_name = from.athlete_name;
    to.athlete_nickname = from.athlete_nickname;
    to.athlete_school = from.athlete_school;
    to.athlete_contingent = from.athlete_contingent;
}

// Answers null for a node that has no entrant or whose index lies past the list: with three
// entrants index 2 gives the last one and index 3 gives null. The pointer leads into the caller's
// list and is good only as long as that list is.
template <class E>
const E* entrant_at(std::span<const E> entrants, std::optional<std::size_t> at) {
    return at && *at < entrants.size() ? &entrants[*at] : nullptr;
}

}  // namespace

// ---- kumite ----

KumiteBracket kumite_node_row(const ShapeNode& node, std::string_view pool_id,
                              std::span<const KumiteBracket> entrants) {
    auto row = linked_row(node, pool_id, &KumiteBracket::kumite_tournament_id);
    if (const KumiteBracket* e = entrant_at(entrants, node.entrant)) copy_athlete(row, *e);
    // Set outside the entrant branch, so that match nodes get it as well as leaves.
    row.vr_status = true;
    return row;
}

namespace {

[[nodiscard]] std::expected<KumiteTournament, DbError> store_kumite_pool(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteBracket> entrants,
    const PoolShape& shape) {
    return store_pool(db, kumite_tournaments::write_insert_kumite_tournaments, new_pool,
                      kumite_brackets::write_insert_kumite_brackets, shape,
                      [&](const ShapeNode& node, std::string_view pool_id) {
                          // Capturing `entrants` by reference is enough, because store_pool calls
                          // this function only while it runs and does not keep it.
                          return kumite_node_row(node, pool_id, entrants);
                      });
}

}  // namespace

std::expected<KumiteTournament, DbError> create_kumite_pool_tree(Connection& db,
                                                                 const KumiteTournament& new_pool,
                                                                 std::span<const KumiteBracket> entrants) {
    // The shape is a temporary that lives until the whole call has returned, so store_kumite_pool
    // may take it by reference.
    return store_kumite_pool(db, new_pool, entrants, tree_shape(entrants.size(), new_node_ids()));
}

std::expected<KumiteTournament, DbError> create_kumite_pool_ladder(Connection& db,
                                                                   const KumiteTournament& new_pool,
                                                                   std::span<const KumiteBracket> entrants) {
    return store_kumite_pool(db, new_pool, entrants, ladder_shape(entrants.size(), new_node_ids()));
}

// ---- team kumite ----

KumiteGroupBracket group_node_row(const ShapeNode& node, std::string_view pool_id,
                                  std::span<const KumiteGroupBracket> entrants) {
    auto row = linked_row(node, pool_id, &KumiteGroupBracket::kumite_tournament_id);
    // Only the team's id is taken over; a match node has no entrant here and keeps an empty
    // team_id until a winner moves up.
    if (const KumiteGroupBracket* e = entrant_at(entrants, node.entrant)) row.team_id = e->team_id;
    row.created_at = DateTime{};
    row.updated_at.reset();
    row.vr_status = true;
    return row;
}

namespace {

// Team pools go into the same kumite_tournaments table as individual ones; only the table of the
// nodes differs.
[[nodiscard]] std::expected<KumiteTournament, DbError> store_group_pool(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteGroupBracket> entrants,
    const PoolShape& shape) {
    return store_pool(db, kumite_tournaments::write_insert_kumite_tournaments, new_pool,
                      kumite_group_brackets::write_insert_kumite_group_brackets, shape,
                      [&](const ShapeNode& node, std::string_view pool_id) {
                          return group_node_row(node, pool_id, entrants);
                      });
}

}  // namespace

std::expected<KumiteTournament, DbError> create_group_pool_tree(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteGroupBracket> entrants) {
    return store_group_pool(db, new_pool, entrants, tree_shape(entrants.size(), new_node_ids()));
}

std::expected<KumiteTournament, DbError> create_group_pool_ladder(
    Connection& db, const KumiteTournament& new_pool, std::span<const KumiteGroupBracket> entrants) {
    return store_group_pool(db, new_pool, entrants, ladder_shape(entrants.size(), new_node_ids()));
}

// ---- kata ----

namespace {

// Selects the rule for a match's type_ and scoring_mode. The node's kind cannot decide this alone,
// since an opening match occurs in both shapes and is filled differently in each.
enum class KataShape { Tree, Ladder };

// Fills a leaf from its own entrant first and then applies the rule of the shape, which may
// replace what the leaf took.
KataBracket kata_node_row(const ShapeNode& node, std::string_view pool_id,
                          std::span<const KataBracket> entrants, const PoolShape& shape, KataShape kind) {
    auto row = linked_row(node, pool_id, &KataBracket::kata_tournament_id);
    if (const KataBracket* e = entrant_at(entrants, node.entrant)) {
        copy_athlete(row, *e);
        row.contingent_team_id = e->contingent_team_id;
        row.scoring_mode = e->scoring_mode;
        row.type_ = e->type_;
    }
    // The left child is aka and the right one ao. Either pointer may be null, for instance where a
    // side is still to be won, so each is checked before use.
    const KataBracket* aka = entrant_at(entrants, shape.entrant_of(node.lft_id));
    const KataBracket* ao = entrant_at(entrants, shape.entrant_of(node.rgt_id));
    // In a tree this replaces even the type_ a leaf has just taken: entrants of types A, B and A
    // all end up with A.
    if (kind == KataShape::Tree) {
        // One pool holds one kind of participant: the first entrant's.
        if (!entrants.empty()) row.type_ = entrants.front().type_;
        // Later matches of a tree keep the default mode, as their sides are not entrants but
        // winners still unknown.
        if (node.kind == ShapeNode::Kind::OpeningMatch && aka != nullptr)
            row.scoring_mode = aka->scoring_mode;
    } else if (node.kind != ShapeNode::Kind::Entrant && ao != nullptr) {
        // In a ladder a leaf never gets here and keeps its own type_, while a match follows its ao
        // entrant.
        row.type_ = ao->type_;
        // If the opening match has aka with mode A and ao with mode B, it takes A. The next match,
        // where an entrant with mode C waits as ao, takes C, because its aka side comes from the
        // match below.
        const KataBracket* mode_from = node.kind == ShapeNode::Kind::OpeningMatch ? aka : ao;
        if (mode_from != nullptr) row.scoring_mode = mode_from->scoring_mode;
    }
    return row;
}

[[nodiscard]] std::expected<KataTournament, DbError> store_kata_pool(Connection& db,
                                                                     const KataTournament& new_pool,
                                                                     std::span<const KataBracket> entrants,
                                                                     const PoolShape& shape, KataShape kind) {
    return store_pool(db, kata_tournaments::write_insert_kata_tournaments, new_pool,
                      kata_brackets::write_insert_kata_brackets, shape,
                      [&](const ShapeNode& node, std::string_view pool_id) {
                          // The whole shape goes in besides the node, since a match finds its
                          // sides' entrants through its child ids.
                          return kata_node_row(node, pool_id, entrants, shape, kind);
                      });
}

}  // namespace

std::expected<KataTournament, DbError> create_kata_pool_tree(Connection& db, const KataTournament& new_pool,
                                                             std::span<const KataBracket> entrants) {
    // The KataShape value must agree with the shape function: tree_shape with Ladder would
    // compile, but fill the matches by the wrong rule.
    return store_kata_pool(db, new_pool, entrants, tree_shape(entrants.size(), new_node_ids()),
                           KataShape::Tree);
}

std::expected<KataTournament, DbError> create_kata_pool_ladder(Connection& db, const KataTournament& new_pool,
                                                               std::span<const KataBracket> entrants) {
    return store_kata_pool(db, new_pool, entrants, ladder_shape(entrants.size(), new_node_ids()),
                           KataShape::Ladder);
}

}  // namespace quorvanel::models
