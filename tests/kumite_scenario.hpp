/*
 * Drives a whole class through the bracket commands without a test having to know which tree it is
 * on. A BracketTree supplies the table, column and command names and a function that draws a pool;
 * the KumiteScenario fixture builds all its SQL and calls from the tree that tree_ points to. A
 * test usually sets the class options, draws pools, decides matches by pool and match number, and
 * compares medals, shape or dump. Node ids are looked up for every call and not remembered, so
 * pools can be cleared and drawn again between the cases of a table.
 */
#pragma once
// A class of one of the three bracket trees (kumite, kata, team kumite) run through the real commands:
// pools drawn from numbered participants (athletes, or contingent teams of those numbers), a script of
// decisions (the aka side wins unless told otherwise), and what the class then holds: its medals, its
// pools, the shape of a pool, and every row of its tables for the checks that a refused or failed
// command changes nothing. The trees follow the same rules, so one scenario table runs over all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "models/brackets/pool_builders.hpp"
#include "tests/command_support.hpp"

namespace quorvanel::test {

// A bracket tree as a scenario drives it: its tables, who holds a node, its commands.
struct BracketTree {
    // The strings below are pasted into SQL or sent as command names exactly as they stand, so a
    // wrong one shows up only when a test runs.
    std::string name;
    // pool_fk is the column of nodes that points to pools, and participant the column of nodes
    // that holds an athlete or team number.
    std::string nodes, pools, pool_fk, participant;
    std::string decide, cancel, information, status_event;
    // Stores a tree pool over the numbered participants.
    void (*draw)(models::Connection& db, const models::Tournament& pool, const std::vector<int>& holders);
    // Comes last and has a default, so a tree that draws kumite classes can leave it out of its
    // initialiser.
    std::string class_type = "kumite";  // the type of a class drawn on this tree
};

inline std::string name_of(int n) {
    return "A" + std::to_string(n);
}

// Turns the numbers into entrants in the order given and hands them to the pool builder. The
// assertion returns only from this function: it marks the test as failed but does not stop the
// caller.
inline void draw_kumite(models::Connection& db, const models::Tournament& pool,
                        const std::vector<int>& holders) {
    std::vector<models::KumiteBracket> entrants(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        entrants[i].athlete_id = holders[i];
        entrants[i].athlete_name = name_of(holders[i]);
    }
    auto stored = models::create_kumite_pool_tree(db, models::KumiteTournament{pool}, entrants);
    ASSERT_TRUE(stored) << stored.error().text();
}

// Works like draw_kumite, but a kata entrant must also say that it is an athlete.
inline void draw_kata(models::Connection& db, const models::Tournament& pool,
                      const std::vector<int>& holders) {
    std::vector<models::KataBracket> entrants(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        entrants[i].type_ = "athlete";
        entrants[i].athlete_id = holders[i];
        entrants[i].athlete_name = name_of(holders[i]);
    }
    auto stored = models::create_kata_pool_tree(db, models::KataTournament{pool}, entrants);
    ASSERT_TRUE(stored) << stored.error().text();
}

// A team node carries only a team id, so the team row with its name has to be there first. OR
// IGNORE lets a number be drawn again after the pools were cleared, since the team rows stay.
inline void draw_teams(models::Connection& db, const models::Tournament& pool,
                       const std::vector<int>& holders) {
    std::vector<models::KumiteGroupBracket> entrants(holders.size());
    for (std::size_t i = 0; i < holders.size(); ++i) {
        exec_or_fail(db,
                     "INSERT OR IGNORE INTO contingent_teams (id, contingent_id, name, contingent_name,"
                     " event_class_id) VALUES (" +
                         std::to_string(holders[i]) + ", 1, '" + name_of(holders[i]) + "', 'C', " +
                         std::to_string(pool.event_class_id) + ")");
        entrants[i].team_id = holders[i];
    }
    auto stored = models::create_group_pool_tree(db, models::KumiteTournament{pool}, entrants);
    ASSERT_TRUE(stored) << stored.error().text();
}

// The values are matched to the fields by position. Most are strings, so two swapped ones would
// still compile.
inline const BracketTree KUMITE_BRACKETS{"kumite",
                                         "kumite_brackets",
                                         "kumite_tournaments",
                                         "kumite_tournament_id",
                                         "athlete_id",
                                         "update_status",
                                         "cancel_status",
                                         "get_kumite_bracket_information",
                                         "kumite-status-updated",
                                         draw_kumite};
inline const BracketTree KATA_BRACKETS{"kata",
                                       "kata_brackets",
                                       "kata_tournaments",
                                       "kata_tournament_id",
                                       "athlete_id",
                                       "update_kata_status",
                                       "cancel_kata_status",
                                       "get_kata_bracket_information",
                                       "kata-status-updated",
                                       draw_kata,
                                       "kata"};
// Shares its pool table with KUMITE_BRACKETS; only the node table, the participant column, the
// commands and the event differ.
inline const BracketTree TEAM_BRACKETS{"team",
                                       "kumite_group_brackets",
                                       "kumite_tournaments",
                                       "kumite_tournament_id",
                                       "team_id",
                                       "update_kumite_group_status",
                                       "cancel_kumite_group_status",
                                       "get_kumite_group_bracket_information",
                                       "kumite-group-status-updated",
                                       draw_teams};

using Medals = std::vector<std::pair<int, int>>;  // (type, athlete), sorted

// The options set_class writes. All four are written each time, so a case that leaves one at its
// default does not inherit the value of the case before.
struct ClassSetup {
    std::string sub_category = "regular";
    std::string system = "single";  // tournament_system: "referchange" draws repechage ladders
    std::string mode = "multiple";  // referchange_mode: "single" plays one bronze final
    bool botb = false;
};

// Most helpers take a pool and a match number and default to class 10; cancel, pools and shape
// work on class 10 only. A derived fixture changes tree_ to run the same helpers on another tree.
class KumiteScenario : public CommandFixture {
  protected:
    const BracketTree* tree_ = &KUMITE_BRACKETS;
    const std::string& status_event() const { return tree_->status_event; }

    // The base goes first, because with_db needs the app and database it sets up.
    void SetUp() override {
        CommandFixture::SetUp();
        with_db([](models::Connection& db) { test::insert_event_with_classes(db); });
    }

    // Updates an existing class and leaves its type alone. A class id that does not exist changes
    // nothing and raises no error.
    void set_class(const ClassSetup& c, std::int64_t class_id = 10) {
        with_db([&](models::Connection& db) {
            exec_or_fail(db, "UPDATE event_classes SET sub_category = '" + c.sub_category +
                                 "', tournament_system = '" + c.system + "', referchange_mode = '" + c.mode +
                                 "', botb = " + (c.botb ? "1" : "0") +
                                 " WHERE id = " + std::to_string(class_id));
        });
    }

    // Elimination pools 0, 1, ... of the given sizes, drawn as trees over athletes numbered on from
    // `first`; athlete n is "A<n>".
    void add_pools(const std::vector<int>& sizes, std::int64_t class_id = 10, int first = 1) {
        // Sizes {3, 2} from first = 1 give pool 0 athletes 1, 2, 3 and pool 1 athletes 4, 5,
        // stored as "c10p0" and "c10p1". Those ids repeat on a second call for the same class, so
        // clear_pools has to come in between.
        with_db([&](models::Connection& db) {
            int holder = first;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                std::vector<int> holders(static_cast<std::size_t>(sizes[i]));
                for (auto& h : holders) h = holder++;
                models::Tournament pool;
                pool.id = "c" + std::to_string(class_id) + "p" + std::to_string(i);
                pool.event_class_id = class_id;
                pool.pool = static_cast<std::int32_t>(i);
                pool.checksum = "ck";
                tree_->draw(db, pool, holders);
            }
        });
    }

    // Every pool and medal gone, for the next case of a table.
    void clear_pools() { exec("DELETE FROM " + tree_->pools + "; DELETE FROM medal_awardees;"); }

    // Returns an empty string when no row is found. Looking up a match that does not exist
    // therefore does not throw, and the command receives an empty id.
    std::string query_one(const std::string& sql) {
        return with_db([&](models::Connection& db) {
            auto found = test::column(db, sql);
            return found.empty() ? std::string() : found.at(0);
        });
    }
    // Match numbers start again in each pool, so class, pool and number are all needed to find one
    // node.
    std::string match_id(int pool, int match, std::int64_t class_id = 10) {
        return query_one("SELECT b.id FROM " + tree_->nodes + " b JOIN " + tree_->pools + " t ON t.id = b." +
                         tree_->pool_fk + " WHERE t.event_class_id = " + std::to_string(class_id) +
                         " AND t.pool = " + std::to_string(pool) +
                         " AND b.match_num = " + std::to_string(match));
    }
    // Gives the id of the node in the aka or ao slot of the match, not the id of the match itself.
    std::string side_id(int pool, int match, bool aka, std::int64_t class_id = 10) {
        return query_one(std::string("SELECT ") + (aka ? "lft_uuid" : "rgt_uuid") + " FROM " + tree_->nodes +
                         " WHERE id = '" + match_id(pool, match, class_id) + "'");
    }
    // count(match_num) passes over NULL, so leaf slots are left out. The query yields a row even
    // for an unknown pool, so stoi reads "0" there and not an empty string.
    int matches_of(int pool, std::int64_t class_id = 10) {
        return std::stoi(query_one("SELECT count(match_num) FROM " + tree_->nodes + " b JOIN " +
                                   tree_->pools + " t ON t.id = b." + tree_->pool_fk +
                                   " WHERE t.event_class_id = " + std::to_string(class_id) +
                                   " AND t.pool = " + std::to_string(pool)));
    }

    // The result is always given to the aka side: a win for ao is sent as "loser" on aka. The
    // answer is returned unchecked so that tests can also examine refusals.
    shell::Answer decide(int pool, int match, bool aka_wins = true, std::int64_t class_id = 10) {
        return call(tree_->decide, {{"bracketId", side_id(pool, match, true, class_id)},
                                    {"status", aka_wins ? "winner" : "loser"}});
    }
    void decide_ok(int pool, int match, bool aka_wins = true, std::int64_t class_id = 10) {
        auto answer = decide(pool, match, aka_wins, class_id);
        ASSERT_TRUE(answer.ok) << "pool " << pool << " match " << match << ": " << answer.json;
    }
    // Every match of the pool in match order, the aka side winning.
    void play(int pool, std::int64_t class_id = 10) {
        // Counted once, before the first decision. The loop relies on the match numbers running
        // from 1 to n without gaps.
        const int n = matches_of(pool, class_id);
        for (int m = 1; m <= n; ++m) decide_ok(pool, m, true, class_id);
    }
    shell::Answer cancel(int pool, int match) {
        // Cancelling takes the id of the match node, whereas deciding takes the id of one of its
        // sides.
        return call(tree_->cancel, {{"bracketId", match_id(pool, match)}});
    }

    // Reads the medals of all classes together. The fixed order lets the result be compared with a
    // literal list.
    Medals medals() {
        return with_db([](models::Connection& db) {
            Medals all;
            for (auto& r :
                 test::rows(db, "SELECT type, awardee_id FROM medal_awardees ORDER BY type, awardee_id"))
                all.emplace_back(std::stoi(r.at(0)), std::stoi(r.at(1)));
            return all;
        });
    }
    std::vector<std::string> pools() {
        return with_db([&](models::Connection& db) {
            return test::column(
                db, "SELECT pool FROM " + tree_->pools + " WHERE event_class_id = 10 ORDER BY pool");
        });
    }
    // The pool's tree: a match as "<match>(aka,ao)", a leaf as its athlete's number.
    std::string shape(int pool) {
        // If match 3 is the root over matches 1 and 2, and these hold athletes 1 to 4 in turn, the
        // text is "3(1(1,2),2(3,4))".
        return with_db([&](models::Connection& db) {
            // The columns are read by position below: 0 id, 1 match number, 2 aka child, 3 ao
            // child, 4 participant or "_", 5 parent.
            auto nodes = test::rows(
                db,
                "SELECT b.id, ifnull(b.match_num, ''), ifnull(b.lft_uuid, ''), ifnull(b.rgt_uuid, ''),"
                " ifnull(b." +
                    tree_->participant + ", '_'), ifnull(b.parent_id, '') FROM " + tree_->nodes + " b JOIN " +
                    tree_->pools + " t ON t.id = b." + tree_->pool_fk +
                    " WHERE t.event_class_id = 10"
                    " AND t.pool = " +
                    std::to_string(pool));
            // A std::function, so that the lambda can call itself through the captured name.
            std::function<std::string(const std::string&)> draw = [&](const std::string& id) -> std::string {
                for (auto& n : nodes) {
                    if (n[0] != id) continue;
                    // No match number means a leaf, shown by its participant, or "_" if it has
                    // none.
                    if (n[1].empty()) return n[4];
                    // A match shows its number and never who has reached it, so deciding matches
                    // alone does not change the shape.
                    return n[1] + "(" + draw(n[2]) + "," + draw(n[3]) + ")";
                }
                // Marks a child id that is empty or names no node of this pool.
                return "?";
            };
            // The first node without a parent is taken as the root and drawn from there.
            for (auto& n : nodes)
                if (n[5].empty()) return draw(n[0]);
            return std::string("empty");
        });
    }
    // Covers the pool, node and medal tables of the current tree for all classes, so a change in
    // another class shows as well.
    std::vector<std::vector<std::string>> dump() {
        return with_db([&](models::Connection& db) {
            std::vector<std::vector<std::string>> all;
            for (auto table : {tree_->pools, tree_->nodes, std::string("medal_awardees")})
                for (auto& r : test::rows(db, std::string("SELECT * FROM ") + table + " ORDER BY id"))
                    all.push_back(r);
            return all;
        });
    }
};

// The scenario table over the three trees.
class BracketScenario : public KumiteScenario, public ::testing::WithParamInterface<const BracketTree*> {
  protected:
    // The tree is chosen in the constructor, which runs before SetUp, so everything the fixture
    // does already uses the right tables.
    BracketScenario() { tree_ = GetParam(); }
};

}  // namespace quorvanel::test
