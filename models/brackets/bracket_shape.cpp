/*
 * Builds the node list of a bracket in memory, as a balanced tree or as a ladder, and can write
 * such a list out as one line of text. The tree starts from the slots of its bottom level and
 * pairs off a queue of waiting nodes until one is left; the ladder grows by one leaf and one match
 * at a time. In both, children are stored before their match and the root comes last. Ids come
 * from the caller's source while nodes are made, so moving a call to it changes which node gets
 * which id.
 */
#include "models/brackets/bracket_shape.hpp"

#include <bit>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quorvanel::models {

// An absent id and an id that no node has both give null; of nodes sharing an id, the first stored
// is found. The pointer leads into the vector, so adding or removing nodes can leave it dangling.
const ShapeNode* PoolShape::find(const std::optional<std::string>& id) const {
    if (!id) return nullptr;
    for (const auto& node : nodes) {
        if (node.id == *id) return &node;
    }
    return nullptr;
}

// Empty for an absent id, for an unknown one and for a node without an entrant, such as a match;
// the answer does not tell these apart.
std::optional<std::size_t> PoolShape::entrant_of(const std::optional<std::string>& id) const {
    const ShapeNode* node = find(id);
    return node == nullptr ? std::nullopt : node->entrant;
}

namespace {

// Both ends are included: a single has lo equal to hi, and the length is hi - lo + 1.
struct Range {
    std::size_t lo;
    std::size_t hi;
};

// The bottom level of the tree, left to right: each slot a pair (a first-round match) or a single (a
// bye). Each level halves its ranges, the left part taking the smaller half; the last split turns a
// range of four into two pairs, of three into a pair and a single, of two into two singles.
std::deque<Range> bottom_slots(std::size_t n) {
    // n must be at least 1, as n - 1 would wrap around at zero; tree_shape returns before calling
    // with zero.
    std::deque<Range> ranges{{0, n - 1}};
    // ceil(log2 n) levels below the root; the last of them is the slots themselves.
    const int depth = static_cast<int>(std::bit_width(n - 1));
    // For n = 5 the depth is 3: level 0 cuts 0..4 into 0..1 and 2..4, and level 1 turns these into
    // the slots 0, 1, 2..3 and 4. For n of 1 or 2 the loop does not run and the whole range is the
    // one slot.
    for (int level = 0; level < depth - 1; ++level) {
        const bool last = level == depth - 2;
        const std::size_t count = std::size_t{1} << level;
        // Ranges leave at the front and their parts join at the back, so the left-to-right order
        // holds, and the count fixed above keeps new parts from being split again on the same
        // level.
        for (std::size_t i = 0; i < count && !ranges.empty(); ++i) {
            const Range r = ranges.front();
            ranges.pop_front();
            if (last) {
                if (r.hi - r.lo == 3) {
                    ranges.push_back({r.lo, r.lo + 1});
                    ranges.push_back({r.hi - 1, r.hi});
                } else if (r.hi - r.lo == 2) {
                    ranges.push_back({r.lo, r.lo + 1});
                    ranges.push_back({r.hi, r.hi});
                } else {
                    ranges.push_back({r.lo, r.lo});
                    ranges.push_back({r.hi, r.hi});
                }
            } else {
                const std::size_t m = (r.hi - r.lo + 1) / 2;
                ranges.push_back({r.lo, r.lo + m - 1});
                ranges.push_back({r.lo + m, r.hi});
            }
        }
    }
    return ranges;
}

ShapeNode entrant_node(std::string id, std::size_t entrant) {
    ShapeNode node;
    node.kind = ShapeNode::Kind::Entrant;
    node.id = std::move(id);
    node.entrant = entrant;
    return node;
}

ShapeNode match_node(ShapeNode::Kind kind, std::string id, std::string lft, std::string rgt) {
    ShapeNode node;
    node.kind = kind;
    node.id = std::move(id);
    node.lft_id = std::move(lft);
    node.rgt_id = std::move(rgt);
    return node;
}

}  // namespace

PoolShape tree_shape(std::size_t n, const IdSource& next_id) {
    PoolShape shape;
    if (n == 0) return shape;

    // Nodes not yet stored: their parent is made only when the level above is paired.
    std::deque<ShapeNode> pending;
    std::size_t next_entrant = 0;
    for (const Range slot : bottom_slots(n)) {
        if (slot.hi != slot.lo) {
            // The match draws its id before its entrants do, although it is stored after them.
            std::string match = next_id();
            std::string left = next_id();
            std::string right = next_id();
            // A pair's entrants know their parent at once, so they are stored as they are met.
            for (const std::string* id : {&left, &right}) {
                ShapeNode leaf = entrant_node(*id, next_entrant++);
                leaf.parent_id = match;
                shape.nodes.push_back(std::move(leaf));
            }
            pending.push_back(match_node(ShapeNode::Kind::OpeningMatch, std::move(match), std::move(left),
                                         std::move(right)));
        } else {
            pending.push_back(entrant_node(next_id(), next_entrant++));
        }
    }

    // Opening matches are numbered before any pairing. With n = 5 the pair 2..3 is match 1, the
    // byes 0 and 1 meet in match 2, the winner of match 1 meets entrant 4 in match 3, and the root
    // is match 4.
    std::int32_t counter = 1;
    for (auto& node : pending) {
        if (node.kind == ShapeNode::Kind::OpeningMatch) node.match_num = counter++;
    }

    // The number of slots is a power of two, so the queue finishes one level before it reaches the
    // parents put behind it. Each turn takes two nodes and adds one.
    while (pending.size() > 1) {
        ShapeNode x = std::move(pending.front());
        pending.pop_front();
        ShapeNode y = std::move(pending.front());
        pending.pop_front();
        // The ids are copied into the parent while x and y still own them; both nodes are moved
        // away below.
        ShapeNode parent = match_node(ShapeNode::Kind::Match, next_id(), x.id, y.id);
        parent.match_num = counter++;
        x.parent_id = parent.id;
        y.parent_id = parent.id;
        shape.nodes.push_back(std::move(x));
        shape.nodes.push_back(std::move(y));
        pending.push_back(std::move(parent));
    }
    // With n = 1 this is the lone entrant, stored without a parent.
    shape.nodes.push_back(std::move(pending.front()));
    return shape;
}

PoolShape ladder_shape(std::size_t n, const IdSource& next_id) {
    PoolShape shape;
    if (n < 2) return shape;

    std::string match = next_id();
    std::string aka = next_id();
    std::string ao = next_id();
    ShapeNode a = entrant_node(aka, n - 1);
    a.parent_id = match;
    ShapeNode b = entrant_node(ao, n - 2);
    b.parent_id = match;
    shape.nodes.push_back(std::move(a));
    shape.nodes.push_back(std::move(b));
    ShapeNode first = match_node(ShapeNode::Kind::OpeningMatch, match, aka, ao);
    first.match_num = 1;
    shape.nodes.push_back(std::move(first));

    std::int32_t counter = 2;
    // The test lowers k before the body uses it, so the body sees n - 3 down to 0, and n = 2 gives
    // no turn. With n = 4, match 1 holds entrants 3 and 2, match 2 adds entrant 1 and match 3 adds
    // entrant 0.
    for (std::size_t k = n - 2; k-- > 0;) {
        std::string next_match = next_id();
        std::string leaf_id = next_id();
        // The last stored node is the match made before this one, which learns its parent only
        // now. Its id is copied before the next push_back, since that may reallocate the vector
        // and invalidate this reference.
        ShapeNode& previous = shape.nodes.back();
        previous.parent_id = next_match;
        std::string previous_id = previous.id;
        ShapeNode leaf = entrant_node(leaf_id, k);
        leaf.parent_id = next_match;
        shape.nodes.push_back(std::move(leaf));
        ShapeNode m = match_node(ShapeNode::Kind::Match, std::move(next_match), std::move(previous_id),
                                 std::move(leaf_id));
        m.match_num = counter++;
        shape.nodes.push_back(std::move(m));
    }
    return shape;
}

namespace {

std::string entrant_label(std::size_t entrant) {
    // Entrant 25 is "Z" and entrant 26 becomes "e26".
    if (entrant < 26) return std::string(1, static_cast<char>('A' + entrant));
    return "e" + std::to_string(entrant);
}

void write_node(const PoolShape& shape, const std::unordered_map<std::string, std::size_t>& index,
                std::size_t at, std::unordered_set<std::size_t>& seen, std::string& out) {
    // The set is shared by the whole text, so a node reached a second time is cut off here,
    // whether a link loops back or two matches name the same child. Without this a loop would
    // recurse without end.
    if (!seen.insert(at).second) {
        out += "<cycle>";
        return;
    }
    const ShapeNode& node = shape.nodes[at];
    if (node.entrant) out += entrant_label(*node.entrant);
    if (node.match_num) out += std::to_string(*node.match_num);
    if (!node.lft_id && !node.rgt_id) return;
    auto child = [&](const std::optional<std::string>& id) {
        // An absent link and an id that no node has look the same in the text.
        const auto found = id ? index.find(*id) : index.end();
        if (found == index.end()) {
            out += "?";
        } else {
            write_node(shape, index, found->second, seen, out);
        }
    };
    out += "(";
    child(node.lft_id);
    out += ",";
    child(node.rgt_id);
    out += ")";
}

}  // namespace

std::string shape_text(const PoolShape& shape) {
    if (shape.nodes.empty()) return "-";
    std::unordered_map<std::string, std::size_t> index;
    // For a repeated id emplace keeps the first position, the node that find would return too.
    for (std::size_t i = 0; i < shape.nodes.size(); ++i) index.emplace(shape.nodes[i].id, i);
    std::string out;
    std::unordered_set<std::size_t> seen;
    for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
        if (shape.nodes[i].parent_id) continue;
        if (!out.empty()) out += " | ";
        write_node(shape, index, i, seen, out);
    }
    // Nodes that hang under a parent that is missing or that never reaches a root.
    for (std::size_t i = 0; i < shape.nodes.size(); ++i) {
        if (seen.contains(i)) continue;
        if (!out.empty()) out += " | ";
        write_node(shape, index, i, seen, out);
    }
    return out;
}

}  // namespace quorvanel::models
