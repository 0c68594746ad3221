// The kata commands of the control window through the real dispatcher on a migrated database: jury
// marks and totals, the kata, performers and scoring mode, the jury panels, and the pool command.
// Window events and jury-feed messages are received from the real feeds, and go out only after commit.
#include <gtest/gtest.h>

#include "tests/command_support.hpp"
#include "venue/messages.hpp"

namespace quorvanel::app::kata_commands_test {
namespace {

namespace jury = venue::jury;

// Kata class 20: pool "t" with match "m" (number 1) over the sides "aka" (athlete 1) and "ao"
// (contingent team 7, whose members are 71 and 72), and an empty pool "e".
constexpr auto POOL =
    "INSERT INTO contingent_teams VALUES (7, 70, 'North A', 'North', 20);"
    "INSERT INTO athlete_team VALUES (71, 1001, 'Ami', 'a', 'S1', 1, 7), (72, 1002, 'Bo', 'b', 'S1', 0, 7);"
    "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'ck'), ('e', 20, 1, 0, 'ck');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, lft_uuid, rgt_uuid, type_)"
    " VALUES ('m', 't', 1, 'aka', 'ao', 'athlete');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, athlete_id, athlete_name)"
    " VALUES ('aka', 't', 'm', 'athlete', 1, 'A1');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, contingent_team_id)"
    " VALUES ('ao', 't', 'm', 'team', 7);";

// Every test gets a fresh fixture with the pool above. The helpers split the checks in three: dump
// and stored read the tables, received drains the jury feed, and announced takes the window event.
// A test that expects silence has to look at the feeds as well as the rows, since dump knows
// nothing of what was sent.
class KataCommands : public test::CommandFixture {
  protected:
    void SetUp() override { start(POOL); }

    // A jury device on the feed, from now on.
    runtime::Receiver<JuryMessage> jury_device() { return app.try_state<AppState>()->jury_out.subscribe(); }
    // Every message the device has received so far.
    static std::vector<JuryMessage> received(runtime::Receiver<JuryMessage>& device) {
        // Takes what is waiting and stops at the first empty answer, without blocking. The
        // messages are consumed, so the next call returns only those sent since.
        std::vector<JuryMessage> out;
        while (auto m = device.try_recv()) out.push_back(std::move(*m));
        return out;
    }

    // Builds the expected list for a command that should send exactly one message; comparing whole
    // lists also catches extra messages.
    template <class M>
    static std::vector<JuryMessage> only(M message) {
        return {JuryMessage{std::move(message)}};
    }

    // Joins the rows of four tables into one list, each table in a fixed order, so two dumps are
    // equal when none of these rows changed. A command that writes to a further table needs that
    // table added here, or its side effects go unnoticed.
    std::vector<std::vector<std::string>> dump() {
        return with_db([](models::Connection& db) {
            auto all = test::rows(db, "SELECT * FROM kata_brackets ORDER BY id");
            for (auto& row : test::rows(db, "SELECT * FROM kata_bracket_scores ORDER BY id"))
                all.push_back(row);
            for (auto& row : test::rows(db, "SELECT * FROM athlete_team ORDER BY id")) all.push_back(row);
            // The queue of owed writes is included because a command that fails must not leave a
            // write for the service behind.
            for (auto& row : test::rows(db, "SELECT * FROM owed_pushes ORDER BY turn")) all.push_back(row);
            return all;
        });
    }
    // Gives the first column of the first row as text. The call to at throws when there is no row,
    // so a query that matches nothing fails the test.
    std::string stored(const std::string& sql) {
        return with_db([&](models::Connection& db) { return test::rows(db, sql).at(0).at(0); });
    }
    std::size_t marks() { return std::stoul(stored("SELECT count(*) FROM kata_bracket_scores")); }

    void not_found(std::string name, Json args) {
        fails_with(std::move(name), std::move(args), "Record not found");
    }
    // For arguments that must be turned down: the answer is an error and the tables are as before.
    // The wording of the error is not checked; tests that care about it use fails_with.
    void refused(std::string name, Json args) {
        const auto before = dump();
        auto answer = call(name, args);
        EXPECT_FALSE(answer.ok) << name << " " << args.dump();
        EXPECT_EQ(dump(), before) << name << " " << args.dump();
    }
    // The node announced by the one event that must have been sent.
    Json announced() { return the_one_event("kata-status-updated"); }
};

// A mark is identified by its side and jury number, and storing it again updates that row in
// place.
TEST_F(KataCommands, a_jury_mark_is_kept_once_per_side_and_jury_and_locked_on_every_store) {
    auto first = ok("update_score", {{"bracketId", "aka"}, {"jury", 2}, {"score", 8.5}});
    EXPECT_EQ(first["jury"], 2);
    EXPECT_EQ(first["kata_bracket_id"], "aka");
    EXPECT_EQ(first["tech"], 8.5);
    EXPECT_EQ(first["locked"], true);
    EXPECT_EQ(first["id"].get<std::string>().size(), 36u);

    // The second mark of jury 2 replaces the first in the same row; a downloaded atlh stays.
    with_db([&](models::Connection& db) {
        // Both columns are changed behind the command's back, so the next store shows which it
        // writes: locked must return to true, while atlh must keep 7.5.
        test::exec_or_fail(db, "UPDATE kata_bracket_scores SET atlh = 7.5, locked = 0");
    });
    // A whole number is accepted as a score, and it comes back as 8.0.
    auto second = ok("update_score", {{"bracketId", "aka"}, {"jury", 2}, {"score", 8}});
    EXPECT_EQ(second["id"], first["id"]);
    EXPECT_EQ(second["tech"], 8.0);
    EXPECT_EQ(second["atlh"], 7.5);
    EXPECT_EQ(second["locked"], true);
    EXPECT_EQ(marks(), 1u);

    // No range is imposed on jury numbers; another side is another row.
    ok("update_score", {{"bracketId", "aka"}, {"jury", 0}, {"score", 7.1}});
    ok("update_score", {{"bracketId", "ao"}, {"jury", 2}, {"score", 9.9}});
    EXPECT_EQ(marks(), 3u);
    // No total has changed so far, and a mark by itself is not announced.
    EXPECT_FALSE(events->try_recv()) << "marks send no event";

    not_found("update_score", {{"bracketId", "none"}, {"jury", 1}, {"score", 8.5}});
    // The three refusals cover a fractional jury, a score given as text and a jury beyond 32 bits.
    // The last value is 2 to the power 32: cut down to 32 bits it would become 0 and pass as a
    // valid jury number.
    refused("update_score", {{"bracketId", "aka"}, {"jury", 1.5}, {"score", 8.5}});
    refused("update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", "8.5"}});
    refused("update_score", {{"bracketId", "aka"}, {"jury", 4294967296LL}, {"score", 8.5}});
    EXPECT_EQ(marks(), 3u);
}

TEST_F(KataCommands, a_deleted_mark_is_answered_as_it_was_and_a_second_delete_finds_nothing) {
    auto mark = ok("update_score", {{"bracketId", "ao"}, {"jury", 5}, {"score", 7.5}});
    auto deleted = ok("delete_score", {{"bracketId", "ao"}, {"jury", 5}});
    // The whole object is compared, so the answer to the delete must carry the id and lock of the
    // removed row.
    EXPECT_EQ(deleted, mark);
    EXPECT_EQ(marks(), 0u);
    // A side without such a mark and a side that does not exist give the same error.
    not_found("delete_score", {{"bracketId", "ao"}, {"jury", 5}});
    not_found("delete_score", {{"bracketId", "none"}, {"jury", 5}});
}

TEST_F(KataCommands, a_total_is_stored_and_cleared_with_the_side_announced) {
    EXPECT_TRUE(ok("update_total_score", {{"bracketId", "aka"}, {"totalScore", 24.3}}).is_null());
    // The total passes through a float, and 24.3 has no exact binary form, so the stored value is
    // rounded to four places before it is compared as text.
    EXPECT_EQ(stored("SELECT round(total_score, 4) FROM kata_brackets WHERE id = 'aka'"), "24.3");
    auto side = announced();
    EXPECT_EQ(side["id"], "aka");
    EXPECT_NEAR(side["total_score"].get<double>(), 24.3, 1e-5);
    EXPECT_EQ(side["athlete_name"], "A1");
    // The event carries the node alone, without the team key that the pool command adds to its
    // nodes.
    EXPECT_FALSE(side.contains("team")) << "the plain node";

    EXPECT_TRUE(ok("delete_total_score", {{"bracketId", "aka"}}).is_null());
    EXPECT_EQ(stored("SELECT ifnull(total_score, 'NULL') FROM kata_brackets WHERE id = 'aka'"), "NULL");
    EXPECT_TRUE(announced()["total_score"].is_null());
    // Clearing a total that is already empty still succeeds and announces the side.
    EXPECT_TRUE(ok("delete_total_score", {{"bracketId", "aka"}}).is_null());
    EXPECT_TRUE(announced()["total_score"].is_null());

    not_found("update_total_score", {{"bracketId", "none"}, {"totalScore", 1}});
    not_found("delete_total_score", {{"bracketId", "none"}});
    // Null does not clear a total through this command; clearing has its own command.
    refused("update_total_score", {{"bracketId", "aka"}, {"totalScore", nullptr}});
    refused("update_total_score", {{"bracketId", "aka"}, {"totalScore", "8.5"}});
    EXPECT_FALSE(events->try_recv());
}

// The totals below fit one rule: the highest and lowest of five marks are dropped and the middle
// three added. A side with fewer marks than juries has no total. The test walks one side through
// storing, replacing and deleting marks and through a change of scoring mode.
TEST_F(KataCommands, a_sides_total_follows_its_marks_in_every_command_that_changes_them) {
    const auto total = [&] {
        return stored("SELECT ifnull(round(total_score, 4), 'none') FROM kata_brackets WHERE id = 'aka'");
    };
    const double marks[] = {8.0, 7.5, 7.2, 7.0, 7.8};
    for (int jury = 1; jury <= 5; ++jury) {
        // Checked before each store, so the total is seen to be absent with zero to four of the
        // five marks.
        EXPECT_EQ(total(), "none") << "after " << jury - 1 << " marks";
        ok("update_score", {{"bracketId", "aka"}, {"jury", jury}, {"score", marks[jury - 1]}, {"juries", 5}});
    }
    // Of 8.0, 7.5, 7.2, 7.0 and 7.8 the 8.0 and the 7.0 are dropped; 7.5 + 7.2 + 7.8 is 22.5.
    EXPECT_EQ(total(), "22.5");
    EXPECT_NEAR(announced()["total_score"].get<double>(), 22.5, 1e-5) << "the side, once its total changed";
    // A total the window works out wrong (from seats it missed) gives way to the rule's.
    ok("update_total_score", {{"bracketId", "aka"}, {"totalScore", 21.7}, {"juries", 5}});
    EXPECT_EQ(total(), "22.5");
    // Jury 5 goes from 7.8 to 6.5, which becomes the lowest mark: 7.5 + 7.2 + 7.0 is 21.7.
    ok("update_score", {{"bracketId", "aka"}, {"jury", 5}, {"score", 6.5}, {"juries", 5}});
    EXPECT_EQ(total(), "21.7");
    // Seven juries: the same five marks are an incomplete side.
    ok("update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 8.0}, {"juries", 7}});
    EXPECT_EQ(total(), "none");
    ok("update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 8.0}, {"juries", 5}});
    // Four marks remain for five juries, so the total goes away again with the deleted mark.
    ok("delete_score", {{"bracketId", "aka"}, {"jury", 3}, {"juries", 5}});
    EXPECT_EQ(total(), "none");
    ok("delete_total_score", {{"bracketId", "aka"}});
    ok("update_score", {{"bracketId", "aka"}, {"jury", 3}, {"score", 7.2}});
    EXPECT_EQ(total(), "21.7") << "with no jury count given, five marks are five juries";

    // The flags are the operator's: no mark changes them, and leaving the flags totals the marks.
    ok("set_kata_scoring_method", {{"bracketId", "m"}, {"mode", "flag"}});
    // In flag mode the given total is stored as it is, even though the side has five marks that
    // would add up to something else.
    ok("update_total_score", {{"bracketId", "aka"}, {"totalScore", 2}});
    ok("update_score", {{"bracketId", "aka"}, {"jury", 2}, {"score", 9.0}});
    EXPECT_EQ(total(), "2.0");
    // Leaving flag mode recomputes from the stored marks, including the 9.0 entered meanwhile: 9.0
    // and 6.5 are dropped, and 8.0 + 7.2 + 7.0 is 22.2.
    ok("set_kata_scoring_method", {{"bracketId", "m"}, {"mode", "vote"}, {"juries", 5}});
    EXPECT_EQ(total(), "22.2");

    // What the service is owed: each address once, with its newest value, in the order last written.
    auto owed = ok("list_owed_pushes", Json::object());
    std::vector<std::string> addresses;
    for (const auto& push : owed)
        addresses.push_back(push["method"].get<std::string>() + " " + push["address"].get<std::string>());
    // The address contains the id of the mark's row, so it is looked up in the table. Jury 3 was
    // deleted and stored anew, which gives it a second id and thus a second address.
    const auto score_of = [&](int jury) {
        return "PUT /kata-brackets/aka/score/" +
               stored("SELECT id FROM kata_bracket_scores WHERE kata_bracket_id = 'aka' AND jury = " +
                      std::to_string(jury));
    };
    // The deleted row can no longer be queried for its id, so its entry is recognised by the start
    // of the address.
    const auto deleted = std::find_if(addresses.begin(), addresses.end(), [](const std::string& a) {
        return a.starts_with("DELETE /kata-scores/");
    });
    EXPECT_NE(deleted, addresses.end());
    EXPECT_EQ(addresses.back(), "PUT /kata-brackets/aka/total-score");
    EXPECT_EQ(owed.back()["body"], R"({"total_score":22.2})");
    // The 9.0 of jury 2 was the last mark written before the final total, so rewriting it moved
    // its address to the place just before the end.
    EXPECT_EQ(addresses.end()[-2], score_of(2));
    EXPECT_EQ(addresses.size(), 8u) << "five marks and jury 3's second, its deletion, the total";
    // An entry is settled by its address together with its turn. The first call removes it and
    // answers true; repeating the same call finds nothing left and answers false.
    EXPECT_EQ(ok("settle_owed_push", {{"address", owed.back()["address"]}, {"turn", owed.back()["turn"]}}),
              true);
    EXPECT_EQ(ok("settle_owed_push", {{"address", owed.back()["address"]}, {"turn", owed.back()["turn"]}}),
              false);
    EXPECT_EQ(ok("list_owed_pushes", Json::object()).size(), 7u);
}

// The command comes from another window while main is gone. The missing receiver must not make the
// write fail, and the calling window must not get the event in its place.
TEST_F(KataCommands, with_the_start_window_closed_a_total_is_stored_without_an_event) {
    auto controller = app.open_window("controller");
    // Subscribed before the command runs, so an event sent to this window would be seen.
    auto seen = controller->subscribe();
    app.destroy_window("main");
    auto answer = call("update_total_score", {{"bracketId", "ao"}, {"totalScore", 25}}, controller);
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(stored("SELECT total_score FROM kata_brackets WHERE id = 'ao'"), "25.0");
    EXPECT_FALSE(seen.try_recv());
}

TEST_F(KataCommands, a_chosen_kata_is_stored_and_sent_to_the_seven_juries_in_order) {
    // The device must be subscribed before the command, as it receives only what is sent from then
    // on.
    auto device = jury_device();
    EXPECT_TRUE(ok("update_kata", {{"bracketId", "ao"}, {"kata", "1. Anan"}}).is_null());
    EXPECT_EQ(stored("SELECT kata FROM kata_brackets WHERE id = 'ao'"), "1. Anan");
    std::vector<JuryMessage> expected;
    for (std::int32_t j = 1; j <= 7; ++j) expected.push_back(JuryMessage{jury::SetKata{j, "1. Anan"}});
    // Comparing the lists checks the order from jury 1 to 7 and that each gets one message.
    EXPECT_EQ(received(device), expected);
    EXPECT_EQ(venue::to_json(expected.front()), R"({"type":"SetKata","jury":1,"kata":"1. Anan"})");

    // The same choice again is stored and sent again.
    ok("update_kata", {{"bracketId", "ao"}, {"kata", "1. Anan"}});
    EXPECT_EQ(received(device), expected);

    not_found("update_kata", {{"bracketId", "none"}, {"kata", "2. Bassai"}});
    refused("update_kata", {{"bracketId", "ao"}, {"kata", nullptr}});
    // Neither the unknown side nor the null kata reached the feed, so sending depends on the write
    // having succeeded.
    EXPECT_TRUE(received(device).empty());
    EXPECT_FALSE(events->try_recv());
}

TEST_F(KataCommands, a_mark_is_locked_or_unlocked_and_its_jury_told) {
    auto mark = ok("update_score", {{"bracketId", "aka"}, {"jury", 4}, {"score", 8.5}});
    auto device = jury_device();
    EXPECT_TRUE(ok("toggle_jury_lock", {{"scoreId", mark["id"]}, {"locked", false}}).is_null());
    EXPECT_EQ(stored("SELECT locked FROM kata_bracket_scores"), "0");
    // The command names only the mark; jury 4 in the message comes from the stored row.
    EXPECT_EQ(received(device), only(jury::SetJuryLocked{4, false}));
    // The same value again: stored again, sent again.
    ok("toggle_jury_lock", {{"scoreId", mark["id"]}, {"locked", false}});
    EXPECT_EQ(received(device), only(jury::SetJuryLocked{4, false}));

    // A new mark of that jury locks it again.
    ok("update_score", {{"bracketId", "aka"}, {"jury", 4}, {"score", 9}});
    EXPECT_EQ(stored("SELECT locked FROM kata_bracket_scores"), "1");

    not_found("toggle_jury_lock", {{"scoreId", "none"}, {"locked", true}});
    // The feed was last drained before the new mark, so this shows that storing a mark sends the
    // juries nothing, and neither does the failed toggle.
    EXPECT_TRUE(received(device).empty());
}

TEST_F(KataCommands, jury_panels_go_to_the_feed_as_given_without_the_database) {
    auto device = jury_device();
    // Panel scores are whole tenths, so 85 stands for 8.5.
    EXPECT_TRUE(ok("update_jury_panel_score", {{"jury", 3}, {"score", 85}, {"locked", true}}).is_null());
    auto sent = received(device);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(venue::to_json(sent[0]), R"({"type":"UpdateScore","score":85,"jury":3,"locked":true})");
    // Jury 7 and score 100 are the upper limits, and both are still accepted.
    ok("update_jury_panel_score", {{"jury", 7}, {"score", 100}, {"locked", false}});
    EXPECT_EQ(received(device), only(jury::UpdateScore{100, 7, false}));
    // A score with a fraction is refused, since the panel takes tenths as an integer.
    refused("update_jury_panel_score", {{"jury", 3}, {"score", 8.5}, {"locked", true}});
    // Checked as the devices' own posts are: a jury of the panel and a score in range, or nothing is sent.
    const std::vector<std::pair<Json, std::string>> out_of_range = {
        {{{"jury", -1}, {"score", 70}, {"locked", false}},
         "invalid args `jury` for command `update_jury_panel_score`: invalid value: integer `-1`, expected a "
         "jury "
         "from 1 to 7"},
        {{{"jury", 8}, {"score", 70}, {"locked", false}},
         "invalid args `jury` for command `update_jury_panel_score`: invalid value: integer `8`, expected a "
         "jury "
         "from 1 to 7"},
        {{{"jury", 1}, {"score", -1}, {"locked", false}},
         "invalid args `score` for command `update_jury_panel_score`: invalid value: integer `-1`, expected "
         "a "
         "score in tenths from 0 to 100"},
        {{{"jury", 1}, {"score", 101}, {"locked", false}},
         "invalid args `score` for command `update_jury_panel_score`: invalid value: integer `101`, expected "
         "a "
         "score in tenths from 0 to 100"},
    };
    // Each case lies one step outside a limit, and the message must name the argument at fault.
    for (const auto& [args, text] : out_of_range) fails_with("update_jury_panel_score", args, text);
    EXPECT_TRUE(received(device).empty());

    // No kata is given in this panel, and the message below carries it as null instead of leaving
    // the key out.
    const Json team = {{"type", "TeamParticipant"}, {"name", "North A"}, {"members", {"Ami"}}};
    const Json panel = {
        {"score", 70}, {"jury", 2}, {"color", "ao"}, {"participant", team}, {"locked", false}};
    EXPECT_TRUE(ok("init_jury_panel", {{"data", panel}}).is_null());
    sent = received(device);
    ASSERT_EQ(sent.size(), 1u);
    // Numbered from the run's own random base.
    EXPECT_EQ(venue::to_json(sent[0]),
              R"({"type":"InitJuryPanel","score":70,"jury":2,"color":"ao","participant":)"
              R"({"type":"TeamParticipant","name":"North A","members":["Ami"]},"locked":false,"kata":null,)"
              R"("panel":)" +
                  std::to_string(sent[0].panel) + "}");
    EXPECT_GT(sent[0].panel, 0u);
    // A participant type that is not known is refused before anything is sent.
    Json unknown = panel;
    unknown["participant"]["type"] = "Crowd";
    refused("init_jury_panel", {{"data", unknown}});
    EXPECT_TRUE(received(device).empty());

    // Held while the database lock is taken elsewhere: these two never wait for it.
    with_db([&](models::Connection&) {
        EXPECT_TRUE(call("update_jury_panel_score", {{"jury", 1}, {"score", 70}, {"locked", false}}).ok);
        EXPECT_TRUE(call("init_jury_panel", {{"data", panel}}).ok);
    });
    EXPECT_EQ(received(device).size(), 2u);
}

// Nobody subscribes in this test. Sending to an empty feed must not count as a failure, and the
// two commands that write must keep their changes.
TEST_F(KataCommands, feed_commands_answer_null_with_no_device_connected) {
    auto mark = ok("update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 8.5}});
    const Json single = {{"type", "SingleParticipant"}, {"name", "A1"}, {"school", "S"}, {"contingent", "C"}};
    const std::vector<std::pair<std::string, Json>> calls = {
        {"update_kata", {{"bracketId", "aka"}, {"kata", "3. Bassai Dai"}}},
        {"toggle_jury_lock", {{"scoreId", mark["id"]}, {"locked", false}}},
        {"update_jury_panel_score", {{"jury", 1}, {"score", 70}, {"locked", false}}},
        {"init_jury_panel",
         {{"data",
           {{"score", 0}, {"jury", 1}, {"color", "aka"}, {"participant", single}, {"locked", true}}}}},
    };
    for (const auto& [name, args] : calls) EXPECT_TRUE(ok(name, args).is_null()) << name;
    EXPECT_EQ(stored("SELECT kata FROM kata_brackets WHERE id = 'aka'"), "3. Bassai Dai");
    EXPECT_EQ(stored("SELECT locked FROM kata_bracket_scores"), "0");
}

TEST_F(KataCommands, performers_and_the_scoring_mode_are_stored_as_sent) {
    EXPECT_TRUE(ok("update_performs", {{"athleteTeamId", 72}, {"performs", true}}).is_null());
    EXPECT_EQ(stored("SELECT performs FROM athlete_team WHERE id = 72"), "1");
    // Writing the value already stored is a success; not found is kept for an athlete that does
    // not exist.
    ok("update_performs", {{"athleteTeamId", 72}, {"performs", true}});
    EXPECT_EQ(stored("SELECT performs FROM athlete_team WHERE id = 72"), "1");
    not_found("update_performs", {{"athleteTeamId", 99}, {"performs", true}});
    // The number 0 is not taken for false: the argument has to be a JSON boolean.
    refused("update_performs", {{"athleteTeamId", 71}, {"performs", 0}});

    // The mode is free text. The second value has a single quote in it, which would break the
    // statement if the text were pasted into the SQL instead of bound.
    for (const auto* mode : {"flag", "judges' choice"}) {
        EXPECT_TRUE(ok("set_kata_scoring_method", {{"bracketId", "m"}, {"mode", mode}}).is_null());
        EXPECT_EQ(stored("SELECT scoring_mode FROM kata_brackets WHERE id = 'm'"), mode);
    }
    not_found("set_kata_scoring_method", {{"bracketId", "none"}, {"mode", "flag"}});
    EXPECT_FALSE(events->try_recv());
}

// Each case makes one write of a command fail. The interesting ones fail late, at the total or the
// owed entry, when the mark has already been written and must be rolled back with them.
TEST_F(KataCommands, a_write_that_fails_leaves_every_row_and_sends_no_event_or_message) {
    auto mark = ok("update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 8.5}});
    // Together with jury 1 these two marks make up the three that the case with juries 3 needs to
    // reach the write of the total.
    ok("update_score", {{"bracketId", "aka"}, {"jury", 2}, {"score", 8}});
    ok("update_score", {{"bracketId", "aka"}, {"jury", 3}, {"score", 7}});
    // Subscribed after the marks are in place, so anything on this feed comes from the failing
    // commands.
    auto device = jury_device();
    const auto on_nodes = failing("UPDATE", "kata_brackets");
    const auto on_marks = failing("UPDATE", "kata_bracket_scores");
    const std::vector<FailingWrite> cases = {
        {"update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 9}}, on_marks},
        {"update_score",
         {{"bracketId", "aka"}, {"jury", 4}, {"score", 9}},
         failing("INSERT", "kata_bracket_scores")},
        {"delete_score", {{"bracketId", "aka"}, {"jury", 1}}, failing("DELETE", "kata_bracket_scores")},
        // AO has no marks: its total is stored as given.
        {"update_total_score", {{"bracketId", "ao"}, {"totalScore", 20}}, on_nodes},
        {"delete_total_score", {{"bracketId", "ao"}}, on_nodes},
        // AKA's total follows its marks: a mark that completes a panel of three writes it too, and
        // every change of a mark owes the service a write.
        {"update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 9}, {"juries", 3}}, on_nodes},
        {"update_score", {{"bracketId", "aka"}, {"jury", 1}, {"score", 9}}, failing("INSERT", "owed_pushes")},
        {"delete_score", {{"bracketId", "aka"}, {"jury", 2}}, failing("INSERT", "owed_pushes")},
        {"update_kata", {{"bracketId", "aka"}, {"kata", "1. Anan"}}, on_nodes},
        {"set_kata_scoring_method", {{"bracketId", "m"}, {"mode", "flag"}}, on_nodes},
        {"toggle_jury_lock", {{"scoreId", mark["id"]}, {"locked", false}}, on_marks},
        {"update_performs", {{"athleteTeamId", 72}, {"performs", true}}, failing("UPDATE", "athlete_team")},
    };
    // The last callback runs with the name of the command, so a message that slipped out before
    // the rollback is tied to its case.
    expect_failed_writes_undone(
        cases, [&] { return dump(); },
        [&](const std::string& command) { EXPECT_TRUE(received(device).empty()) << command; });
}

TEST_F(KataCommands, a_pool_is_answered_with_its_nodes_final_first_and_teams_with_members) {
    auto pool = ok("get_kata_tournament", {{"kataTournamentId", "t"}});
    EXPECT_EQ(pool["id"], "t");
    EXPECT_EQ(pool["pool"], 0);
    const auto& brackets = pool["brackets"];
    ASSERT_EQ(brackets.size(), 3u);
    // The match node has number 1 and its sides have none, which puts it first; the same order
    // puts the final first in a larger pool.
    EXPECT_EQ(brackets[0]["id"], "m");
    EXPECT_TRUE(brackets[0]["team"].is_null());
    // The order of the two sides is not fixed, so they are told apart by id.
    for (const auto& node : brackets) {
        if (node["id"] == "aka") {
            EXPECT_TRUE(node["team"].is_null());
        } else if (node["id"] == "ao") {
            EXPECT_EQ(node["team"]["name"], "North A");
            EXPECT_EQ(node["team"]["members"].size(), 2u);
        }
    }
    // A pool without nodes is a valid answer with an empty list, in contrast to the unknown pool
    // below.
    EXPECT_TRUE(ok("get_kata_tournament", {{"kataTournamentId", "e"}})["brackets"].empty());
    not_found("get_kata_tournament", {{"kataTournamentId", "none"}});
}

}  // namespace
}  // namespace quorvanel::app::kata_commands_test
