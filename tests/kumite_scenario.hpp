#pragma once
// A kumite class run through the real commands: pools drawn from numbered athletes, a script of
// decisions (the aka side wins unless told otherwise), and what the class then holds: its medals, its
// pools, the shape of a pool, and every row of its tables for the checks that a refused or failed
// command changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "models/helpers.hpp"
#include "models/pool_builders.hpp"
#include "tests/command_support.hpp"

namespace quorvanel::test {

using Medals = std::vector<std::pair<int, int>>;  // (type, athlete), sorted

struct ClassSetup {
    std::string sub_category = "regular";
    std::string system = "single";  // tournament_system: "referchange" draws repechage ladders
    std::string mode = "multiple";  // referchange_mode: "single" plays one bronze final
    bool botb = false;
};

class KumiteScenario : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        with_db([](models::Connection& db) { test::insert_event_with_classes(db); });
    }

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
        with_db([&](models::Connection& db) {
            int athlete = first;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                std::vector<models::KumiteBracket> entrants(static_cast<std::size_t>(sizes[i]));
                for (auto& e : entrants) {
                    e.athlete_id = athlete;
                    e.athlete_name = "A" + std::to_string(athlete++);
                }
                models::KumiteTournament pool;
                pool.id = "c" + std::to_string(class_id) + "p" + std::to_string(i);
                pool.event_class_id = class_id;
                pool.pool = static_cast<std::int32_t>(i);
                pool.checksum = "ck";
                auto stored = models::create_kumite_pool_tree(db, pool, entrants);
                ASSERT_TRUE(stored) << stored.error().text();
            }
        });
    }

    std::string query_one(const std::string& sql) {
        return with_db([&](models::Connection& db) {
            auto found = test::column(db, sql);
            return found.empty() ? std::string() : found.at(0);
        });
    }
    std::string match_id(int pool, int match, std::int64_t class_id = 10) {
        return query_one(
            "SELECT b.id FROM kumite_brackets b JOIN kumite_tournaments t ON t.id = b.kumite_tournament_id"
            " WHERE t.event_class_id = " +
            std::to_string(class_id) + " AND t.pool = " + std::to_string(pool) +
            " AND b.match_num = " + std::to_string(match));
    }
    std::string side_id(int pool, int match, bool aka, std::int64_t class_id = 10) {
        return query_one(std::string("SELECT ") + (aka ? "lft_uuid" : "rgt_uuid") +
                         " FROM kumite_brackets WHERE id = '" + match_id(pool, match, class_id) + "'");
    }
    int matches_of(int pool, std::int64_t class_id = 10) {
        return std::stoi(
            query_one("SELECT count(match_num) FROM kumite_brackets b JOIN kumite_tournaments t ON"
                      " t.id = b.kumite_tournament_id WHERE t.event_class_id = " +
                      std::to_string(class_id) + " AND t.pool = " + std::to_string(pool)));
    }

    shell::Answer decide(int pool, int match, bool aka_wins = true, std::int64_t class_id = 10) {
        return call("update_status", {{"bracketId", side_id(pool, match, true, class_id)},
                                      {"status", aka_wins ? "winner" : "loser"}});
    }
    void decide_ok(int pool, int match, bool aka_wins = true, std::int64_t class_id = 10) {
        auto answer = decide(pool, match, aka_wins, class_id);
        ASSERT_TRUE(answer.ok) << "pool " << pool << " match " << match << ": " << answer.json;
    }
    // Every match of the pool in match order, the aka side winning.
    void play(int pool, std::int64_t class_id = 10) {
        const int n = matches_of(pool, class_id);
        for (int m = 1; m <= n; ++m) decide_ok(pool, m, true, class_id);
    }
    shell::Answer cancel(int pool, int match) {
        return call("cancel_status", {{"bracketId", match_id(pool, match)}});
    }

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
        return with_db([](models::Connection& db) {
            return test::column(
                db, "SELECT pool FROM kumite_tournaments WHERE event_class_id = 10 ORDER BY pool");
        });
    }
    // The pool's tree: a match as "<match>(aka,ao)", a leaf as its athlete's number.
    std::string shape(int pool) {
        return with_db([&](models::Connection& db) {
            auto nodes = test::rows(
                db,
                "SELECT b.id, ifnull(b.match_num, ''), ifnull(b.lft_uuid, ''), ifnull(b.rgt_uuid, ''),"
                " ifnull(b.athlete_id, '_'), ifnull(b.parent_id, '') FROM kumite_brackets b JOIN"
                " kumite_tournaments t ON t.id = b.kumite_tournament_id WHERE t.event_class_id = 10"
                " AND t.pool = " +
                    std::to_string(pool));
            std::function<std::string(const std::string&)> draw = [&](const std::string& id) -> std::string {
                for (auto& n : nodes) {
                    if (n[0] != id) continue;
                    if (n[1].empty()) return n[4];
                    return n[1] + "(" + draw(n[2]) + "," + draw(n[3]) + ")";
                }
                return "?";
            };
            for (auto& n : nodes)
                if (n[5].empty()) return draw(n[0]);
            return std::string("empty");
        });
    }
    std::vector<std::vector<std::string>> dump() {
        return with_db([](models::Connection& db) {
            std::vector<std::vector<std::string>> all;
            for (auto table : {"kumite_tournaments", "kumite_brackets", "medal_awardees"})
                for (auto& r : test::rows(db, std::string("SELECT * FROM ") + table + " ORDER BY id"))
                    all.push_back(r);
            return all;
        });
    }
};

inline constexpr int G = 1, S = 2, B = 3;

}  // namespace quorvanel::test
