// The status engine and its undo of the three bracket trees through the real commands: pools drawn from
// numbered athletes, a script of decisions (the aka side wins unless told otherwise), and what the class then
// holds: its medals, its pools, the shape of a pool, the events sent, and every row for the checks
// that a refused or failed command changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "models/brackets/pool_builders.hpp"
#include "tests/kumite_scenario.hpp"

namespace quorvanel::app::kumite_engine_test {
namespace {

using test::B;
using test::BracketScenario;
using test::ClassSetup;
using test::exec_or_fail;
using test::G;
using test::KumiteScenario;
using test::Medals;
using test::S;

TEST_P(BracketScenario, eight_entrants_run_to_medals_and_an_undone_final_decided_again_gives_the_same) {
    set_class({});
    add_pools({8});
    // Eight entrants make quarterfinals 1 to 4, semifinals 5 and 6 and the final 7. With aka
    // winning throughout, 1 beats 3 and 5 beats 7 in the semifinals, hence the two bronzes before
    // the final.
    for (int m = 1; m <= 6; ++m) decide_ok(0, m);
    EXPECT_EQ(medals(), (Medals{{B, 3}, {B, 7}}));
    drain();
    auto first = decide(0, 7);
    ASSERT_TRUE(first.ok) << first.json;
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 5}, {B, 3}, {B, 7}}));
    EXPECT_EQ(event_names(), (std::vector<std::string>{status_event(), "change-medal-awardees"}));

    ASSERT_TRUE(cancel(0, 7).ok);
    EXPECT_EQ(medals(), (Medals{{B, 3}, {B, 7}}));
    EXPECT_EQ(event_names(), (std::vector<std::string>{status_event(), "change-medal-awardees"}));
    auto again = decide(0, 7);
    ASSERT_TRUE(again.ok) << again.json;
    // The whole answer is compared, so the undo has to restore whatever the command reports about
    // the match.
    EXPECT_EQ(again.json, first.json);
    EXPECT_EQ(medals(), (Medals{{G, 1}, {S, 5}, {B, 3}, {B, 7}}));
    EXPECT_EQ(pools(), (std::vector<std::string>{"0"}));
}

TEST_P(BracketScenario, referchange_draws_a_ladder_per_half_from_the_semifinal_winners_opponents) {
    struct Case {
        int entrants;
        std::string mode;
        std::string left_ladder, right_ladder;
        Medals medals;  // once every pool is played
    };
    // A ladder holds those the semifinal winner beat, earliest first. With 16 entrants 1 beats 2,
    // 3 and 5, so 2 meets 3 and the winner of that meets 5, who lost last; on the right 9 beats
    // 10, 11 and 13 likewise. In mode "single" the ladder winners 2 and 6 play for one bronze.
    const std::vector<Case> cases = {
        {8, "multiple", "1(2,3)", "1(6,7)", {{G, 1}, {S, 5}, {B, 2}, {B, 6}}},
        {16, "multiple", "2(1(2,3),5)", "2(1(10,11),13)", {{G, 1}, {S, 9}, {B, 2}, {B, 10}}},
        {8, "single", "1(2,3)", "1(6,7)", {{G, 1}, {S, 5}, {B, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entrants) + " " + c.mode);
        clear_pools();
        set_class({.system = "referchange", .mode = c.mode});
        add_pools({c.entrants});
        // A knockout of n entrants takes n - 1 matches and the final has the last number: 7 for 8
        // entrants, 15 for 16.
        const int final_match = c.entrants - 1;
        for (int m = 1; m < final_match; ++m) decide_ok(0, m);
        EXPECT_EQ(medals(), Medals{});  // the ladders decide the bronzes
        EXPECT_EQ(shape(1000), c.left_ladder);
        EXPECT_EQ(shape(1001), c.right_ladder);
        decide_ok(0, final_match);
        play(1000);
        if (c.mode == "single") {
            // With one ladder finished the bronze final is still missing, because one of its sides
            // is unknown.
            EXPECT_EQ(pools(), (std::vector<std::string>{"0", "1000", "1001"}));
        }
        play(1001);
        if (c.mode == "single") {
            // Drawn only once both ladders have a winner; the left ladder's winner is aka.
            EXPECT_EQ(shape(1002), "1(2,6)");
            play(1002);
        }
        EXPECT_EQ(medals(), c.medals);
    }
}

TEST_P(BracketScenario, undoing_a_semifinal_removes_its_ladder_with_one_event) {
    set_class({.system = "referchange"});
    add_pools({8});
    for (int m = 1; m <= 5; ++m) decide_ok(0, m);
    ASSERT_EQ(pools(), (std::vector<std::string>{"0", "1000"}));
    drain();
    // Match 5 drew the ladder and none of the ladder's matches is decided, so the undo goes
    // through and deletes it.
    ASSERT_TRUE(cancel(0, 5).ok);
    EXPECT_EQ(pools(), (std::vector<std::string>{"0"}));
    EXPECT_EQ(event_names(), (std::vector<std::string>{status_event(), "delete-tournament"}));
}

TEST_P(BracketScenario, a_half_whose_winner_beat_one_athlete_draws_no_ladder_and_its_runner_up_stands_in) {
    // Two pools: five athletes (1-5) and two (6, 7). Pool 1's winner beat only 7.
    struct Case {
        std::string mode;
        std::vector<std::string> pools;  // after both pool finals
        Medals medals;                   // after both pool finals
    };
    // Winner 6 beat just 7, too few for a ladder, so pool 1001 is absent. With "multiple" 7 takes
    // the bronze at once; with "single" 7 waits for the bronze final and no medal is out yet.
    const std::vector<Case> cases = {
        {"multiple", {"0", "1", "1000", "10000"}, {{B, 7}}},
        {"single", {"0", "1", "1000", "10000"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        clear_pools();
        set_class({.system = "referchange", .mode = c.mode});
        add_pools({5, 2});
        play(0);
        play(1);
        EXPECT_EQ(pools(), c.pools);
        EXPECT_EQ(medals(), c.medals);
        play(1000);
        if (c.mode == "single") {
            // Pool 1000's winner (aka) meets pool 1's runner-up.
            ASSERT_EQ(shape(1002).substr(0, 2), "1(");
            // Who comes out of pool 1000 is left open: the checks pin the match number and 7 as
            // ao.
            EXPECT_EQ(shape(1002).back(), ')');
            EXPECT_NE(shape(1002).find(",7)"), std::string::npos) << shape(1002);
        }
    }
}

TEST_P(BracketScenario, two_elimination_pools_by_system_and_mode) {
    struct Case {
        ClassSetup setup;
        std::vector<std::string> pools;         // after both pool finals
        std::vector<int> then_play;             // follow-up pools played before the final
        Medals medals;                          // at the end
        std::vector<std::string> undo_deletes;  // pools that undoing pool 0's final removes
    };
    // Each pool final acts as a semifinal: 1 beats 3 and 5 beats 7, and pool 10000 is the final of
    // the class. In the last case 1002 is absent from the first list, since it is drawn after 1000
    // and 1001 are played. Undoing pool 0's final removes ladder 1000 but not 1001, which comes
    // from pool 1.
    const std::vector<Case> cases = {
        {{}, {"0", "1", "10000"}, {}, {{G, 1}, {S, 5}, {B, 3}, {B, 7}}, {"10000"}},
        {{.mode = "single"},
         {"0", "1", "1002", "10000"},
         {1002},
         {{G, 1}, {S, 5}, {B, 3}},
         {"1002", "10000"}},
        {{.system = "referchange"},
         {"0", "1", "1000", "1001", "10000"},
         {1000, 1001},
         {{G, 1}, {S, 5}, {B, 2}, {B, 6}},
         {"1000", "10000"}},
        {{.system = "referchange", .mode = "single"},
         {"0", "1", "1000", "1001", "10000"},
         {1000, 1001, 1002},
         {{G, 1}, {S, 5}, {B, 2}},
         {"1000", "10000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup.system + " " + c.setup.mode);
        clear_pools();
        set_class(c.setup);
        add_pools({4, 4});
        play(0);
        play(1);
        EXPECT_EQ(pools(), c.pools);
        EXPECT_EQ(shape(10000), "1(1,5)");  // pool 0's winner is aka

        // Undo pool 0's final while nothing after it is decided: its dependants go, one event each.
        drain();
        ASSERT_TRUE(cancel(0, 3).ok);
        auto names = event_names();
        EXPECT_EQ(std::count(names.begin(), names.end(), "delete-tournament"),
                  static_cast<long>(c.undo_deletes.size()));
        for (const auto& gone : c.undo_deletes) EXPECT_EQ(std::ranges::count(pools(), gone), 0) << gone;
        // Deciding it again has to draw the removed pools anew, so the list ends up as it was.
        decide_ok(0, 3);
        EXPECT_EQ(pools(), c.pools);

        // The order counts: in the last case pool 1002 does not exist until 1000 and 1001 have
        // their winners.
        for (int p : c.then_play) play(p);
        play(10000);
        EXPECT_EQ(medals(), c.medals);
    }
}

TEST_P(BracketScenario, semifinal_pools_wait_for_their_whole_half_whatever_the_order) {
    struct Case {
        std::vector<int> sizes;
        std::vector<int> order;  // pools played, in this order
        std::string left, right, final_pool;
    };
    // Pools of two give winners 1, 3, 5 and 7 in pool order. The first half goes to pool 100 and
    // the second to 101; with three pools that is pool 0 against pools 1 and 2, so 101 is 3
    // against 5.
    const std::vector<Case> cases = {
        {{2, 2, 2, 2}, {3, 2, 1, 0}, "1(1,3)", "1(5,7)", "1(1,5)"},
        // Three pools: the first half is pool 0 alone, a pool of one node that holds its winner.
        {{2, 2, 2}, {2, 1, 0}, "1", "1(3,5)", "1(1,3)"},
    };
    for (const auto& c : cases) {
        clear_pools();
        set_class({});
        add_pools(c.sizes);
        for (int p : c.order) {
            play(p);
            // Both orders finish the second half first, so 101 is drawn after two pools, while the
            // first half is still open.
            if (p == c.order[1]) {
                EXPECT_EQ(shape(101), c.right);
            }
        }
        EXPECT_EQ(shape(100), c.left);
        // Both semifinal pools exist, but the final waits until each has a winner.
        EXPECT_EQ(std::ranges::count(pools(), "10000"), 0);
        // A pool of one node has no match to play; its participant goes on as the winner.
        if (matches_of(100) > 0) play(100);
        play(101);
        EXPECT_EQ(shape(10000), c.final_pool);
    }
}

TEST_P(BracketScenario, repechage_entrants_come_only_from_the_class_itself) {
    // In class 11 participant 1 beat participant 99 in a pool of two.
    with_db([](models::Connection& db) {
        exec_or_fail(db,
                     "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
                     " VALUES (11, 1, 'Other', 'kumite', 'senior', 'open', 'c11');");
    });
    with_db([&](models::Connection& db) {
        // Participant 1 also enters the class under test below. Were opponents looked up by
        // participant alone, 99 would turn up in the ladder drawn there.
        models::Tournament pool;
        pool.id = "c11p0";
        pool.event_class_id = 11;
        pool.checksum = "ck";
        tree_->draw(db, pool, {1, 99});
    });
    // The second argument is the class. The match has to be decided, since a ladder takes beaten
    // opponents and an open match would prove nothing.
    play(0, 11);
    set_class({.system = "referchange"});
    add_pools({8});
    for (int m = 1; m <= 5; ++m) decide_ok(0, m);
    EXPECT_EQ(shape(1000), "1(2,3)");
}

TEST_P(BracketScenario, class_kinds_give_their_medals_and_the_undo_takes_back_the_final_s) {
    struct Case {
        ClassSetup setup;
        Medals after_quarterfinals, after_semifinals, after_final, after_undo;
    };
    const Medals none;
    // In a festival each match pays out, gold to its winner and silver to its loser. After the
    // semifinals 1 and 5 hold two golds each, and 3 and 7 a silver beside their gold.
    const Medals festival_qf = {{G, 1}, {G, 3}, {G, 5}, {G, 7}, {S, 2}, {S, 4}, {S, 6}, {S, 8}};
    const Medals festival_sf = {{G, 1}, {G, 1}, {G, 3}, {G, 5}, {G, 5}, {G, 7},
                                {S, 2}, {S, 3}, {S, 4}, {S, 6}, {S, 7}, {S, 8}};
    Medals festival_f = festival_sf;
    festival_f.insert(festival_f.begin(), {G, 1});
    festival_f.push_back({S, 5});
    // Medal lists are compared position by position, so the added silver has to be moved to its
    // place.
    std::sort(festival_f.begin(), festival_f.end());
    const Medals semis = {{B, 3}, {B, 7}};
    const Medals podium = {{G, 1}, {S, 5}, {B, 3}, {B, 7}};
    // With botb the one medal is the champion's gold, given at the final. "festival-4" is not
    // treated as "festival": like "Regular" and "open" it pays bronzes at the semifinals and gold
    // and silver at the final.
    const std::vector<Case> cases = {
        {{.botb = true}, none, none, {{G, 1}}, none},
        {{.sub_category = "festival"}, festival_qf, festival_sf, festival_f, festival_sf},
        {{.sub_category = "festival-4"}, none, semis, podium, semis},
        {{.sub_category = "Regular"}, none, semis, podium, semis},
        {{.sub_category = "open"}, none, semis, podium, semis},
        {{}, none, semis, podium, semis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup.sub_category + (c.setup.botb ? " botb" : ""));
        clear_pools();
        set_class(c.setup);
        add_pools({8});
        for (int m = 1; m <= 4; ++m) decide_ok(0, m);
        EXPECT_EQ(medals(), c.after_quarterfinals);
        for (int m = 5; m <= 6; ++m) decide_ok(0, m);
        EXPECT_EQ(medals(), c.after_semifinals);
        decide_ok(0, 7);
        EXPECT_EQ(medals(), c.after_final);
        ASSERT_TRUE(cancel(0, 7).ok);
        // In a festival 1 has three equal golds before the undo, which has to take one and leave
        // two.
        EXPECT_EQ(medals(), c.after_undo);
        EXPECT_EQ(pools(), (std::vector<std::string>{"0"}));
    }
}

TEST_P(BracketScenario, refused_decisions_and_cancels_change_nothing) {
    set_class({});
    add_pools({8});
    // Match 5 puts 1 into the final, whose other side stays empty. That gives the refusals below a
    // decided match, a half-filled one and, in match 1, one whose winner has already won again.
    decide_ok(0, 1);
    decide_ok(0, 2);
    decide_ok(0, 5);
    drain();
    const auto before = dump();
    expect_refused_unchanged(
        {
            {"decided again", [&] { return decide(0, 5, false); }, "Match already decided"},
            {"other side again",
             [&] {
                 return call(tree_->decide, {{"bracketId", side_id(0, 1, false)}, {"status", "winner"}});
             },
             "Match already decided"},
            {"empty side", [&] { return decide(0, 7); },
             "Both sides must be filled before deciding the match"},
            {"parent decided", [&] { return cancel(0, 1); }, "Match cannot be cancelled"},
            {"unknown node",
             [&] {
                 return call(tree_->decide, {{"bracketId", "nope"}, {"status", "winner"}});
             },
             "Record not found"},
            {"competitor node",
             [&] {
                 return call(tree_->cancel, {{"bracketId", side_id(0, 3, true)}});
             },
             "Record not found"},
        },
        [&] { return dump(); });
    // A match never decided: nothing to undo, nothing sent.
    auto undecided = cancel(0, 3);
    EXPECT_TRUE(undecided.ok);
    EXPECT_EQ(undecided.json, "null");
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(drain().empty());
}

TEST_P(BracketScenario, cancelable_follows_the_match_above_and_the_pools_drawn_from_it) {
    set_class({.system = "referchange"});
    add_pools({4, 4});
    auto cancelable = [&](int pool, int match) {
        return ok(tree_->information, {{"bracketId", match_id(pool, match)}})["cancelable"].get<bool>();
    };
    decide_ok(0, 1);
    EXPECT_TRUE(cancelable(0, 1));  // the semifinal above is open
    decide_ok(0, 2);
    decide_ok(0, 3);
    EXPECT_FALSE(cancelable(0, 1));  // the match above holds its winner
    EXPECT_TRUE(cancelable(0, 3));   // its ladder has no decided match yet
    // One decided match in ladder 1000 is enough to lock the pool final it came from, and the
    // cancel command refuses what the flag denies.
    decide_ok(1000, 1);
    EXPECT_FALSE(cancelable(0, 3));
    EXPECT_EQ(refused(tree_->cancel, {{"bracketId", match_id(0, 3)}}), "Match cannot be cancelled");
    // A dangling parent link counts as no match above.
    const auto dangling = match_id(1, 1);
    with_db([&](models::Connection& db) {
        exec_or_fail(db, "PRAGMA foreign_keys = OFF; UPDATE " + tree_->nodes +
                             " SET parent_id = 'gone' WHERE id = '" + dangling + "'");
    });
    EXPECT_TRUE(cancelable(1, 1));
}

TEST_F(KumiteScenario, bracket_information_shows_the_match_its_neighbours_and_what_comes) {
    set_class({});
    add_pools({4});
    auto info = ok("get_kumite_bracket_information", {{"bracketId", match_id(0, 1)}});
    EXPECT_EQ(info["bracket"]["aka"]["athlete_id"], 1);
    EXPECT_EQ(info["bracket"]["ao"]["scores"], Json::array());
    EXPECT_EQ(info["next_id"], match_id(0, 2));
    EXPECT_TRUE(info["prev_id"].is_null());
    EXPECT_EQ(info["upcomings"].size(), 2u);  // matches 2 and 3, the final with its two (empty) sides
    EXPECT_EQ(info["event"]["id"], 1);
    EXPECT_EQ(info["tournament"]["pool"], 0);
    auto last = ok("get_kumite_bracket_information", {{"bracketId", match_id(0, 3)}});
    EXPECT_TRUE(last["next_id"].is_null());
    EXPECT_TRUE(last["cancelable"].get<bool>());
    EXPECT_EQ(refused("get_kumite_bracket_information", {{"bracketId", side_id(0, 1, true)}}),
              "Record not found");

    auto pool = ok("get_kumite_tournament", {{"kumiteTournamentId", "c10p0"}});
    EXPECT_EQ(pool["pool"], 0);
    // Four participants, two semifinals and the final.
    EXPECT_EQ(pool["brackets"].size(), 7u);
    EXPECT_EQ(refused("get_kumite_tournament", {{"kumiteTournamentId", "none"}}), "Record not found");
}

TEST_P(BracketScenario, a_write_that_fails_mid_command_leaves_every_row_and_sends_no_event) {
    set_class({});
    add_pools({4});
    decide_ok(0, 1);
    drain();
    struct Case {
        std::string trigger;
        std::function<shell::Answer()> run;
    };
    // Both runs touch a medal: deciding match 2 awards the loser's bronze, and cancelling match 1
    // withdraws the one awarded in the setup.
    const std::vector<Case> cases = {
        {"BEFORE INSERT ON medal_awardees", [&] { return decide(0, 2); }},
        {"BEFORE DELETE ON medal_awardees", [&] { return cancel(0, 1); }},
    };
    for (const auto& c : cases) {
        with_db([&](models::Connection& db) {
            // RAISE(ABORT) undoes just the statement that fired the trigger, so rows the command
            // wrote earlier vanish only if the command rolls back its transaction. A TEMP trigger
            // belongs to its own connection, so the commands have to run on this one to meet it.
            exec_or_fail(
                db, "CREATE TEMP TRIGGER fail " + c.trigger + " BEGIN SELECT RAISE(ABORT, 'boom'); END;");
        });
        const auto before = dump();
        auto answer = c.run();
        EXPECT_FALSE(answer.ok) << c.trigger;
        EXPECT_EQ(dump(), before) << c.trigger;
        EXPECT_TRUE(drain().empty()) << c.trigger;
        // The next case creates a trigger of the same name.
        with_db([](models::Connection& db) { exec_or_fail(db, "DROP TRIGGER fail;"); });
    }
}

TEST_F(KumiteScenario, a_drawn_pool_is_announced_with_its_nodes_and_class) {
    set_class({.system = "referchange"});
    add_pools({4, 4});
    play(0);
    play(1);
    // Undo pool 1's final and decide it again: it draws pools 1001 and 10000, one event each, in order.
    drain();
    // The undo removes 1001 and 10000, which both depend on pool 1's winner. The drain after it
    // drops the undo's own events, so what follows comes from the new decision.
    ASSERT_TRUE(cancel(1, 3).ok);
    drain();
    decide_ok(1, 3);
    auto sent = drain();
    // There is no medal event: with ladders to come, the pool final itself awards nothing.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].name, "kumite-status-updated");
    EXPECT_EQ(sent[1].name, "change-tournament");
    EXPECT_EQ(sent[2].name, "change-tournament");
    auto first = Json::parse(sent[1].data);
    EXPECT_EQ(first["tournament"]["pool"], 1001);
    EXPECT_EQ(first["tournament"]["brackets"].size(), 3u);
    EXPECT_EQ(first["event_class"]["id"], 10);
    EXPECT_EQ(Json::parse(sent[2].data)["tournament"]["pool"], 10000);
}

// Each TEST_P above runs once per tree, while the TEST_F cases are about kumite alone. The trees'
// names become part of the test names, so they have to be unique and valid there.
INSTANTIATE_TEST_SUITE_P(Trees, BracketScenario,
                         ::testing::Values(&test::KUMITE_BRACKETS, &test::KATA_BRACKETS,
                                           &test::TEAM_BRACKETS),
                         [](const auto& info) { return info.param->name; });

}  // namespace
}  // namespace quorvanel::app::kumite_engine_test
