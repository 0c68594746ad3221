#include "models/brackets/pool_builders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/db/ids.hpp"
#include "models/db/transaction.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::pool_builders_test {
namespace {

using test::exec_or_fail;
using test::migrated_db;
using test::rows;

template <class T>
T new_pool(std::int64_t event_class_id, std::int32_t pool) {
    T t;
    t.id = new_row_id();
    t.event_class_id = event_class_id;
    t.pool = pool;
    t.finalized = false;
    t.checksum = generate_checksum(thread_random());
    return t;
}

// Entrants 101, 102, ... named "A", "B", ..., each carrying values a builder must not copy.
std::vector<KumiteBracket> athletes(std::size_t n) {
    std::vector<KumiteBracket> out;
    for (std::size_t i = 0; i < n; ++i) {
        KumiteBracket e;
        e.id = "old-" + std::to_string(i);
        e.kumite_tournament_id = "old-pool";
        e.match_num = 9;
        e.status = "winner";
        e.c1 = "x";
        e.score = 3;
        e.parent_id = "old-parent";
        e.athlete_id = 101 + static_cast<std::int64_t>(i);
        e.athlete_name = std::string(1, static_cast<char>('A' + i));
        e.athlete_nickname = "nick";
        e.athlete_school = "school";
        e.athlete_contingent = "contingent";
        e.vr_status = false;
        out.push_back(e);
    }
    return out;
}

// The nodes of one pool as stored, in the order they were stored.
template <class L>
std::vector<typename L::Record> stored_nodes(Connection& db, const L& layout, const Column& pool_column,
                                             const std::string& pool_id) {
    Sql s;
    write_select_from(s, layout.view());
    write_where(s, eq(pool_column, pool_id));
    s.sql(" ORDER BY ").ident(layout.name).sql(".rowid");
    auto found = query_all(db, s, [&](const Row& r) { return decode_row(layout, r); });
    EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().text());
    return found.value_or(std::vector<typename L::Record>{});
}

// The stored rows read back as a shape, each leaf's entrant found by its participant.
template <class R, class E, class Key>
PoolShape shape_of(const std::vector<R>& nodes, const std::vector<E>& entrants, Key key) {
    PoolShape shape;
    for (const auto& row : nodes) {
        ShapeNode node;
        node.id = row.id;
        node.parent_id = row.parent_id;
        node.lft_id = row.lft_uuid;
        node.rgt_id = row.rgt_uuid;
        node.match_num = row.match_num;
        node.kind = row.lft_uuid ? ShapeNode::Kind::Match : ShapeNode::Kind::Entrant;
        for (std::size_t i = 0; i < entrants.size(); ++i) {
            if (key(row) && key(row) == key(entrants[i])) node.entrant = i;
        }
        shape.nodes.push_back(node);
    }
    return shape;
}

std::string order_of(const PoolShape& shape) {
    std::string out;
    for (const auto& node : shape.nodes) {
        if (!out.empty()) out += " ";
        out += node.entrant ? std::string(1, static_cast<char>('A' + *node.entrant))
                            : std::to_string(node.match_num.value_or(0));
    }
    return out;
}

constexpr auto kumite_pool_column = tables::kumite_brackets["kumite_tournament_id"];
const auto athlete_key = [](const KumiteBracket& b) { return b.athlete_id; };

std::size_t count(Connection& db, const std::string& sql) {
    return std::stoul(rows(db, sql).at(0).at(0));
}

TEST(PoolBuilders, a_kumite_tree_stores_its_shape_with_the_entrants_athletes_and_video_review_open) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    const auto entrants = athletes(5);
    const auto before = entrants;
    const auto pool = new_pool<KumiteTournament>(10, 100);

    auto stored = create_kumite_pool_tree(db, pool, entrants);
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    EXPECT_EQ(*stored, pool);
    EXPECT_EQ(entrants, before);

    auto nodes = stored_nodes(db, tables::kumite_brackets, kumite_pool_column, pool.id);
    auto shape = shape_of(nodes, entrants, athlete_key);
    EXPECT_EQ(shape_text(shape), "4(2(A,B),3(1(C,D),E))");
    EXPECT_EQ(order_of(shape), "C D A B 1 E 2 3 4");
    for (const auto& node : nodes) {
        EXPECT_TRUE(node.vr_status) << node.id;
        EXPECT_EQ(node.id.size(), 36u);
        EXPECT_FALSE(node.status || node.score || node.c1 || node.c2) << node.id;
        if (node.match_num) {
            EXPECT_FALSE(node.athlete_id || node.athlete_name || node.athlete_nickname ||
                         node.athlete_school || node.athlete_contingent)
                << node.id;
        } else {
            const auto& e = entrants.at(static_cast<std::size_t>(*node.athlete_id - 101));
            EXPECT_EQ(std::tie(node.athlete_name, node.athlete_nickname, node.athlete_school,
                               node.athlete_contingent),
                      std::tie(e.athlete_name, e.athlete_nickname, e.athlete_school, e.athlete_contingent));
        }
    }
    // Stored as 1, not merely read so: the flag is written, not left to the column default.
    EXPECT_EQ(count(db, "SELECT count(*) FROM kumite_brackets WHERE vr_status = 1"), 9u);
}

TEST(PoolBuilders, kumite_pools_of_too_few_entrants_hold_the_pool_row_alone) {
    struct Case {
        bool ladder;
        std::size_t n;
        std::string shape;
    };
    const Case cases[] = {
        {false, 0, "-"}, {false, 1, "A"},     {true, 0, "-"},
        {true, 1, "-"},  {true, 2, "1(B,A)"}, {true, 3, "2(1(C,B),A)"},
    };
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    for (const auto& c : cases) {
        const auto entrants = athletes(c.n);
        const auto pool = new_pool<KumiteTournament>(10, c.ladder ? 1000 : 100);
        auto stored = c.ladder ? create_kumite_pool_ladder(db, pool, entrants)
                               : create_kumite_pool_tree(db, pool, entrants);
        ASSERT_TRUE(stored.has_value()) << stored.error().text();
        EXPECT_EQ(*stored, pool);
        auto nodes = stored_nodes(db, tables::kumite_brackets, kumite_pool_column, pool.id);
        EXPECT_EQ(shape_text(shape_of(nodes, entrants, athlete_key)), c.shape)
            << (c.ladder ? "ladder " : "tree ") << c.n;
    }
}

TEST(PoolBuilders, a_refused_pool_row_stores_nothing) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    auto stored = create_kumite_pool_tree(db, new_pool<KumiteTournament>(99, 100), athletes(4));
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().database_kind, DbError::DatabaseKind::ForeignKeyViolation);
    EXPECT_EQ(
        count(db,
              "SELECT (SELECT count(*) FROM kumite_tournaments) + (SELECT count(*) FROM kumite_brackets)"),
        0u);
}

TEST(PoolBuilders, the_first_refused_node_ends_the_build_with_its_error) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    exec_or_fail(db,
                 "CREATE TEMP TRIGGER refuse BEFORE INSERT ON kumite_brackets WHEN NEW.athlete_id = 103"
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Stored order A B C D 1 2 3: the build stops at C.
    auto stored = create_kumite_pool_tree(db, new_pool<KumiteTournament>(10, 100), athletes(4));
    ASSERT_FALSE(stored.has_value());
    EXPECT_NE(stored.error().text().find("refused"), std::string::npos) << stored.error().text();
    EXPECT_EQ(rows(db, "SELECT athlete_name FROM kumite_brackets ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"A"}, {"B"}}));
}

// The builders keep no transaction of their own; a command makes a build all or nothing with its
// savepoint.
TEST(PoolBuilders, a_build_refused_inside_a_savepoint_leaves_no_row) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    exec_or_fail(db,
                 "CREATE TEMP TRIGGER refuse BEFORE INSERT ON kumite_brackets WHEN NEW.match_num = 2"
                 " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    {
        auto guard = Savepoint::open(db);
        ASSERT_TRUE(guard.has_value());
        ASSERT_FALSE(
            create_kumite_pool_ladder(db, new_pool<KumiteTournament>(10, 1000), athletes(4)).has_value());
    }
    EXPECT_EQ(
        count(db,
              "SELECT (SELECT count(*) FROM kumite_tournaments) + (SELECT count(*) FROM kumite_brackets)"),
        0u);
}

TEST(PoolBuilders, stored_kumite_pools_read_back_as_the_shape_they_were_drawn_from) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    const auto ids = [] { return IdSource([next = 0]() mutable { return std::to_string(++next); }); };
    for (std::size_t n = 1; n <= 17; ++n) {
        const auto entrants = athletes(n);
        for (bool ladder : {false, true}) {
            const auto pool = new_pool<KumiteTournament>(10, ladder ? 1000 : 100);
            auto stored = ladder ? create_kumite_pool_ladder(db, pool, entrants)
                                 : create_kumite_pool_tree(db, pool, entrants);
            ASSERT_TRUE(stored.has_value()) << stored.error().text();
            auto nodes = stored_nodes(db, tables::kumite_brackets, kumite_pool_column, pool.id);
            const auto drawn = ladder ? ladder_shape(n, ids()) : tree_shape(n, ids());
            const auto read = shape_of(nodes, entrants, athlete_key);
            EXPECT_EQ(shape_text(read), shape_text(drawn)) << (ladder ? "ladder " : "tree ") << n;
            EXPECT_EQ(order_of(read), order_of(drawn)) << (ladder ? "ladder " : "tree ") << n;
        }
    }
}

TEST(PoolBuilders, a_team_tree_stores_teams_with_the_zero_creation_time_and_the_column_defaults) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    exec_or_fail(db,
                 "INSERT INTO contingent_teams VALUES (1, 7, 'T1', 'C', 10), (2, 7, 'T2', 'C', 10),"
                 " (3, 7, 'T3', 'C', 10);");
    std::vector<KumiteGroupBracket> entrants(3);
    for (std::int32_t i = 0; i < 3; ++i) {
        entrants[static_cast<std::size_t>(i)].team_id = i + 1;
        entrants[static_cast<std::size_t>(i)].vr_status = false;
        entrants[static_cast<std::size_t>(i)].updated_at = DateTime{2025, 1, 1};
    }
    const auto pool = new_pool<KumiteTournament>(10, 100);
    auto tree = create_group_pool_tree(db, pool, entrants);
    ASSERT_TRUE(tree.has_value()) << tree.error().text();
    auto nodes = stored_nodes(db, tables::kumite_group_brackets,
                              tables::kumite_group_brackets["kumite_tournament_id"], pool.id);
    EXPECT_EQ(shape_text(shape_of(nodes, entrants, [](const KumiteGroupBracket& b) { return b.team_id; })),
              "2(1(A,B),C)");
    EXPECT_EQ(rows(db, "SELECT DISTINCT created_at, updated_at, vr_status FROM kumite_group_brackets"),
              (std::vector<std::vector<std::string>>{{"1970-01-01 00:00:00", "NULL", "1"}}));

    const auto final_pool = new_pool<KumiteTournament>(10, 10000);
    auto ladder =
        create_group_pool_ladder(db, final_pool, std::vector(entrants.begin(), entrants.begin() + 2));
    ASSERT_TRUE(ladder.has_value()) << ladder.error().text();
    nodes = stored_nodes(db, tables::kumite_group_brackets,
                         tables::kumite_group_brackets["kumite_tournament_id"], final_pool.id);
    EXPECT_EQ(shape_text(shape_of(nodes, entrants, [](const KumiteGroupBracket& b) { return b.team_id; })),
              "1(B,A)");
}

// e0 a team deciding by number, e1 and e2 athletes by vote and by flag.
std::vector<KataBracket> kata_entrants() {
    const char* types[] = {"team", "athlete", "athlete"};
    const char* modes[] = {"number", "vote", "flag"};
    std::vector<KataBracket> out(3);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].type_ = types[i];
        out[i].scoring_mode = modes[i];
        out[i].athlete_id = 101 + static_cast<std::int64_t>(i);
        out[i].kata = "1. Anan";
        out[i].total_score = 8.5f;
    }
    return out;
}

// Each node as "<label>:<type_>/<scoring_mode>" in stored order.
std::string kata_rows(Connection& db, const std::string& pool_id, const std::vector<KataBracket>& entrants) {
    auto nodes =
        stored_nodes(db, tables::kata_brackets, tables::kata_brackets["kata_tournament_id"], pool_id);
    auto shape = shape_of(nodes, entrants, [](const KataBracket& b) { return b.athlete_id; });
    std::string out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_FALSE(nodes[i].kata || nodes[i].total_score || nodes[i].status) << nodes[i].id;
        if (!out.empty()) out += " ";
        const auto& node = shape.nodes[i];
        out += node.entrant ? std::string(1, static_cast<char>('A' + *node.entrant))
                            : std::to_string(node.match_num.value_or(0));
        out += ":" + nodes[i].type_ + "/" + nodes[i].scoring_mode.value_or("-");
    }
    return shape_text(shape) + " " + out;
}

TEST(PoolBuilders, kata_nodes_take_participant_kind_and_scoring_mode_by_their_place) {
    auto db = migrated_db();
    test::insert_event_with_classes(db);
    const auto entrants = kata_entrants();

    const auto tree_pool = new_pool<KataTournament>(20, 100);
    auto tree = create_kata_pool_tree(db, tree_pool, entrants);
    ASSERT_TRUE(tree.has_value()) << tree.error().text();
    EXPECT_EQ(*tree, tree_pool);
    EXPECT_EQ(kata_rows(db, tree_pool.id, entrants),
              "2(1(A,B),C) A:team/number B:team/vote 1:team/number C:team/flag 2:team/-");

    const auto ladder_pool = new_pool<KataTournament>(20, 1000);
    auto ladder = create_kata_pool_ladder(db, ladder_pool, entrants);
    ASSERT_TRUE(ladder.has_value()) << ladder.error().text();
    EXPECT_EQ(kata_rows(db, ladder_pool.id, entrants),
              "2(1(C,B),A) C:athlete/flag B:athlete/vote 1:athlete/flag A:team/number 2:team/number");
}

}  // namespace
}  // namespace quorvanel::models::pool_builders_test
