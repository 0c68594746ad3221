#include "models/brackets/bracket_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvanel::models::bracket_shape_test {
namespace {

// Ids "1", "2", ... in the order the shape draws them.
IdSource counting_ids() {
    return [next = 0]() mutable { return std::to_string(++next); };
}

std::string label(const ShapeNode& node) {
    if (node.entrant) return std::string(1, static_cast<char>('A' + *node.entrant));
    return std::to_string(node.match_num.value_or(0));
}

// The nodes in the order they are stored, as "C D A B 1 E 2 3 4"; with ids, "C@4 D@5 ...".
std::string store_order(const PoolShape& shape, bool with_ids = false) {
    std::string out;
    for (const auto& node : shape.nodes) {
        if (!out.empty()) out += " ";
        out += label(node);
        if (with_ids) out += "@" + node.id;
    }
    return out;
}

TEST(BracketShape, trees_of_one_to_nine_entrants_have_their_drawn_shape) {
    const std::vector<std::string> expected = {
        "A",
        "1(A,B)",
        "2(1(A,B),C)",
        "3(1(A,B),2(C,D))",
        "4(2(A,B),3(1(C,D),E))",
        "5(3(1(A,B),C),4(2(D,E),F))",
        "6(4(1(A,B),C),5(2(D,E),3(F,G)))",
        "7(5(1(A,B),2(C,D)),6(3(E,F),4(G,H)))",
        "8(6(2(A,B),3(C,D)),7(4(E,F),5(1(G,H),I)))",
    };
    for (std::size_t n = 1; n <= expected.size(); ++n) {
        EXPECT_EQ(shape_text(tree_shape(n, counting_ids())), expected[n - 1]) << "n = " << n;
    }
}

TEST(BracketShape, ladders_of_zero_to_four_entrants_meet_from_the_end_of_the_list) {
    const std::vector<std::string> expected = {"-", "-", "1(B,A)", "2(1(C,B),A)", "3(2(1(D,C),B),A)"};
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(shape_text(ladder_shape(n, counting_ids())), expected[n]) << "n = " << n;
    }
}

TEST(BracketShape, an_empty_tree_has_no_node) {
    EXPECT_TRUE(tree_shape(0, counting_ids()).nodes.empty());
}

// Pair entrants are stored as their slot is met, the pending nodes two by two as they are paired, the
// root last; the ids are drawn match first, then aka, then ao.
TEST(BracketShape, nodes_are_stored_and_their_ids_drawn_in_build_order) {
    struct Case {
        bool ladder;
        std::size_t n;
        std::string order;
    };
    const Case cases[] = {
        {false, 1, "A@1"},
        {false, 2, "A@2 B@3 1@1"},
        {false, 3, "A@2 B@3 1@1 C@4 2@5"},
        {false, 4, "A@2 B@3 C@5 D@6 1@1 2@4 3@7"},
        {false, 5, "C@4 D@5 A@1 B@2 1@3 E@6 2@7 3@8 4@9"},
        {false, 8, "A@2 B@3 C@5 D@6 E@8 F@9 G@11 H@12 1@1 2@4 3@7 4@10 5@13 6@14 7@15"},
        {true, 2, "B@2 A@3 1@1"},
        {true, 3, "C@2 B@3 1@1 A@5 2@4"},
        {true, 4, "D@2 C@3 1@1 B@5 2@4 A@7 3@6"},
    };
    for (const auto& c : cases) {
        auto shape = c.ladder ? ladder_shape(c.n, counting_ids()) : tree_shape(c.n, counting_ids());
        EXPECT_EQ(store_order(shape, true), c.order) << (c.ladder ? "ladder " : "tree ") << c.n;
    }
}

// The first violated rule of a well-formed pool of n entrants whose leaves, read from left to right,
// hold the entrants in leaf_order; empty when every rule holds. A balanced pool's leaves stand d or
// d - 1 levels below the root, d = ceil(log2 n).
std::string first_fault(const PoolShape& shape, std::size_t n, const std::vector<std::size_t>& leaf_order,
                        bool balanced) {
    const auto& nodes = shape.nodes;
    if (nodes.size() != 2 * n - 1) return "node count " + std::to_string(nodes.size());
    std::map<std::string, const ShapeNode*> by_id;
    for (const auto& node : nodes) {
        if (!by_id.emplace(node.id, &node).second) return "id " + node.id + " twice";
    }
    std::vector<std::int32_t> numbers;
    const ShapeNode* root = nullptr;
    for (const auto& node : nodes) {
        const bool leaf = node.kind == ShapeNode::Kind::Entrant;
        if (leaf != node.entrant.has_value() || leaf == node.match_num.has_value() ||
            leaf == node.lft_id.has_value() || leaf == node.rgt_id.has_value())
            return "node " + node.id + " is neither a leaf nor a match";
        if (node.match_num) numbers.push_back(*node.match_num);
        if (!node.parent_id) {
            if (root != nullptr) return "two roots";
            root = &node;
            continue;
        }
        auto parent = by_id.find(*node.parent_id);
        if (parent == by_id.end()) return "parent of " + node.id + " missing";
        if (parent->second->lft_id != node.id && parent->second->rgt_id != node.id)
            return "parent of " + node.id + " does not hold it";
        if (node.match_num && *node.match_num >= parent->second->match_num.value_or(0))
            return "match " + std::to_string(*node.match_num) + " numbered above its parent";
        for (const auto* child : {&node.lft_id, &node.rgt_id}) {
            if (*child && (!by_id.contains(**child) || by_id[**child]->parent_id != node.id))
                return "child of " + node.id + " does not point back";
        }
    }
    if (root == nullptr) return "no root";
    std::ranges::sort(numbers);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] != static_cast<std::int32_t>(i + 1)) return "match numbers have a gap";
    }
    if (n > 1 && root->match_num != static_cast<std::int32_t>(n - 1)) return "root is not match n - 1";
    // Leaves from left to right, each with its depth below the root.
    std::vector<std::size_t> leaves;
    std::set<std::size_t> depths;
    auto walk = [&](auto& self, const ShapeNode& node, std::size_t depth) -> void {
        if (node.entrant) {
            leaves.push_back(*node.entrant);
            depths.insert(depth);
            return;
        }
        self(self, *by_id.at(*node.lft_id), depth + 1);
        self(self, *by_id.at(*node.rgt_id), depth + 1);
    };
    walk(walk, *root, 0);
    if (leaves != leaf_order) return "leaves out of order";
    const std::size_t d = std::bit_width(n - 1);
    if (balanced && (*depths.rbegin() != d || *depths.begin() + 1 < d)) return "not balanced";
    return {};
}

TEST(BracketShape, every_tree_from_two_to_sixty_four_is_a_balanced_numbered_tree_in_list_order) {
    for (std::size_t n = 2; n <= 64; ++n) {
        auto shape = tree_shape(n, counting_ids());
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        EXPECT_EQ(first_fault(shape, n, order, true), "") << "n = " << n << ": " << shape_text(shape);

        // The pairs at the bottom number n - 2^(d - 1); the rest are byes.
        const std::size_t depth = std::bit_width(n - 1);
        const auto pairs = std::ranges::count_if(
            shape.nodes, [](const ShapeNode& node) { return node.kind == ShapeNode::Kind::OpeningMatch; });
        EXPECT_EQ(static_cast<std::size_t>(pairs), n - (std::size_t{1} << (depth - 1))) << "n = " << n;
        // The pair matches are numbered first.
        for (const auto& node : shape.nodes) {
            if (node.kind == ShapeNode::Kind::OpeningMatch) {
                EXPECT_LE(*node.match_num, pairs) << "n = " << n;
            }
        }
    }
}

TEST(BracketShape, every_ladder_from_two_to_sixty_four_is_a_numbered_chain_from_the_end_of_the_list) {
    for (std::size_t n = 2; n <= 64; ++n) {
        auto shape = ladder_shape(n, counting_ids());
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = n - 1 - i;
        EXPECT_EQ(first_fault(shape, n, order, false), "") << "n = " << n << ": " << shape_text(shape);
        // Above match 1, every match has the previous match as aka and a new entrant as ao.
        for (const auto& node : shape.nodes) {
            if (node.kind != ShapeNode::Kind::Match) continue;
            EXPECT_EQ(shape.find(node.lft_id)->match_num, *node.match_num - 1) << "n = " << n;
            EXPECT_EQ(shape.entrant_of(node.rgt_id), n - 1 - static_cast<std::size_t>(*node.match_num))
                << "n = " << n;
        }
    }
}

}  // namespace
}  // namespace quorvanel::models::bracket_shape_test
