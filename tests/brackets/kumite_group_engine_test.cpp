// The team-kumite status engine and its undo through the real commands. The decision rules are the
// shared engine's (their scenarios run in the kumite tests); here the team adapter: a team moves up
// with its review allowance, medals go to teams as "group", pools are team pools, the events carry
// team nodes, and a refused or failed command changes no row.
#include <gtest/gtest.h>

#include <functional>

#include "models/brackets/pool_builders.hpp"
#include "tests/command_support.hpp"

namespace quorvanel::app::kumite_group_engine_test {
namespace {

using test::exec_or_fail;
using Medals = std::vector<std::pair<int, int>>;  // (type, team), sorted

using test::B;
using test::G;
using test::S;

// Drives the decide, cancel and information commands of team kumite on a seeded database and
// checks the rows and events they leave. A test first calls add_pools, then names matches by pool
// and match number; match_id and side_id look up the node ids the commands want. A match's node
// holds its winner, and in a larger pool that same node is a side of the next match, so deciding
// one match fills the next. The database and the queue of sent events are shared by the steps of a
// test, so drain() must empty the queue before a step whose own events, or silence, are checked.
class KumiteGroupScenario : public test::CommandFixture {
  protected:
    // Team class 30, "regular"; teams 1..8 ("T<n>"), team n with the members 10n+1 and 10n+2.
    void SetUp() override {
        // The base fixture is set up first, because the inserts below go through its database.
        CommandFixture::SetUp();
        std::string sql =
            "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
            " VALUES (30, 1, 'Team kumite', 'kumite', 'group', 'regular', 'c30');";
        // Ids are built from the team number: team 3 gets members 31 and 32, whose second column
        // is 131 and 132. Tests can therefore tell a member's team from its id.
        for (int t = 1; t <= 8; ++t) {
            const auto n = std::to_string(t);
            sql += "INSERT INTO contingent_teams VALUES (" + n + ", 100, 'T" + n + "', 'North', 30);";
            for (int m = 1; m <= 2; ++m) {
                const auto id = std::to_string(10 * t + m);
                sql += "INSERT INTO athlete_team VALUES (" + id + ", 1" + id + ", 'M" + id +
                       "', 'm', 'Dojo', 0, " + n + ");";
            }
        }
        with_db([&](models::Connection& db) {
            // Class 30 is inserted under event 1, so the event rows have to be there before the
            // collected SQL runs.
            test::insert_event_with_classes(db);
            exec_or_fail(db, sql);
        });
    }

    // Elimination pools 0, 1, ... of the given sizes, drawn as trees over the teams numbered on from 1.
    void add_pools(const std::vector<int>& sizes) {
        // The team counter runs on across pools: sizes {2, 2} put teams 1 and 2 in pool 0 and
        // teams 3 and 4 in pool 1. SetUp stores eight teams, so the sizes may add up to at most 8.
        with_db([&](models::Connection& db) {
            int team = 1;
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                std::vector<models::KumiteGroupBracket> entrants(static_cast<std::size_t>(sizes[i]));
                for (auto& e : entrants) e.team_id = team++;
                models::KumiteTournament pool;
                pool.id = "p" + std::to_string(i);
                pool.event_class_id = 30;
                pool.pool = static_cast<std::int32_t>(i);
                pool.checksum = "ck";
                auto stored = models::create_group_pool_tree(db, pool, entrants);
                // A failed ASSERT leaves only this lambda, not the test that called add_pools; the
                // later pools are then not built and the test runs on.
                ASSERT_TRUE(stored) << stored.error().text();
            }
        });
    }

    // The first value of the first row, or an empty string when no row matches. A lookup of a
    // match that does not exist therefore does not stop the test here; the empty id goes on into
    // the next query or command.
    std::string one(const std::string& sql) {
        auto found = values(sql);
        return found.empty() ? std::string() : found.at(0);
    }
    std::string match_id(int pool, int match) {
        return one(
            "SELECT b.id FROM kumite_group_brackets b JOIN kumite_tournaments t ON t.id = "
            "b.kumite_tournament_id"
            " WHERE t.event_class_id = 30 AND t.pool = " +
            std::to_string(pool) + " AND b.match_num = " + std::to_string(match));
    }
    // Aka is the left link of the match node and ao the right one. In a pool of four, side_id(0,
    // 3, false) is the node of match 2, since the final's ao side is that match's winner.
    std::string side_id(int pool, int match, bool aka) {
        return one(std::string("SELECT ") + (aka ? "lft_uuid" : "rgt_uuid") +
                   " FROM kumite_group_brackets WHERE id = '" + match_id(pool, match) + "'");
    }
    // The command takes the node of a side, not of the match. This helper names aka's node in both
    // cases, so a win for ao is sent as aka being the "loser".
    shell::Answer decide(int pool, int match, bool aka_wins = true) {
        return call("update_kumite_group_status",
                    {{"bracketId", side_id(pool, match, true)}, {"status", aka_wins ? "winner" : "loser"}});
    }
    // For steps that must succeed on the way to a check. The ASSERT ends only this helper, so its
    // message carries pool and match to show which step of a longer run failed.
    void decide_ok(int pool, int match, bool aka_wins = true) {
        auto answer = decide(pool, match, aka_wins);
        ASSERT_TRUE(answer.ok) << "pool " << pool << " match " << match << ": " << answer.json;
        EXPECT_EQ(answer.json, "null");
    }
    // Unlike a decision, a cancel takes the node of the match itself; the node of a first-round
    // side is answered with "Record not found".
    shell::Answer cancel(int pool, int match) {
        return call("cancel_kumite_group_status", {{"bracketId", match_id(pool, match)}});
    }
    Json info(int pool, int match) {
        return ok("get_kumite_group_bracket_information", {{"bracketId", match_id(pool, match)}});
    }

    // Every medal row must be a "group" medal of class 30 without athlete texts.
    Medals medals() {
        EXPECT_EQ(count("medal_awardees",
                        "category != 'group' OR event_class_id != 30 OR athlete_name IS NOT NULL"),
                  0);
        // The rows come sorted by type and then team, so expected lists must be written in that
        // order: {B, 2} before {B, 3}.
        Medals all;
        for (auto& r : query("SELECT type, awardee_id FROM medal_awardees ORDER BY type, awardee_id"))
            all.emplace_back(std::stoi(r.at(0)), std::stoi(r.at(1)));
        return all;
    }
    std::vector<std::string> pools() {
        return values("SELECT pool FROM kumite_tournaments WHERE event_class_id = 30 ORDER BY pool");
    }
    // Gives team and review allowance as one text, "1/0" for team 1 with the allowance used up and
    // "NULL/1" for an empty node. The ifnull is needed because joining a NULL with || would make
    // the whole text NULL.
    std::string team_of(const std::string& node) {
        return one(
            "SELECT ifnull(team_id, 'NULL') || '/' || vr_status FROM kumite_group_brackets WHERE id = '" +
            node + "'");
    }
};

TEST_F(KumiteGroupScenario, one_pool_runs_to_group_medals_of_the_teams_and_the_undo_takes_them_back) {
    add_pools({4});  // 1(T1,T2), 2(T3,T4), 3 the final
    // An untouched node holds 1, so T1's allowance is set to 0 first. Otherwise a node that never
    // received the value would look the same as one that did.
    exec("UPDATE kumite_group_brackets SET vr_status = 0 WHERE id = '" + side_id(0, 1, true) + "'");
    decide_ok(0, 1);
    // The team moves up with its review allowance; the semifinal's loser takes its bronze.
    EXPECT_EQ(team_of(match_id(0, 1)), "1/0");
    EXPECT_EQ(medals(), (Medals{{B, 2}}));
    auto sent = drain();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "kumite-group-status-updated");
    const auto node = Json::parse(sent[0].data);
    // The event carries the match node the winner moved into, not the side node that was sent with
    // the command.
    EXPECT_EQ(node["id"], match_id(0, 1));
    EXPECT_EQ(node["team_id"], 1);
    EXPECT_EQ(node["team"]["name"], "T1");
    EXPECT_EQ(node["team"]["members"].size(), 2u);
    EXPECT_EQ(sent[1].name, "change-medal-awardees");
    const auto change = Json::parse(sent[1].data);
    EXPECT_EQ(change["event_class"]["id"], 30);
    ASSERT_EQ(change["medals"].size(), 1u);

    decide_ok(0, 2, false);  // T4 wins, T3 takes bronze
    decide_ok(0, 3, false);  // T4 wins the final
    EXPECT_EQ(medals(), (Medals{{G, 4}, {S, 1}, {B, 2}, {B, 3}}));
    // With a single pool its last match already settles the class, so no further pool is drawn.
    EXPECT_EQ(pools(), (std::vector<std::string>{"0"}));
    drain();

    const auto decided = dump();
    // Match 1 feeds the final, which is decided, so it cannot be undone before the final is. The
    // dump and the empty queue show that the refusal left no trace.
    fails_with("cancel_kumite_group_status", {{"bracketId", match_id(0, 1)}}, "Match cannot be cancelled");
    EXPECT_EQ(dump(), decided);
    EXPECT_TRUE(drain().empty());
    ASSERT_TRUE(cancel(0, 3).ok);
    // Undoing the final takes back only the two medals it gave; those of the semifinal losers
    // stay.
    EXPECT_EQ(medals(), (Medals{{B, 2}, {B, 3}}));
    EXPECT_EQ(team_of(match_id(0, 3)), "NULL/1");
    // The undo must also clear the win and loss marks on the two sides, or the final would still
    // count as decided.
    EXPECT_EQ(one("SELECT count(*) FROM kumite_group_brackets WHERE status IS NOT NULL AND parent_id = '" +
                  match_id(0, 3) + "'"),
              "0");
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"kumite-group-status-updated", "change-medal-awardees"}));
    ASSERT_TRUE(cancel(0, 1).ok);
    // The emptied node returns to allowance 1, although T1's own slot below it still holds 0.
    EXPECT_EQ(team_of(match_id(0, 1)), "NULL/1");
    EXPECT_EQ(medals(), (Medals{{B, 3}}));
    // Decided again, the match gives the same.
    decide_ok(0, 1);
    decide_ok(0, 3);
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 4}, {B, 2}, {B, 3}}));
}

TEST_F(KumiteGroupScenario, two_pools_draw_the_team_final_and_its_undo_deletes_it) {
    add_pools({2, 2});  // pool 0: 1(T1,T2); pool 1: 1(T3,T4)
    decide_ok(0, 1);
    // Pool 1 is still open, so no final is drawn yet and no tournament event is sent.
    EXPECT_EQ(event_names(),
              (std::vector<std::string>{"kumite-group-status-updated", "change-medal-awardees"}));
    decide_ok(1, 1);
    auto sent = drain();
    // The last open pool match also draws the final, announced between the node and the medals.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].name, "kumite-group-status-updated");
    EXPECT_EQ(sent[1].name, "change-tournament");
    EXPECT_EQ(sent[2].name, "change-medal-awardees");
    const auto drawn = Json::parse(sent[1].data);
    EXPECT_EQ(drawn["tournament"]["pool"], 10000);
    EXPECT_EQ(drawn["event_class"]["id"], 30);
    // A tree for two teams has three nodes, the match and its two sides.
    ASSERT_EQ(drawn["tournament"]["brackets"].size(), 3u);
    EXPECT_EQ(pools(), (std::vector<std::string>{"0", "1", "10000"}));
    // The final's slots hold the two pool winners, the first pool's on aka.
    EXPECT_EQ(team_of(side_id(10000, 1, true)), "1/1");
    EXPECT_EQ(team_of(side_id(10000, 1, false)), "3/1");

    decide_ok(10000, 1, false);
    EXPECT_EQ(medals(), (Medals{{G, 3}, {S, 1}, {B, 2}, {B, 4}}));
    // The undo reaches across pools: a pool match is locked by a decided final just as by a later
    // match of its own tree.
    EXPECT_FALSE(info(1, 1)["cancelable"].get<bool>());  // the final drawn from it is decided
    fails_with("cancel_kumite_group_status", {{"bracketId", match_id(1, 1)}}, "Match cannot be cancelled");
    ASSERT_TRUE(cancel(10000, 1).ok);
    EXPECT_TRUE(info(1, 1)["cancelable"].get<bool>());
    drain();
    ASSERT_TRUE(cancel(1, 1).ok);
    sent = drain();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].name, "delete-tournament");
    EXPECT_EQ(Json::parse(sent[1].data)["tournament"]["pool"], 10000);
    EXPECT_EQ(pools(), (std::vector<std::string>{"0", "1"}));
    // Two pools of three nodes are left; the final's three went with it. Only T4's medal is taken
    // back, as T2's comes from pool 0.
    EXPECT_EQ(count("kumite_group_brackets"), 6);
    EXPECT_EQ(medals(), (Medals{{B, 2}}));
}

TEST_F(KumiteGroupScenario, a_referchange_semifinal_draws_a_ladder_of_the_teams_its_winner_beat) {
    // The system is set before any match is decided, because the decision of the semifinal depends
    // on it.
    exec("UPDATE event_classes SET tournament_system = 'referchange' WHERE id = 30");
    add_pools({8});
    // Aka wins each time, so T1, T3, T5 and T7 come through matches 1 to 4, and match 5 is T1
    // against T3.
    for (int m = 1; m <= 5; ++m) decide_ok(0, m);
    // T1 beat T2, then T3 in the left semifinal (match 5): they meet in the left ladder, no bronze.
    EXPECT_EQ(pools(), (std::vector<std::string>{"0", "1000"}));
    EXPECT_EQ(team_of(side_id(1000, 1, true)), "2/1");
    EXPECT_EQ(team_of(side_id(1000, 1, false)), "3/1");
    EXPECT_EQ(medals(), Medals{});
    drain();
    // The ladder exists only through match 5, so undoing that match deletes it. No medal was
    // given, hence no medal event.
    ASSERT_TRUE(cancel(0, 5).ok);
    EXPECT_EQ(event_names(), (std::vector<std::string>{"kumite-group-status-updated", "delete-tournament"}));
    EXPECT_EQ(pools(), (std::vector<std::string>{"0"}));
}

TEST_F(KumiteGroupScenario, refused_decisions_and_cancels_change_nothing) {
    add_pools({4});
    decide_ok(0, 1);
    decide_ok(0, 2);
    // Match 2's node is the ao side of match 3. Emptying it by hand gives a match with one side
    // filled, which the "empty side" case needs; the dump is taken afterwards so that this edit is
    // part of the baseline.
    exec("UPDATE kumite_group_brackets SET team_id = NULL WHERE id = '" + match_id(0, 2) + "'");
    drain();
    const auto before = dump();
    expect_refused_unchanged(
        {
            {"decided again", [&] { return decide(0, 1, false); }, "Match already decided"},
            {"other side again",
             [&] {
                 return call("update_kumite_group_status",
                             {{"bracketId", side_id(0, 1, false)}, {"status", "winner"}});
             },
             "Match already decided"},
            {"empty side", [&] { return decide(0, 3); },
             "Both sides must be filled before deciding the match"},
            {"unknown node",
             [&] {
                 return call("update_kumite_group_status", {{"bracketId", "nope"}, {"status", "winner"}});
             },
             "Record not found"},
            {"team slot",
             [&] {
                 return call("cancel_kumite_group_status", {{"bracketId", side_id(0, 1, true)}});
             },
             "Record not found"},
        },
        [&] { return dump(); });
    // A match never decided: nothing to undo, nothing sent.
    auto undecided = cancel(0, 3);
    // This is a success with nothing done, not a refusal, so it is checked apart from the cases
    // above.
    EXPECT_TRUE(undecided.ok);
    EXPECT_EQ(undecided.json, "null");
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(drain().empty());
}

TEST_F(KumiteGroupScenario, a_write_that_fails_mid_command_leaves_every_row_and_sends_no_event) {
    add_pools({2, 2});
    // With pool 0 decided, deciding pool 1 has to write both a medal and the final pool, so either
    // insert can be made to fail. It also gives the third case a medal to delete.
    decide_ok(0, 1);
    drain();
    // The first two cases decide the same match, which works only because the failed command
    // leaves it undecided.
    expect_failed_writes_undone(
        {
            // The status and the advance are written before the medal and the final pool fail.
            {"update_kumite_group_status",
             {{"bracketId", side_id(1, 1, true)}, {"status", "winner"}},
             failing("INSERT", "medal_awardees")},
            {"update_kumite_group_status",
             {{"bracketId", side_id(1, 1, true)}, {"status", "winner"}},
             failing("INSERT", "kumite_tournaments")},
            {"cancel_kumite_group_status",
             {{"bracketId", match_id(0, 1)}},
             failing("DELETE", "medal_awardees")},
        },
        [&] { return dump(); }, [](const std::string&) {});
}

TEST_F(KumiteGroupScenario, bracket_information_shows_the_teams_their_bouts_and_whether_it_may_be_cancelled) {
    add_pools({4});
    // One bout in match 1: T1's member 11 against T2's member 21, a point on the aka side.
    exec(
        "INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('bl', 11), ('br', 21);"
        "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id)"
        " VALUES ('b1', '" +
        match_id(0, 1) +
        "', 1, 'bl', 'br');"
        "INSERT INTO kumite_group_scores (id, kumite_group_side_id, time, score, created_at)"
        " VALUES ('s1', 'bl', 5, 'ippon', '2025-06-01 09:00:00')");
    auto first = info(0, 1);
    // A match not yet decided also counts as cancelable, in line with the cancel that succeeds
    // without doing anything.
    EXPECT_TRUE(first["cancelable"].get<bool>());
    EXPECT_TRUE(first["bracket"]["team"].is_null());
    EXPECT_EQ(first["bracket"]["aka"]["team"]["name"], "T1");
    EXPECT_EQ(first["bracket"]["ao"]["team"]["members"].size(), 2u);
    ASSERT_EQ(first["bracket"]["matches"].size(), 1u);
    const auto bout = first["bracket"]["matches"][0];
    EXPECT_EQ(bout["lft_side"]["athlete_team"]["id"], 11);
    EXPECT_EQ(bout["lft_side"]["scores"].size(), 1u);
    // A side without points gives an empty array, not null.
    EXPECT_EQ(bout["rgt_side"]["scores"], Json::array());
    EXPECT_EQ(first["next_id"], match_id(0, 2));
    EXPECT_TRUE(first["prev_id"].is_null());
    // Of the pool's three matches, two are still to come besides this one.
    EXPECT_EQ(first["upcomings"].size(), 2u);
    EXPECT_EQ(first["event_class"]["id"], 30);
    EXPECT_EQ(first["tournament"]["pool"], 0);

    decide_ok(0, 1);
    EXPECT_TRUE(info(0, 1)["cancelable"].get<bool>());  // the final is still open
    EXPECT_EQ(info(0, 1)["bracket"]["team"]["name"], "T1");
    decide_ok(0, 2);
    decide_ok(0, 3);
    // The final is decided now, so only the final itself may be undone.
    EXPECT_FALSE(info(0, 1)["cancelable"].get<bool>());
    EXPECT_TRUE(info(0, 3)["cancelable"].get<bool>());
    fails_with("get_kumite_group_bracket_information", {{"bracketId", side_id(0, 1, true)}},
               "Record not found");

    // A bout that lost a side is reported, never dropped from the list.
    exec(
        "PRAGMA foreign_keys = OFF; DELETE FROM kumite_group_sides WHERE id = 'br'; PRAGMA foreign_keys = "
        "ON;");
    // Foreign keys are off during the delete so that bout b1 can keep pointing at the missing
    // side. The check asks only for some error text, not for its wording.
    EXPECT_NE(refused("get_kumite_group_bracket_information", {{"bracketId", match_id(0, 1)}}), "");
}

}  // namespace
}  // namespace quorvanel::app::kumite_group_engine_test
