// The team-kumite bout commands through the real dispatcher on a migrated database: bouts added and
// removed, results given and taken back with the team's bout count, side points and penalties, and
// the pool read with its whole tree. Every command is all or nothing, its event sent only after the
// commit.
#include <gtest/gtest.h>

#include <future>

#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"
#include "src/database_start.hpp"
#include "tests/query_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::app::kumite_group_test {
namespace {

using Json = nlohmann::json;

// Team class 30: teams 1 ("Red": members 11, 12) and 2 ("Blue": members 21, 22) meet in match "m" of
// pool "t" (aka slot "ta", ao slot "tb"); match "n" of the same pool has bouts of its own.
constexpr auto TEAMS =
    "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
    " VALUES (30, 1, 'Team kumite', 'kumite', 'group', 'regular', 'c30');"
    "INSERT INTO contingent_teams VALUES (1, 100, 'Red', 'North', 30), (2, 200, 'Blue', 'South', 30);"
    "INSERT INTO athlete_team VALUES (11, 1011, 'Aiko', 'Ai', 'Dojo', 1, 1), (12, 1012, 'Ben', 'B', 'Dojo', "
    "1, 1),"
    " (21, 1021, 'Chie', 'C', 'Kan', 1, 2), (22, 1022, 'Dan', 'D', 'Kan', 0, 2);"
    "INSERT INTO kumite_tournaments VALUES ('t', 30, 0, 0, 'ck'), ('empty', 30, 1, 0, 'ce');"
    "INSERT INTO kumite_group_brackets (id, team_id, kumite_tournament_id, match_num, parent_id, lft_uuid,"
    " rgt_uuid, created_at) VALUES"
    " ('r', NULL, 't', 3, NULL, 'm', 'n', '2025-06-01 09:00:00'),"
    " ('m', NULL, 't', 1, 'r', 'ta', 'tb', '2025-06-01 09:00:00'),"
    " ('n', NULL, 't', 2, 'r', 'tc', 'td', '2025-06-01 09:00:00'),"
    " ('ta', 1, 't', NULL, 'm', NULL, NULL, '2025-06-01 09:00:00'),"
    " ('tb', 2, 't', NULL, 'm', NULL, NULL, '2025-06-01 09:00:00'),"
    " ('tc', 1, 't', NULL, 'n', NULL, NULL, '2025-06-01 09:00:00'),"
    " ('td', 2, 't', NULL, 'n', NULL, NULL, '2025-06-01 09:00:00');"
    "INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('nl', 12), ('nr', 22);"
    "INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id)"
    " VALUES ('n1', 'n', 1, 'nl', 'nr'), ('n2', 'n', 2, 'nl', 'nr');";

// A bout of match "m" as the interface sends it: its sides carry a placeholder fighter and no points.
Json bout(const std::string& id, int number, int aka_member = 11, int ao_member = 21) {
    // Builds one side of the bout. The nested athlete_team holds only zeros and empty names, so
    // athlete_team_id alone says which fighter is meant. c1 is taken as Json so that a caller can
    // pass either a level or null.
    auto side = [](const std::string& side_id, int member, Json c1) {
        return Json{{"id", side_id},
                    {"athlete_team_id", member},
                    {"status", nullptr},
                    {"c1", std::move(c1)},
                    {"c2", nullptr},
                    {"score", 0},
                    {"created_at", nullptr},
                    {"updated_at", nullptr},
                    {"athlete_team",
                     {{"id", 0},
                      {"athlete_id", 0},
                      {"athlete_name", ""},
                      {"athlete_nickname", ""},
                      {"athlete_school", ""},
                      {"performs", false},
                      {"team_id", 0}}},
                    {"scores", Json::array()}};
    };
    // Side ids derive from the bout id, "b1" giving "b1l" for aka and "b1r" for ao, and the tests
    // name sides that way. Each id stands twice, beside the match number and inside the side
    // itself, and the two must agree or the command refuses the bout.
    return {{"id", id},
            {"kumite_group_bracket_id", "m"},
            {"match_num", number},
            {"lft_side_id", id + "l"},
            {"rgt_side_id", id + "r"},
            {"created_at", nullptr},
            {"updated_at", nullptr},
            {"lft_side", side(id + "l", aka_member, "c1")},
            {"rgt_side", side(id + "r", ao_member, nullptr)}};
}

// Each test gets its own fixture and so its own freshly seeded database. Tests act through call,
// ok and add_bout, force unusual states with exec, and read back with value, count, side, numbers
// and dump. Events come from one subscription, so an event a test leaves unread is still waiting
// at its next event check.
class KumiteGroup : public ::testing::Test {
  protected:
    // Runs f on the connection held in the managed AppState, under its lock, and returns whatever
    // f returns. It works only after SetUp has managed that state.
    template <class F>
    auto with_db(F&& f) -> std::invoke_result_t<F, models::Connection&> {
        return app.try_state<AppState>()->db->lock_blocking(std::forward<F>(f));
    }
    // The state has to be managed before the first with_db, which looks it up. A failed assertion
    // leaves SetUp at once and the framework then skips the test body, so no test runs on a
    // half-built app.
    void SetUp() override {
        app.set_invoke_handler(make_invoke_handler(command_table()));
        main = app.open_window("main");
        auto db = start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(app.manage(make_app_state(std::move(*db), make_feeds(), app.runtime())));
        // TEAMS refers to event 1 without inserting it, so the event helper has to run first.
        with_db([](models::Connection& db) {
            test::insert_event_with_classes(db);
            test::exec_or_fail(db, TEAMS);
        });
        // A subscription needs an open window, which does not exist when the fixture is
        // constructed. That is why the receiver is held by pointer and filled in here.
        events = std::make_unique<runtime::Receiver<shell::EmittedEvent>>(main->subscribe());
    }

    // Writes straight to the tables, past the commands, so a test can create states the commands
    // would not leave behind. Nothing here sends an event.
    void exec(const std::string& sql) {
        with_db([&](models::Connection& db) { test::exec_or_fail(db, sql); });
    }
    // Takes every column of the four team-kumite tables in a fixed order, so two dumps are equal
    // only when no row was added, removed or altered in between. Changes to other tables do not
    // show.
    std::vector<std::vector<std::string>> dump() {
        return with_db([](models::Connection& db) {
            std::vector<std::vector<std::string>> all;
            for (const char* table : {"kumite_group_brackets", "kumite_group_matches", "kumite_group_sides",
                                      "kumite_group_scores"})
                for (auto& row : test::rows(db, std::string("SELECT * FROM ") + table + " ORDER BY id"))
                    all.push_back(row);
            return all;
        });
    }
    // Returns the first column of the first row. A query that finds no row throws from at(0),
    // which fails the test instead of passing as an empty value.
    std::string value(const std::string& sql) {
        return with_db([&](models::Connection& db) { return test::rows(db, sql).at(0).at(0); });
    }
    // The bout count of a team slot, "NULL" for none.
    std::string count(const std::string& node) {
        // NULL and 0 are different states here: a slot that has never gained a bout holds NULL,
        // while one whose only bout was taken back holds 0.
        return value("SELECT ifnull(score, 'NULL') FROM kumite_group_brackets WHERE id = '" + node + "'");
    }
    // The column name is pasted into the SQL. NULL comes back as the text "NULL", which keeps it
    // apart from an empty string, a status that one of the tests really stores.
    std::string side(const std::string& column, const std::string& id) {
        return value("SELECT ifnull(" + column + ", 'NULL') FROM kumite_group_sides WHERE id = '" + id + "'");
    }
    // Gives entries such as "b2:1", bout b2 at number 1, so that renumbering after a removal can
    // be compared as one list. Sorting by id as well keeps the order fixed if two bouts shared a
    // number.
    std::vector<std::string> numbers(const std::string& node) {
        return with_db([&](models::Connection& db) {
            return test::column(db,
                                "SELECT id || ':' || match_num FROM kumite_group_matches WHERE "
                                "kumite_group_bracket_id = '" +
                                    node + "' ORDER BY match_num, id");
        });
    }

    // Turns the asynchronous reply into a plain return value by blocking on a future. The promise
    // is shared because the reply callback holds it as well as this function. Without a window the
    // call comes from main. Tests look for events right after this returns and do not wait, so a
    // command's event must already be queued when its reply arrives.
    shell::Answer call(std::string name, Json args, std::shared_ptr<shell::Window> from = nullptr) {
        auto answer = std::make_shared<std::promise<shell::Answer>>();
        auto future = answer->get_future();
        app.invoke(
            shell::Invocation{std::move(name), std::move(args), from ? from : main,
                              shell::Reply([answer](shell::Answer a) { answer->set_value(std::move(a)); })});
        return future.get();
    }
    // A refused command is recorded as a failure but does not stop the test. The caller then gets
    // a null Json, so its later comparisons fail and are reported too. The name is copied into the
    // call because the message still needs it.
    Json ok(std::string name, Json args) {
        auto answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
        return answer.ok ? Json::parse(answer.json) : Json();
    }
    // The team node announced by the one event that must have been sent.
    Json announced() {
        // Takes the waiting event off the queue, then demands that nothing follows it. A test
        // therefore has to consume the events of earlier steps before calling this.
        auto event = events->try_recv();
        EXPECT_TRUE(event);
        if (!event) return nullptr;
        EXPECT_EQ(event->name, "kumite-group-status-updated");
        EXPECT_FALSE(events->try_recv()) << "more than one event";
        // Key order is checked on the raw text, because parsing into this Json type sorts the keys
        // and would hide it.
        EXPECT_TRUE(event->data.starts_with("{\"id\":")) << event->data;
        return Json::parse(event->data);
    }
    // Goes through the real command, so the bout and both its sides are stored as in use. The
    // defaults pair Aiko for aka with Chie for ao.
    void add_bout(const std::string& id, int number, int aka = 11, int ao = 21) {
        ok("add_kumite_group_match", {{"data", bout(id, number, aka, ao)}});
    }

    // Declared before the app, and therefore destroyed after it, so the directory outlives the
    // database opened in it.
    test::TempDir documents;
    shell::App app{shell::AppOptions{.workers = 2, .documents = {}}};
    std::shared_ptr<shell::Window> main;
    // Declared last so that the receiver is destroyed before the window and the app it came from.
    std::unique_ptr<runtime::Receiver<shell::EmittedEvent>> events;
};

// Follows one match from the first bout to the last removal. The steps build on each other: ta's
// count runs NULL, 1, 0 and tb's runs NULL, 1, 0, so moving a step changes the numbers expected
// after it.
TEST_F(KumiteGroup, a_team_match_runs_bout_by_bout) {
    auto first = ok("add_kumite_group_match", {{"data", bout("b1", 1, 11, 21)}});
    // The fighters as stored, whatever placeholder the call carried; no points yet.
    EXPECT_EQ(first["id"], "b1");
    EXPECT_EQ(first["lft_side"]["athlete_team"]["athlete_name"], "Aiko");
    EXPECT_EQ(first["rgt_side"]["athlete_team"]["athlete_name"], "Chie");
    EXPECT_EQ(first["lft_side"]["scores"], Json::array());
    EXPECT_EQ(first["lft_side"]["c1"], "c1");
    // Four columns joined into one text: status NULL, score 0, c1 "c1", c2 NULL.
    EXPECT_EQ(side("status", "b1l") + side("score", "b1l") + side("c1", "b1l") + side("c2", "b1l"),
              "NULL0c1NULL");
    add_bout("b2", 2, 12, 22);
    // Adding bouts must be silent. Checking here also proves the queue is empty before the first
    // result is given.
    EXPECT_FALSE(events->try_recv());

    // The answer is kept because the generated id is needed to find this point again in the pool
    // below.
    auto ippon = ok("add_kumite_side_score", {{"sideId", "b1l"}, {"time", 90000}, {"score", "ippon"}});
    ok("add_kumite_side_score", {{"sideId", "b1l"}, {"time", 80000}, {"score", "wazaari"}});
    // An ippon adds 3 and a wazaari 2, so the side holds 3 + 2 = 5.
    EXPECT_EQ(side("score", "b1l"), "5");
    // Here "c2" is the level being set, not a column: it lands in column c1.
    ok("update_kumite_side_penalty", {{"sideId", "b2l"}, {"penalty", "c2"}});
    EXPECT_EQ(side("c1", "b2l"), "c2");

    // Bout 1 to aka, bout 2 to ao by aka's withdrawal: one bout each.
    EXPECT_EQ(call("update_kumite_side_status", {{"sideId", "b1l"}, {"status", "winner"}}).json, "null");
    // Reading the event here empties the queue, so the next announced() sees only the event of
    // bout 2.
    auto red = announced();
    EXPECT_EQ(red["id"], "ta");
    // The count starts as NULL, and the first bout won makes it 1.
    EXPECT_EQ(red["score"], 1);
    EXPECT_EQ(red["team"]["name"], "Red");
    EXPECT_EQ(red["team"]["members"].size(), 2u);
    ok("update_kumite_side_status", {{"sideId", "b2l"}, {"status", "kikken"}});
    // The result was given to aka's side, but the event carries the slot that gained the bout,
    // here ao's tb.
    EXPECT_EQ(announced()["id"], "tb");
    EXPECT_EQ(count("ta") + "-" + count("tb"), "1-1");
    EXPECT_EQ(side("status", "b2l") + "/" + side("status", "b2r"), "kikken/winner");

    // The pool as the interface reads it: the match node's bouts by number with their own points.
    auto pool = ok("get_kumite_group_tournament", {{"kumiteTournamentId", "t"}});
    EXPECT_EQ(pool["id"], "t");
    const auto& nodes = pool["brackets"];
    // Seven nodes: the root r, the matches m and n, and the four team slots ta to td.
    ASSERT_EQ(nodes.size(), 7u);
    EXPECT_EQ(nodes[0]["id"], "r");  // highest match number first
    const Json* match = nullptr;
    for (const auto& node : nodes)
        if (node["id"] == "m") match = &node;
    // Stops the test before the null pointer is used if match m is absent from the answer.
    ASSERT_NE(match, nullptr);
    ASSERT_EQ((*match)["matches"].size(), 2u);
    EXPECT_EQ((*match)["matches"][0]["id"], "b1");
    EXPECT_EQ((*match)["matches"][0]["lft_side"]["scores"].size(), 2u);
    // The ippon may stand first or second, since this test does not fix the order of a side's
    // points.
    EXPECT_EQ((*match)["matches"][0]["lft_side"]["scores"][0]["id"] == ippon["id"] ||
                  (*match)["matches"][0]["lft_side"]["scores"][1]["id"] == ippon["id"],
              true);
    EXPECT_EQ((*match)["matches"][0]["rgt_side"]["scores"], Json::array());
    EXPECT_EQ((*match)["matches"][1]["lft_side"]["status"], "kikken");

    // Taking bout 1's result back gives aka's bout back; removing it renumbers bout 2.
    ok("cancel_kumite_match_status", {{"matchId", "b1"}});
    // The event names the slot that lost the bout, with its count already lowered from 1 to 0.
    auto back = announced();
    EXPECT_EQ(back["id"], "ta");
    EXPECT_EQ(back["score"], 0);
    EXPECT_EQ(side("status", "b1l") + side("status", "b1r"), "NULLNULL");
    ok("remove_kumite_group_match", {{"matchId", "b1"}});
    // Bout b2 was number 2 and moves up to 1, closing the gap b1 left.
    EXPECT_EQ(numbers("m"), (std::vector<std::string>{"b2:1"}));
    // The result of b1 had been taken back before its removal, so removing it takes nothing more
    // from ta, and tb keeps the bout it won.
    EXPECT_EQ(count("ta") + "-" + count("tb"), "0-1");
    // The removed bout's sides and points stay.
    EXPECT_EQ(side("score", "b1l"), "5");
    // Removing the bout ao won takes ao's bout back; no event for either removal.
    ok("remove_kumite_group_match", {{"matchId", "b2"}});
    // Bout b2 still stood as won when it was removed, so tb goes from 1 to 0.
    EXPECT_EQ(count("tb"), "0");
    EXPECT_FALSE(events->try_recv());
}

// Each case gives one status to one side of the same bout, checks both sides, both counts and the
// event, then cancels the result. Any status other than the exact words winner and hantai hands
// the bout to the opponent.
TEST_F(KumiteGroup, only_winner_and_hantai_win_the_bout_for_the_side_given_them) {
    struct Case {
        std::string side;    // "l" or "r"
        std::string status;  // given to that side
        std::string other;   // what the other side then holds
        std::string team;    // the slot that gains the bout
    };
    // In the third case aka is given hansoku, so b1l keeps "hansoku", b1r becomes "winner" and tb
    // gains the bout. "Winner" with a capital, the empty status and "loser" take the same path,
    // which shows the comparison is exact and that unknown words count against the side given
    // them.
    const std::vector<Case> cases = {
        {"l", "winner", "loser", "ta"},  {"r", "hantai", "loser", "tb"},    {"l", "hansoku", "winner", "tb"},
        {"l", "kikken", "winner", "tb"}, {"r", "shikkaku", "winner", "ta"}, {"l", "Winner", "winner", "tb"},
        {"r", "", "winner", "ta"},       {"r", "loser", "winner", "ta"},
    };
    // One bout serves all the cases, because cancelling at the end of each leaves it undecided
    // again.
    add_bout("b1", 1);
    for (const auto& c : cases) {
        const std::string given = "b1" + c.side, other = c.side == "l" ? "b1r" : "b1l";
        ok("update_kumite_side_status", {{"sideId", given}, {"status", c.status}});
        // An empty status is stored as empty text. It does not become NULL, which side() would
        // report as "NULL".
        EXPECT_EQ(side("status", given), c.status.empty() ? "" : c.status) << c.status;
        EXPECT_EQ(side("status", other), c.other) << c.status;
        EXPECT_EQ(count(c.team), "1") << c.status;
        // The slot that did not win is left untouched, so it still holds NULL and not 0.
        EXPECT_EQ(count(c.team == "ta" ? "tb" : "ta"), "NULL") << c.status;
        auto team = announced();
        EXPECT_EQ(team["id"], c.team);
        EXPECT_EQ(team["score"], 1);
        // Taking it back restores the undecided bout and the winner's count.
        ok("cancel_kumite_match_status", {{"matchId", "b1"}});
        EXPECT_EQ(announced()["id"], c.team);
        EXPECT_EQ(side("status", "b1l") + side("status", "b1r"), "NULLNULL");
        EXPECT_EQ(count(c.team), "0");
        // Cancelling leaves 0 in the slot that had won. Without this reset the second case would
        // find ta at 0 from the first, where it expects NULL.
        exec("UPDATE kumite_group_brackets SET score = NULL");
    }
}

// A table of edge cases on one database, where each case starts from the rows the earlier ones
// left. Before the first, aka has won b1, so ta holds 1, and b2 is undecided.
TEST_F(KumiteGroup, bout_counts_and_side_points_keep_to_their_rules) {
    add_bout("b1", 1);
    add_bout("b2", 2, 12, 22);
    ok("update_kumite_side_status", {{"sideId", "b1l"}, {"status", "winner"}});
    announced();
    // One rule as a row: optional setup SQL, the command, its exact answer text with the JSON
    // quotes, and one query showing the state afterwards.
    struct Case {
        std::string rule;
        std::string setup;  // SQL run before the call
        std::string command;
        Json args;
        std::string answer;  // the JSON answer
        bool changes;        // whether any row may change
        std::string check;   // a query and its expected value, after the call
        std::string expected;
    };
    // The order matters. The refusals need b1 still decided, and the fourth case then cancels it.
    // The fifth marks b2 as won by SQL alone, so tb was never counted up and must stay NULL. In
    // the sixth, an ippon worth 3 is taken from a side holding 1, which would give -2 but stops at
    // 0. The seventh can still use side b2l after b2 was removed, because the sides stay. The last
    // expects 3 bouts: n1, n2 and b1.
    const std::vector<Case> cases = {
        {"a second result on a decided bout is refused", "", "update_kumite_side_status",
         Json{{"sideId", "b1r"}, {"status", "winner"}}, R"("Bout already decided")", false,
         "SELECT score FROM kumite_group_brackets WHERE id = 'ta'", "1"},
        {"a second result on the same side is refused", "", "update_kumite_side_status",
         Json{{"sideId", "b1l"}, {"status", "hantai"}}, R"("Bout already decided")", false,
         "SELECT status FROM kumite_group_sides WHERE id = 'b1l'", "winner"},
        {"cancelling an undecided bout changes no count", "", "cancel_kumite_match_status",
         Json{{"matchId", "b2"}}, "null", false,
         "SELECT ifnull(score, 'NULL') FROM kumite_group_brackets WHERE id = 'tb'", "NULL"},
        {"cancelling a win whose count is already 0 leaves 0",
         "UPDATE kumite_group_brackets SET score = 0 WHERE id = 'ta'", "cancel_kumite_match_status",
         Json{{"matchId", "b1"}}, "null", true, "SELECT score FROM kumite_group_brackets WHERE id = 'ta'",
         "0"},
        {"removing a won bout whose count is NULL leaves it NULL",
         "UPDATE kumite_group_sides SET status = 'hantai' WHERE id = 'b2r';"
         "UPDATE kumite_group_sides SET status = 'loser' WHERE id = 'b2l'",
         "remove_kumite_group_match", Json{{"matchId", "b2"}}, "null", true,
         "SELECT ifnull(score, 'NULL') FROM kumite_group_brackets WHERE id = 'tb'", "NULL"},
        {"side points never go below 0",
         "INSERT INTO kumite_group_scores VALUES ('p1', 'b1r', 5, 'ippon', '2025-06-01 09:00:00');"
         "UPDATE kumite_group_sides SET score = 1 WHERE id = 'b1r'",
         "remove_kumite_side_score", Json{{"sideId", "b1r"}, {"scoreId", "p1"}}, "null", true,
         "SELECT score || '/' || (SELECT count(*) FROM kumite_group_scores) FROM kumite_group_sides WHERE id "
         "= 'b1r'",
         "0/0"},
        {"a point of another side is not found",
         "INSERT INTO kumite_group_scores VALUES ('p2', 'b2l', 5, 'wazaari', '2025-06-01 09:00:00');"
         "UPDATE kumite_group_sides SET score = 2 WHERE id = 'b2l'",
         "remove_kumite_side_score", Json{{"sideId", "b1l"}, {"scoreId", "p2"}}, R"("Record not found")",
         false, "SELECT ifnull(score, 'NULL') FROM kumite_group_sides WHERE id = 'b1l'", "0"},
        {"a bout whose side ids are not its sides is refused", "", "add_kumite_group_match",
         [] {
             auto data = bout("b9", 3, 11, 21);
             // The side inside the bout still calls itself "b9r", so the two ids now disagree.
             // "b1r" does exist, which means the refusal is about the mismatch and not about an
             // unknown side.
             data["rgt_side_id"] = "b1r";
             return Json{{"data", data}};
         }(),
         R"("The bout's side ids do not match its sides")", false,
         "SELECT count(*) FROM kumite_group_matches", "3"},
    };
    for (const auto& c : cases) {
        // The setup runs before the dump is taken, so its own writes are not mistaken for changes
        // made by the command.
        if (!c.setup.empty()) exec(c.setup);
        const auto before = dump();
        auto answer = call(c.command, c.args);
        EXPECT_EQ(answer.json, c.answer) << c.rule;
        // A true flag only lifts this comparison. It does not demand that a row changed; that is
        // left to the check query.
        if (!c.changes) {
            EXPECT_EQ(dump(), before) << c.rule;
        }
        EXPECT_EQ(value(c.check), c.expected) << c.rule;
        // Cancelling a decided bout announces it, so leftover events are thrown away here. This
        // test makes no claim about them.
        while (events->try_recv()) {
        }
    }
}

// All points go to one side, so the totals add up from case to case. This pins the worth of each
// kind, and that the kind is stored exactly as it was sent.
TEST_F(KumiteGroup, each_kind_of_point_adds_its_worth_and_is_kept_as_sent) {
    add_bout("b1", 1);
    struct Case {
        std::string kind;
        // The side's total after this point, counting the earlier cases too.
        int total;
    };
    // The steps are 3, 2 and 1 for the three known kinds. "Ippon", "WAZAARI" and the empty kind
    // add 1 each, so the match is case-sensitive and anything unknown counts 1: 6, 7, 8, 9.
    const std::vector<Case> cases = {{"ippon", 3}, {"wazaari", 5}, {"yuko", 6},
                                     {"Ippon", 7}, {"WAZAARI", 8}, {"", 9}};
    std::vector<Json> points;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto point = ok("add_kumite_side_score",
                        {{"sideId", "b1r"}, {"time", 1000 + int(i)}, {"score", cases[i].kind}});
        EXPECT_EQ(point["kumite_group_side_id"], "b1r");
        EXPECT_EQ(point["score"], cases[i].kind);
        EXPECT_EQ(point["time"], 1000 + int(i));
        EXPECT_EQ(point["id"].get<std::string>().size(), 36u);
        // The table keeps a space between date and time and the answer a T, so a stored
        // "2025-06-01 09:00:00" is answered as "2025-06-01T09:00:00".
        EXPECT_EQ(point["created_at"],
                  value("SELECT replace(created_at, ' ', 'T') FROM kumite_group_scores WHERE id = '" +
                        point["id"].get<std::string>() + "'"));
        EXPECT_EQ(side("score", "b1r"), std::to_string(cases[i].total)) << cases[i].kind;
        points.push_back(point);
    }
    // Removing the ippon takes 3; removing it again finds nothing and changes nothing.
    EXPECT_EQ(call("remove_kumite_side_score", {{"sideId", "b1r"}, {"scoreId", points[0]["id"]}}).json,
              "null");
    // The total was 9 after six points, and 9 - 3 = 6.
    EXPECT_EQ(side("score", "b1r"), "6");
    const auto before = dump();
    EXPECT_EQ(call("remove_kumite_side_score", {{"sideId", "b1r"}, {"scoreId", points[0]["id"]}}).json,
              R"("Record not found")");
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(events->try_recv());
}

// The penalty is a single value in c1 that each call overwrites. A null penalty and a missing key
// both clear it.
TEST_F(KumiteGroup, a_penalty_level_replaces_the_last_and_leaves_the_result_alone) {
    add_bout("b1", 1);
    struct Case {
        Json args;
        std::string stored;
    };
    // Each clearing case follows one that stored a level, "h" and then "c3", so the NULL it
    // expects can only come from the clearing call.
    const std::vector<Case> cases = {
        {{{"sideId", "b1l"}, {"penalty", "h"}}, "h"},
        {{{"sideId", "b1l"}, {"penalty", nullptr}}, "NULL"},
        {{{"sideId", "b1l"}, {"penalty", "c3"}}, "c3"},
        {{{"sideId", "b1l"}}, "NULL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call("update_kumite_side_penalty", c.args).json, "null");
        EXPECT_EQ(side("c1", "b1l"), c.stored) << c.args.dump();
        // c2 and the status stay NULL at every level, "h" included: a penalty alone does not
        // decide a bout.
        EXPECT_EQ(side("c2", "b1l") + side("status", "b1l"), "NULLNULL");
    }
    EXPECT_FALSE(events->try_recv());
}

// Three kinds of bad input are covered: ids that name no row, arguments that cannot be read, and
// ids already stored. None may leave a trace in the four tables.
TEST_F(KumiteGroup, unknown_rows_and_bad_arguments_change_nothing) {
    add_bout("b1", 1);
    const auto before = dump();
    const std::vector<std::pair<std::string, Json>> unknown = {
        {"remove_kumite_group_match", {{"matchId", "nope"}}},
        {"update_kumite_side_status", {{"sideId", "nope"}, {"status", "winner"}}},
        {"cancel_kumite_match_status", {{"matchId", "nope"}}},
        {"add_kumite_side_score", {{"sideId", "nope"}, {"time", 1}, {"score", "ippon"}}},
        {"remove_kumite_side_score", {{"sideId", "nope"}, {"scoreId", "nope"}}},
        {"update_kumite_side_penalty", {{"sideId", "nope"}, {"penalty", "c1"}}},
        {"get_kumite_group_tournament", {{"kumiteTournamentId", "nope"}}},
        // A fighter without an athlete_team row: the sides stored before the lookup go too.
        {"add_kumite_group_match", {{"data", bout("b9", 2, 11, 99)}}},
        // A side that no bout names.
        {"update_kumite_side_status", {{"sideId", "orphan"}, {"status", "winner"}}},
    };
    // The orphan side exists but belongs to no bout, so the command finds the side and must still
    // fail when it looks for the bout.
    exec("INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('orphan', 11)");
    // The baseline is taken again because the orphan row has just been added.
    const auto with_orphan = dump();
    for (const auto& [name, args] : unknown) {
        EXPECT_EQ(call(name, args).json, R"("Record not found")") << name;
        EXPECT_EQ(dump(), with_orphan) << name;
    }
    // Shows that dump does notice a single added row, so the equal dumps above mean something.
    EXPECT_NE(before, with_orphan);
    EXPECT_EQ(
        call("update_kumite_side_status", {{"status", "winner"}}).json,
        R"("invalid args `sideId` for command `update_kumite_side_status`: command update_kumite_side_status )"
        R"(missing required key sideId")");
    // The command wants a whole number for time, so 1.5 is refused while reading the arguments.
    // Only the start of the message is pinned.
    EXPECT_NE(call("add_kumite_side_score", {{"sideId", "b1l"}, {"time", 1.5}, {"score", "ippon"}})
                  .json.find("invalid args `time`"),
              std::string::npos);
    // A bout or side id already stored is the database's refusal.
    EXPECT_NE(call("add_kumite_group_match", {{"data", bout("b1", 2)}}).json.find("UNIQUE"),
              std::string::npos);
    // Compares once for the three calls above, so the duplicate bout may not leave half of itself
    // behind either.
    EXPECT_EQ(dump(), with_orphan);
    EXPECT_FALSE(events->try_recv());
}

// Every command that writes is made to fail on one of its writes by a trigger. The rows must then
// be exactly as before and no event may have gone out.
TEST_F(KumiteGroup, a_write_that_fails_mid_command_leaves_every_row_and_sends_no_event) {
    add_bout("b1", 1);
    add_bout("b2", 2, 12, 22);
    // Bout b2 is decided so that removing or cancelling it has to lower tb's count, which gives
    // those commands more than one table to restore.
    ok("update_kumite_side_status", {{"sideId", "b2r"}, {"status", "winner"}});
    auto point = ok("add_kumite_side_score", {{"sideId", "b1l"}, {"time", 5}, {"score", "wazaari"}});
    // Only the result was announced; adding the point sends nothing, so exactly one event is
    // waiting.
    announced();
    // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so undoing
    // the earlier writes is up to the command. A TEMP trigger belongs to one connection and works
    // here because exec and the commands share it.
    auto trigger = [](const std::string& when) {
        return "CREATE TEMP TRIGGER fail " + when + " BEGIN SELECT RAISE(ABORT, 'x'); END";
    };
    struct Case {
        std::string command;
        Json args;
        std::string trigger;
    };
    // Each trigger sits on a table the command has to write. Giving or cancelling a result, for
    // instance, fails at the bout count in kumite_group_brackets, although the sides' statuses
    // change as well.
    const std::vector<Case> cases = {
        {"add_kumite_group_match",
         {{"data", bout("b3", 3)}},
         trigger("BEFORE INSERT ON kumite_group_matches")},
        {"remove_kumite_group_match", {{"matchId", "b2"}}, trigger("BEFORE DELETE ON kumite_group_matches")},
        {"update_kumite_side_status",
         {{"sideId", "b1l"}, {"status", "winner"}},
         trigger("BEFORE UPDATE ON kumite_group_brackets")},
        {"cancel_kumite_match_status",
         {{"matchId", "b2"}},
         trigger("BEFORE UPDATE ON kumite_group_brackets")},
        {"add_kumite_side_score",
         {{"sideId", "b1l"}, {"time", 1}, {"score", "ippon"}},
         trigger("BEFORE INSERT ON kumite_group_scores")},
        {"remove_kumite_side_score",
         {{"sideId", "b1l"}, {"scoreId", point["id"]}},
         trigger("BEFORE DELETE ON kumite_group_scores")},
        {"update_kumite_side_penalty",
         {{"sideId", "b1l"}, {"penalty", "c1"}},
         trigger("BEFORE UPDATE ON kumite_group_sides")},
    };
    for (const auto& c : cases) {
        exec(c.trigger);
        const auto before = dump();
        auto answer = call(c.command, c.args);
        // The message raised by the trigger is the whole answer, which proves that the command
        // failed there and not earlier for some other reason.
        EXPECT_EQ(answer.json, R"("x")") << c.command;
        EXPECT_EQ(dump(), before) << c.command;
        EXPECT_FALSE(events->try_recv()) << c.command;
        // Every trigger has the same name, so it must go before the next case creates its own.
        exec("DROP TRIGGER temp.fail");
    }
    // Mended, the same calls go through (last first, so each still finds what it needs).
    for (auto c = cases.rbegin(); c != cases.rend(); ++c)
        EXPECT_TRUE(call(c->command, c->args).ok) << c->command;
}

// The result is sent from a second window after main is gone. It must still be stored, and the
// remaining window must not receive the event in main's place.
TEST_F(KumiteGroup, with_the_start_window_closed_a_result_is_stored_without_an_event) {
    add_bout("b1", 1);
    auto controller = app.open_window("controller");
    // Subscribed before any result is given, so an event wrongly sent to this window would be
    // caught.
    auto seen = controller->subscribe();
    app.destroy_window("main");
    // The window is passed explicitly, because call would otherwise send from the destroyed main.
    EXPECT_EQ(call("update_kumite_side_status", {{"sideId", "b1r"}, {"status", "hantai"}}, controller).json,
              "null");
    EXPECT_EQ(count("tb"), "1");
    EXPECT_EQ(call("cancel_kumite_match_status", {{"matchId", "b1"}}, controller).json, "null");
    EXPECT_EQ(count("tb"), "0");
    EXPECT_FALSE(seen.try_recv());
}

// First the reading of intact pools, then the same pool with bout n2 damaged in two ways: a side
// id that is NULL and one that names no row.
TEST_F(KumiteGroup, a_pool_is_read_whole_and_a_bout_that_lost_a_side_is_an_error) {
    EXPECT_EQ(
        call("get_kumite_group_tournament", {{"kumiteTournamentId", "empty"}}).json,
        R"({"id":"empty","event_class_id":30,"pool":1,"finalized":false,"checksum":"ce","brackets":[]})");
    auto pool = ok("get_kumite_group_tournament", {{"kumiteTournamentId", "t"}});
    std::vector<std::string> order;
    for (const auto& node : pool["brackets"]) order.push_back(node["id"]);
    // By match number, highest first; the team slots (no number) last.
    ASSERT_EQ(order.size(), 7u);
    // The match numbers are 3, 2 and 1 for r, n and m. The order among the four team slots is not
    // fixed, so only the first three entries are compared.
    EXPECT_EQ((std::vector<std::string>(order.begin(), order.begin() + 3)),
              (std::vector<std::string>{"r", "n", "m"}));
    for (const auto& node : pool["brackets"]) {
        if (node["id"] == "ta") {
            EXPECT_EQ(node["team"]["name"], "Red");
            EXPECT_EQ(node["team"]["members"].size(), 2u);
        }
        if (node["id"] == "r") {
            // A match node has no team of its own, and the answer says so with null.
            EXPECT_EQ(node["team"], nullptr);
        }
        if (node["id"] == "n") {
            ASSERT_EQ(node["matches"].size(), 2u);
            EXPECT_EQ(node["matches"][0]["id"], "n1");
            // Both bouts of n share the sides nl and nr; nr belongs to member 22, Dan.
            EXPECT_EQ(node["matches"][1]["rgt_side"]["athlete_team"]["athlete_name"], "Dan");
        }
    }
    // A bout whose side is gone would shift every later bout's position; the read fails instead.
    exec(
        "PRAGMA foreign_keys = OFF; UPDATE kumite_group_matches SET rgt_side_id = NULL WHERE id = 'n2';"
        "PRAGMA foreign_keys = ON;");
    auto broken = call("get_kumite_group_tournament", {{"kumiteTournamentId", "t"}});
    // For the missing id only the failure is pinned, not its wording.
    EXPECT_FALSE(broken.ok) << broken.json;
    exec(
        "PRAGMA foreign_keys = OFF; UPDATE kumite_group_matches SET rgt_side_id = 'gone' WHERE id = 'n2';"
        "PRAGMA foreign_keys = ON;");
    broken = call("get_kumite_group_tournament", {{"kumiteTournamentId", "t"}});
    // The message names the bout, so the damaged row can be found.
    EXPECT_EQ(broken.json, R"("the bout n2 has lost a side or its fighter")");
}

}  // namespace
}  // namespace quorvanel::app::kumite_group_test
