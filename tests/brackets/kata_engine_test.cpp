// The kata status engine and its undo through the real commands. The decision rules are the shared
// engine's and run through their scenarios in the kumite tests; here what kata adds: a node held by
// an athlete or a contingent team, the six participant columns moving up, the medal's awardee and
// category, the losers and earlier opponents found by the team in team kata, the kata events, and the
// bracket information's cancelable flag.
#include <gtest/gtest.h>

#include <functional>

#include "models/brackets/pool_builders.hpp"
#include "tests/command_support.hpp"

namespace quorvanel::app::kata_engine_test {
namespace {

using test::B;
using test::exec_or_fail;
using test::G;
using test::S;
// (type, awardee, category), sorted
using KataMedals = std::vector<std::tuple<int, int, std::string>>;

// A test names the fields it is about; set_class writes all three to class 20, beside a
// sub_category that stays 'regular'.
struct KataClass {
    // Not what the medals show as it stands: a class of 'single' gives medals of category
    // 'single', while 'senior' and 'group' give 'group'.
    std::string category = "single";
    std::string system = "single";  // tournament_system: "referchange" draws repechage ladders
    std::string mode = "multiple";  // referchange_mode: "single" plays one bronze final
};

class KataScenario : public test::CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // set_class runs an UPDATE, which succeeds without touching anything when the row is
        // absent, so class 20 has to be in the database before a test body starts.
        with_db([](models::Connection& db) { test::insert_event_with_classes(db); });
    }

    void set_class(const KataClass& c) {
        exec("UPDATE event_classes SET category = '" + c.category + "', sub_category = 'regular'," +
             " tournament_system = '" + c.system + "', referchange_mode = '" + c.mode + "' WHERE id = 20");
    }

    // Pool 0 of class 20 as a tree over `entrants` participants numbered from 1: athlete n named "A<n>"
    // or contingent team n (named "T<n>", members 10n and 10n + 1).
    void add_pool(int entrants, bool teams) {
        // The draw keeps the list's order: with 4 entrants match 1 is 1 against 2, match 2 is 3
        // against 4 and match 3 the final. The expected medals count on that.
        with_db([&](models::Connection& db) {
            std::vector<models::KataBracket> list(static_cast<std::size_t>(entrants));
            for (int n = 1; n <= entrants; ++n) {
                auto& e = list[static_cast<std::size_t>(n - 1)];
                const auto id = std::to_string(n);
                if (teams) {
                    // Digits are joined as text, so n = 2 gives members "20" and "21". The team's
                    // row goes in ahead of the members that name it.
                    exec_or_fail(db, "INSERT INTO contingent_teams VALUES (" + id + ", 1, 'T" + id +
                                         "', 'C', 20); INSERT INTO athlete_team VALUES (" + id + "0, " + id +
                                         "0, 'M', 'm', 'S', 1, " + id + "), (" + id + "1, " + id +
                                         "1, 'N', 'n', 'S', 1, " + id + ");");
                    e.type_ = "team";
                    e.contingent_team_id = n;
                } else {
                    e.type_ = "athlete";
                    e.athlete_id = n;
                    e.athlete_name = "A" + id;
                    e.athlete_school = "School";
                }
            }
            // The pool's id is the fixed "p0", so a test that draws twice has to delete
            // kata_tournaments in between.
            models::KataTournament pool{"p0", 20, 0, false, "ck"};
            auto stored = models::create_kata_pool_tree(db, pool, list);
            ASSERT_TRUE(stored) << stored.error().text();
        });
    }

    // A query without a row gives an empty string, so a missing pool or match does not throw here
    // but reaches the caller as an empty id.
    std::string query_one(const std::string& sql) {
        auto found = values(sql);
        return found.empty() ? std::string() : found.at(0);
    }
    // Match numbers repeat from pool to pool, hence the filter on class and pool. Participants'
    // leaves have no match_num; side_id reaches them through their match.
    std::string match_id(int pool, int match) {
        return query_one(
            "SELECT b.id FROM kata_brackets b JOIN kata_tournaments t ON t.id = b.kata_tournament_id"
            " WHERE t.event_class_id = 20 AND t.pool = " +
            std::to_string(pool) + " AND b.match_num = " + std::to_string(match));
    }
    std::string side_id(int pool, int match, bool aka) {
        return query_one(std::string("SELECT ") + (aka ? "lft_uuid" : "rgt_uuid") +
                         " FROM kata_brackets WHERE id = '" + match_id(pool, match) + "'");
    }
    // count(match_num) skips the NULLs of the leaves: a tree of 4 entrants has 7 nodes and gives
    // 3. A pool that does not exist counts 0, so stoi still has a number to read.
    int matches_of(int pool) {
        return std::stoi(
            query_one("SELECT count(match_num) FROM kata_brackets b JOIN kata_tournaments t ON"
                      " t.id = b.kata_tournament_id WHERE t.event_class_id = 20 AND t.pool = " +
                      std::to_string(pool)));
    }

    // The command takes the node of the winning side, not the match, while cancel below takes the
    // match itself.
    shell::Answer decide(int pool, int match, bool aka_wins = true) {
        return call("update_kata_status",
                    {{"bracketId", side_id(pool, match, aka_wins)}, {"status", "winner"}});
    }
    // The assertion ends this helper only: after a failure the calling test runs on, with the
    // failure recorded.
    void decide_ok(int pool, int match, bool aka_wins = true) {
        auto answer = decide(pool, match, aka_wins);
        ASSERT_TRUE(answer.ok) << "pool " << pool << " match " << match << ": " << answer.json;
    }
    void play(int pool) {
        // Ascending order matters: a match can be decided only when both its sides are filled, and
        // later numbers get theirs from earlier winners. With 4 entrants, match 3 waits for 1 and
        // 2.
        for (int m = 1; m <= matches_of(pool); ++m) decide_ok(pool, m);
    }
    shell::Answer cancel(int pool, int match) {
        return call("cancel_kata_status", {{"bracketId", match_id(pool, match)}});
    }
    bool cancelable(int pool, int match) {
        return ok("get_kata_bracket_information", {{"bracketId", match_id(pool, match)}})["cancelable"]
            .get<bool>();
    }

    // Sorted by type and then awardee, so gold comes first and two bronzes stand in order of
    // participant number, whichever was awarded first.
    KataMedals medals() {
        KataMedals all;
        for (auto& r : query("SELECT type, awardee_id, category FROM medal_awardees ORDER BY 1, 2"))
            all.emplace_back(std::stoi(r.at(0)), std::stoi(r.at(1)), r.at(2));
        return all;
    }
    std::vector<std::string> pools() {
        return values("SELECT pool FROM kata_tournaments WHERE event_class_id = 20 ORDER BY pool");
    }
    // The pool's tree: a match as "<match>(aka,ao)", a leaf as its participant's number.
    std::string shape(int pool) {
        // NULLs are read as empty strings, which is how the code below tells a leaf (no match_num)
        // and the root (no parent_id). A leaf without a participant prints as '_'.
        auto nodes = query(
            "SELECT b.id, ifnull(b.match_num, ''), ifnull(b.lft_uuid, ''), ifnull(b.rgt_uuid, ''),"
            " coalesce(b.athlete_id, b.contingent_team_id, '_'), ifnull(b.parent_id, '') FROM kata_brackets b"
            " JOIN kata_tournaments t ON t.id = b.kata_tournament_id WHERE t.event_class_id = 20"
            " AND t.pool = " +
            std::to_string(pool));
        // std::function lets the lambda call itself. Four entrants draw as "3(1(1,2),2(3,4))". A
        // match prints its number and sides even when a winner has moved into it, so decisions
        // leave the shape as it was.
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
        return "empty";
    }
};

TEST_F(KataScenario, athlete_pool_runs_to_medals_of_the_class_category_and_the_undone_final_takes_its_back) {
    for (const std::string category : {"single", "senior"}) {
        SCOPED_TRACE(category);
        exec("DELETE FROM kata_tournaments; DELETE FROM medal_awardees;");
        const std::string kind = category == "single" ? "single" : "group";
        set_class({.category = category});
        add_pool(4, false);
        decide_ok(0, 1);
        decide_ok(0, 2, false);  // athlete 4 beats 3
        drain();
        auto answer = decide(0, 3);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(Json::parse(answer.json)["id"], match_id(0, 3));  // the match, not the side
        // Athletes 1 and 4 meet in the final. The bronzes of 2 and 3 date from the semifinals:
        // with mode 'multiple' both losers get one there and then.
        EXPECT_EQ(medals(), (KataMedals{{G, 1, kind}, {S, 4, kind}, {B, 2, kind}, {B, 3, kind}}));
        EXPECT_EQ(query_one("SELECT athlete_name || athlete_school FROM medal_awardees WHERE type = 1"),
                  "A1School");
        auto sent = drain();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].name, "kata-status-updated");
        const auto match = Json::parse(sent[0].data);
        EXPECT_EQ(match["athlete_id"], 1);
        EXPECT_EQ(match["athlete_school"], "School");
        // An athlete's match carries the team key with a null value; after the undo below, the key
        // is missing altogether.
        EXPECT_TRUE(match.contains("team") && match["team"].is_null());
        EXPECT_EQ(sent[1].name, "change-medal-awardees");
        EXPECT_EQ(Json::parse(sent[1].data)["medals"].size(), 4u);

        auto undone = cancel(0, 3);
        ASSERT_TRUE(undone.ok) << undone.json;
        EXPECT_EQ(undone.json, "null");
        EXPECT_EQ(medals(), (KataMedals{{B, 2, kind}, {B, 3, kind}}));
        sent = drain();
        ASSERT_EQ(sent.size(), 2u);
        const auto emptied = Json::parse(sent[0].data);
        EXPECT_TRUE(emptied["athlete_id"].is_null());
        EXPECT_TRUE(emptied["athlete_name"].is_null());
        EXPECT_FALSE(emptied.contains("team"));
        EXPECT_EQ(sent[1].name, "change-medal-awardees");
        // count(status) passes over NULLs, so 0 means that neither finalist keeps a status from
        // the undone decision.
        EXPECT_EQ(
            query_one("SELECT count(status) FROM kata_brackets WHERE parent_id = '" + match_id(0, 3) + "'"),
            "0");
    }
}

TEST_F(KataScenario, team_pool_medals_go_to_the_teams_and_the_bronze_final_is_drawn_from_the_losing_teams) {
    set_class({.category = "group", .mode = "single"});
    add_pool(4, true);
    decide_ok(0, 1);
    drain();
    decide_ok(0, 2, false);             // team 4 beats 3
    EXPECT_EQ(medals(), KataMedals{});  // the semifinal losers meet in the bronze final
    auto sent = drain();
    // The second semifinal completes the pair of losers, so the new pool follows its status event.
    // No medal event comes, as no medal was given.
    ASSERT_EQ(sent.size(), 2u);
    const auto match = Json::parse(sent[0].data);
    EXPECT_EQ(match["contingent_team_id"], 4);
    EXPECT_TRUE(match["athlete_id"].is_null());
    EXPECT_EQ(match["team"]["members"].size(), 2u);
    ASSERT_EQ(sent[1].name, "change-tournament");
    const auto drawn = Json::parse(sent[1].data);
    EXPECT_EQ(drawn["tournament"]["pool"], 1002);
    EXPECT_EQ(drawn["tournament"]["brackets"].size(), 3u);
    EXPECT_EQ(shape(1002), "1(2,3)");  // the left semifinal's loser is aka
    // Team 2 wins as aka and takes the one bronze; team 3 goes without. The final then goes to the
    // ao side, so 4 has gold and 1 silver.
    play(1002);
    decide_ok(0, 3, false);
    EXPECT_EQ(medals(), (KataMedals{{G, 4, "group"}, {S, 1, "group"}, {B, 2, "group"}}));

    // Undoing the final takes back the teams' rows: found by the class's category and the team id.
    ASSERT_TRUE(cancel(0, 3).ok);
    EXPECT_EQ(medals(), (KataMedals{{B, 2, "group"}}));
    EXPECT_EQ(query_one("SELECT count(*) FROM kata_brackets WHERE id = '" + match_id(0, 3) +
                        "' AND contingent_team_id IS NULL"),
              "1");
}

TEST_F(KataScenario, referchange_ladder_is_drawn_from_the_semifinal_winners_earlier_opponents) {
    for (const bool teams : {false, true}) {
        SCOPED_TRACE(teams ? "teams" : "athletes");
        exec("DELETE FROM kata_tournaments; DELETE FROM medal_awardees; DELETE FROM contingent_teams;");
        set_class({.category = teams ? "group" : "single", .system = "referchange"});
        add_pool(8, teams);
        // Matches 1 to 4 are the first round and 5 the left semifinal. Participant 1 wins it after
        // beating 2 and then 3, so those two form the ladder. Match 6 is still open, so the right
        // half has none yet.
        for (int m = 1; m <= 5; ++m) decide_ok(0, m);
        EXPECT_EQ(pools(), (std::vector<std::string>{"0", "1000"}));
        EXPECT_EQ(shape(1000), "1(2,3)");
        drain();
        ASSERT_TRUE(cancel(0, 5).ok);
        EXPECT_EQ(pools(), (std::vector<std::string>{"0"}));
        EXPECT_EQ(event_names(), (std::vector<std::string>{"kata-status-updated", "delete-tournament"}));
    }
}

TEST_F(KataScenario, refused_decisions_and_cancels_change_nothing_and_send_nothing) {
    set_class({});
    add_pool(4, false);
    decide_ok(0, 1);
    drain();
    const auto before = dump();
    struct Case {
        std::string what;
        std::function<shell::Answer()> run;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"decided again", [&] { return decide(0, 1, false); }, "Match already decided"},
        {"empty side", [&] { return decide(0, 3); }, "Both sides must be filled before deciding the match"},
        {"unknown node",
         [&] {
             return call("update_kata_status", {{"bracketId", "nope"}, {"status", "winner"}});
         },
         "Record not found"},
    };
    for (const auto& c : cases) {
        auto answer = c.run();
        EXPECT_FALSE(answer.ok) << c.what;
        // A failed command answers with its message as a JSON string, hence the added quotes.
        EXPECT_EQ(answer.json, "\"" + c.error + "\"") << c.what;
        EXPECT_EQ(dump(), before) << c.what;
        EXPECT_TRUE(drain().empty()) << c.what;
    }
    // With the rest of the pool decided, the final holds a winner, and that blocks the undo of
    // match 1 below it.
    decide_ok(0, 2);
    decide_ok(0, 3);
    drain();
    const auto decided = dump();
    EXPECT_EQ(refused("cancel_kata_status", {{"bracketId", match_id(0, 1)}}), "Match cannot be cancelled");
    EXPECT_EQ(dump(), decided);
    EXPECT_TRUE(drain().empty());
}

TEST_F(KataScenario, an_athlete_id_wider_than_a_medal_awardee_id_fails_the_decision_and_changes_nothing) {
    set_class({});
    add_pool(4, false);
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1, the id of another entrant. Nothing
    // is decided yet, so just the leaf of athlete 4 changes.
    exec("UPDATE kata_brackets SET athlete_id = 4294967297 WHERE athlete_id = 4");
    drain();
    const auto before = dump();
    // Athlete 3 wins match 2, so the id that does not fit is the loser's, who is due a bronze.
    EXPECT_EQ(refused("update_kata_status", {{"bracketId", side_id(0, 2, true)}, {"status", "winner"}}),
              "Athlete id 4294967297 does not fit a medal awardee id");
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(drain().empty());
}

TEST_F(KataScenario, a_write_that_fails_mid_command_leaves_every_row_and_sends_no_event) {
    set_class({});
    add_pool(4, false);
    decide_ok(0, 1);
    drain();
    // Both commands reach the medals: deciding match 2 inserts the loser's bronze, and cancelling
    // match 1 deletes the one given to athlete 2, which is why match 1 is decided beforehand.
    expect_failed_writes_undone(
        {
            {"update_kata_status",
             {{"bracketId", side_id(0, 2, true)}, {"status", "winner"}},
             failing("INSERT", "medal_awardees")},
            {"cancel_kata_status", {{"bracketId", match_id(0, 1)}}, failing("DELETE", "medal_awardees")},
        },
        [&] { return dump(); }, [](const std::string&) {});
}

TEST_F(KataScenario, bracket_information_shows_cancelable_by_the_match_above_and_the_sides_teams) {
    set_class({.category = "group"});
    add_pool(4, true);
    auto info = ok("get_kata_bracket_information", {{"bracketId", match_id(0, 1)}});
    EXPECT_EQ(info["bracket"]["aka"]["contingent_team_id"], 1);
    EXPECT_EQ(info["bracket"]["aka"]["team"]["members"].size(), 2u);
    EXPECT_EQ(info["bracket"]["ao"]["scores"], Json::array());
    EXPECT_EQ(info["next_id"], match_id(0, 2));
    EXPECT_TRUE(info["prev_id"].is_null());
    EXPECT_EQ(info["upcomings"].size(), 2u);
    EXPECT_EQ(info["event"]["id"], 1);
    EXPECT_EQ(info["event_class"]["id"], 20);
    // True although nothing is decided: the flag says that nothing above stands in the way, not
    // that there is a result to undo.
    EXPECT_TRUE(info["cancelable"].get<bool>());

    decide_ok(0, 1);
    decide_ok(0, 2);
    EXPECT_TRUE(cancelable(0, 1));  // the final is open
    decide_ok(0, 3);
    EXPECT_FALSE(cancelable(0, 1));  // the final holds its winning team
    auto last = ok("get_kata_bracket_information", {{"bracketId", match_id(0, 3)}});
    EXPECT_TRUE(last["cancelable"].get<bool>());
    EXPECT_TRUE(last["next_id"].is_null());
    EXPECT_EQ(last["upcomings"], Json::array());
    ASSERT_TRUE(cancel(0, 3).ok);
    EXPECT_TRUE(cancelable(0, 1));
    // A participant's leaf is a node of the tree but not a match, so it has no bracket
    // information.
    EXPECT_EQ(refused("get_kata_bracket_information", {{"bracketId", side_id(0, 1, true)}}),
              "Record not found");
}

}  // namespace
}  // namespace quorvanel::app::kata_engine_test
