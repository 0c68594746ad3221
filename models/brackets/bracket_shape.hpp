#pragma once
// The shape of a new pool's bracket as plain data: which nodes it has, who hangs under whom, which
// entrant stands in which leaf, the match numbers and the order the rows are stored in. Kumite, team
// kumite and kata pools are drawn from the same two shapes, a balanced tree and a ladder; each table
// only says how an entrant and a match become a row (models/brackets/pool_builders.hpp). Nothing here touches
// the database.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvanel::models {

struct ShapeNode {
    enum class Kind {
        Entrant,       // a leaf: one entrant, no children, no match number
        OpeningMatch,  // a match drawn with its two entrants: a tree's first-round pair, a ladder's match 1
        Match,         // a match above earlier nodes (in a tree, also two byes meeting one level up)
    };
    Kind kind = Kind::Entrant;
    std::string id;
    std::optional<std::string> parent_id;  // absent only at the root
    std::optional<std::string> lft_id;     // aka
    std::optional<std::string> rgt_id;     // ao
    std::optional<std::int32_t> match_num;
    std::optional<std::size_t> entrant;  // position in the entrant list, on leaves only

    bool operator==(const ShapeNode&) const = default;
};

// The nodes in the order they are stored; each already carries its final links, so no row is ever
// updated after it is written.
struct PoolShape {
    std::vector<ShapeNode> nodes;

    [[nodiscard]] const ShapeNode* find(const std::optional<std::string>& id) const;
    // The entrant of a child of a match, when that child is a leaf.
    [[nodiscard]] std::optional<std::size_t> entrant_of(const std::optional<std::string>& id) const;
};

// Draws the ids of new nodes, in the order the shape asks for them (the ids of this application sort
// by creation, so the order is part of the result).
using IdSource = std::function<std::string()>;

// A balanced elimination tree over n entrants placed left to right in list order; the bottom level's
// pairs are numbered first, then each higher level left to right, the root last with n - 1. Entrants
// whose range of two splits on the last level meet one level up as byes. n = 0 gives no node.
[[nodiscard]] PoolShape tree_shape(std::size_t n, const IdSource& next_id);

// A chain of matches: the last two entrants meet in match 1 (the last one aka), and each earlier
// entrant, towards the front of the list, meets the previous match's winner (aka) as ao. Fewer than two
// entrants give no node: a lone entrant has no one to meet.
[[nodiscard]] PoolShape ladder_shape(std::size_t n, const IdSource& next_id);

// A one-line picture of a shape from its root: a match as its number with its aka and ao children in
// brackets, a leaf as its entrant's letter ("A" for the first): "3(1(A,B),2(C,D))". An empty shape is
// "-"; nodes that do not hang under the one root are listed after it, separated by " | ".
[[nodiscard]] std::string shape_text(const PoolShape& shape);

}  // namespace quorvanel::models
