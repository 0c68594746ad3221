// The kumite side commands through the real dispatcher on a migrated database: points and their
// history, the penalty level and the video-review allowance, each all or nothing with its event
// sent only after the commit, and waiting for another program's lock on the file within the busy
// timeout.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/command_support.hpp"
#include "tests/other_program.hpp"

namespace quorvanel::app::kumite_points_test {
namespace {

// One pool of class 10: match "m" over the sides "aka" (no score yet) and "ao" (athlete 2, score 4).
constexpr auto POOL =
    "INSERT INTO kumite_tournaments VALUES ('t', 10, 0, 0, 'ck');"
    "INSERT INTO kumite_brackets (id, kumite_tournament_id, match_num, lft_uuid, rgt_uuid)"
    " VALUES ('m', 't', 1, 'aka', 'ao');"
    "INSERT INTO kumite_brackets (id, kumite_tournament_id, parent_id, athlete_id, athlete_name)"
    " VALUES ('aka', 't', 'm', 1, 'A1');"
    "INSERT INTO kumite_brackets (id, kumite_tournament_id, parent_id, athlete_id, athlete_name, score)"
    " VALUES ('ao', 't', 'm', 2, 'A2', 4);";

class KumitePoints : public test::CommandFixture {
  protected:
    void SetUp() override { start(POOL); }

    std::vector<std::vector<std::string>> dump() {
        return with_db([](models::Connection& db) {
            auto all = test::rows(db, "SELECT * FROM kumite_brackets ORDER BY id");
            for (auto& row : test::rows(db, "SELECT * FROM kumite_score_histories ORDER BY id"))
                all.push_back(row);
            return all;
        });
    }
    std::string score_of(const std::string& id) {
        return with_db([&](models::Connection& db) {
            return test::column(db,
                                "SELECT ifnull(score, 'NULL') FROM kumite_brackets WHERE id = '" + id + "'")
                .at(0);
        });
    }
    std::string stored(const std::string& column, const std::string& id) {
        return with_db([&](models::Connection& db) {
            return test::rows(db, "SELECT " + column + " FROM kumite_brackets WHERE id = '" + id + "'")
                .at(0)
                .at(0);
        });
    }
    int entries() {
        return std::stoi(with_db([](models::Connection& db) {
                             return test::column(db, "SELECT count(*) FROM kumite_score_histories");
                         }).at(0));
    }

    // The side announced by the one event that must have been sent.
    Json announced() { return the_one_event("kumite-status-updated"); }
};

TEST_F(KumitePoints, each_kind_of_point_raises_the_total_by_its_worth_and_is_kept_as_sent) {
    struct Case {
        std::string kind;
        int total;  // aka's total after the point
    };
    // Only the exact texts "ippon" and "wazaari" count more than one.
    const std::vector<Case> cases = {{"wazaari", 2}, {"ippon", 5},    {"yuko", 6},
                                     {"Ippon", 7},   {"wazaari ", 8}, {"", 9}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        auto entry = ok("add_score", {{"bracketId", "aka"}, {"score", c.kind}, {"time", 1000 + int(i)}});
        EXPECT_EQ(entry["kumite_bracket_id"], "aka") << c.kind;
        EXPECT_EQ(entry["score"], c.kind);
        EXPECT_EQ(entry["time"], 1000 + int(i));
        EXPECT_EQ(entry["id"].get<std::string>().size(), 36u);
        EXPECT_TRUE(entry["created_at"].is_string());
        EXPECT_EQ(score_of("aka"), std::to_string(c.total)) << c.kind;
        auto side = announced();
        EXPECT_EQ(side["id"], "aka");
        EXPECT_EQ(side["score"], c.total);
    }
    EXPECT_EQ(entries(), static_cast<int>(cases.size()));
    EXPECT_EQ(score_of("ao"), "4");
}

TEST_F(KumitePoints, removing_the_same_entry_twice_is_refused_and_lowers_the_total_once) {
    auto entry = ok("add_score", {{"bracketId", "ao"}, {"score", "ippon"}, {"time", 90000}});
    EXPECT_EQ(score_of("ao"), "7");
    announced();
    // No lower bound: an ippon taken from a total of 2 leaves -1.
    with_db([](models::Connection& db) {
        test::exec_or_fail(db, "UPDATE kumite_brackets SET score = 2 WHERE id = 'ao'");
    });

    auto removed = ok("remove_score", {{"scoreId", entry["id"]}, {"bracketId", "aka"}});
    EXPECT_EQ(removed, entry);
    EXPECT_EQ(score_of("ao"), "-1");
    auto side = announced();
    EXPECT_EQ(side["id"], "ao");
    EXPECT_EQ(side["score"], -1);

    const auto before = dump();
    for (const auto& id : {entry["id"].get<std::string>(), std::string("no-such-entry")}) {
        auto again = call("remove_score", {{"scoreId", id}});
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.json, R"("Record not found")");
    }
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(events->try_recv());
}

TEST_F(KumitePoints, an_entry_whose_node_is_gone_stays_and_a_missing_node_takes_no_point) {
    auto entry = ok("add_score", {{"bracketId", "aka"}, {"score", "yuko"}, {"time", 5}});
    announced();
    with_db([](models::Connection& db) {
        test::exec_or_fail(db, "DELETE FROM kumite_brackets WHERE id = 'aka'");
    });
    const auto before = dump();
    EXPECT_EQ(call("remove_score", {{"scoreId", entry["id"]}}).json, R"("Record not found")");
    EXPECT_EQ(call("add_score", {{"bracketId", "aka"}, {"score", "yuko"}, {"time", 5}}).json,
              R"("Record not found")");
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(events->try_recv());
}

TEST_F(KumitePoints, a_write_that_fails_mid_command_leaves_every_row_and_sends_no_event) {
    // One entry on ao to remove; each case makes the command's second write fail.
    auto entry = ok("add_score", {{"bracketId", "ao"}, {"score", "wazaari"}, {"time", 7}});
    announced();
    const std::vector<FailingWrite> cases = {
        {"add_score",
         {{"bracketId", "aka"}, {"score", "ippon"}, {"time", 1}},
         failing("INSERT", "kumite_score_histories")},
        {"remove_score", {{"scoreId", entry["id"]}}, failing("DELETE", "kumite_score_histories")},
    };
    expect_failed_writes_undone(
        cases, [&] { return dump(); }, [](const std::string&) {});
    // Mended, the same calls go through.
    ok("add_score", cases[0].args);
    EXPECT_EQ(score_of("aka"), "3");
    ok("remove_score", cases[1].args);
    EXPECT_EQ(score_of("ao"), "4");
}

TEST_F(KumitePoints, a_total_that_would_leave_32_bits_is_refused_and_nothing_changes) {
    with_db([](models::Connection& db) {
        test::exec_or_fail(db, "UPDATE kumite_brackets SET score = 2147483646 WHERE id = 'aka'");
    });
    const auto before = dump();
    auto raised = call("add_score", {{"bracketId", "aka"}, {"score", "ippon"}, {"time", 1}});
    EXPECT_FALSE(raised.ok);
    EXPECT_EQ(raised.json, R"("the score total does not fit in 32 bits")");
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(events->try_recv());
    // Below the bound a point still counts.
    ok("add_score", {{"bracketId", "aka"}, {"score", "yuko"}, {"time", 1}});
    EXPECT_EQ(score_of("aka"), "2147483647");
}

TEST_F(KumitePoints, with_the_start_window_closed_a_point_is_stored_without_an_event) {
    auto controller = app.open_window("controller");
    auto seen = controller->subscribe();
    app.destroy_window("main");
    auto answer = call("add_score", {{"bracketId", "aka"}, {"score", "ippon"}, {"time", 3}}, controller);
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(score_of("aka"), "3");
    EXPECT_EQ(entries(), 1);
    EXPECT_FALSE(seen.try_recv());
}

TEST_F(KumitePoints, a_penalty_is_stored_as_sent_and_the_node_answered_without_an_event) {
    struct Case {
        Json args;
        std::string stored;  // c1 as the database holds it
    };
    const std::vector<Case> cases = {
        {{{"bracketId", "ao"}, {"penalty", "c2"}}, "c2"},
        {{{"bracketId", "ao"}, {"penalty", nullptr}}, "NULL"},
        {{{"bracketId", "ao"}, {"penalty", "x"}}, "x"},
        {{{"bracketId", "ao"}, {"penalty", ""}}, ""},
        {{{"bracketId", "ao"}}, "NULL"},                  // absent counts as null
        {{{"bracketId", "m"}, {"penalty", "hc"}}, "hc"},  // any node, a match node too
    };
    for (const auto& c : cases) {
        const std::string id = c.args["bracketId"];
        auto answer = call("update_penalty", c.args);
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(stored("ifnull(c1, 'NULL')", id), c.stored) << c.args.dump();
        auto node = Json::parse(answer.json);
        EXPECT_EQ(node["c1"], c.stored == "NULL" ? Json(nullptr) : Json(c.stored));
    }
    // The whole node, in its field order, with the fields just read.
    EXPECT_EQ(
        call("update_penalty", {{"bracketId", "ao"}, {"penalty", "c1"}}).json,
        R"({"id":"ao","kumite_tournament_id":"t","match_num":null,"status":null,"c1":"c1","c2":null,)"
        R"("score":4,"parent_id":"m","lft_uuid":null,"rgt_uuid":null,"athlete_id":2,"athlete_name":"A2",)"
        R"("athlete_nickname":null,"athlete_school":null,"athlete_contingent":null,"vr_status":true})");
    EXPECT_FALSE(events->try_recv());
}

TEST_F(KumitePoints, video_review_is_set_by_a_json_boolean_only) {
    for (bool value : {false, false, true}) {
        auto answer = call("update_vr_status", {{"bracketId", "aka"}, {"vrStatus", value}});
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
        EXPECT_EQ(stored("vr_status", "aka"), value ? "1" : "0");
    }
    const auto before = dump();
    for (const auto& bad : {Json(0), Json(1), Json("true"), Json(nullptr)}) {
        auto answer = call("update_vr_status", {{"bracketId", "aka"}, {"vrStatus", bad}});
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.json.find("invalid args `vrStatus` for command `update_vr_status`"),
                  std::string::npos)
            << answer.json;
    }
    EXPECT_EQ(call("update_vr_status", {{"bracketId", "nobody"}, {"vrStatus", false}}).json,
              R"("Record not found")");
    EXPECT_EQ(call("update_penalty", {{"bracketId", "nobody"}, {"penalty", "c1"}}).json,
              R"("Record not found")");
    EXPECT_NE(
        call("update_penalty", {{"bracketId", "aka"}, {"penalty", 3}}).json.find("invalid args `penalty`"),
        std::string::npos);
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(events->try_recv());
}

// Another program on the file (the sqlite3 shell, a second copy of this one) holds its write lock
// for a moment, begun either way the shell allows: a point and a penalty pressed meanwhile wait for
// it and are stored.
TEST_F(KumitePoints, presses_made_while_another_program_holds_the_write_lock_wait_and_are_stored) {
    using namespace std::chrono;
    const std::vector<std::string> holders = {"BEGIN IMMEDIATE; UPDATE events SET name = name;",
                                              "BEGIN; UPDATE events SET name = name;"};
    int pressed = 0;
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder);
        test::OtherProgram other(app::database_file(documents.path()));
        other.exec(holder.c_str());
        const auto start = steady_clock::now();
        std::thread committer([&] {
            std::this_thread::sleep_for(milliseconds(1500));
            other.exec("COMMIT");
        });
        auto point = std::async(std::launch::async, [&] {
            return call("add_score", {{"bracketId", "aka"}, {"score", "ippon"}, {"time", 3}});
        });
        auto penalty = std::async(std::launch::async, [&] {
            return call("update_penalty",
                        {{"bracketId", "ao"}, {"penalty", "c" + std::to_string(++pressed)}});
        });
        const auto point_answer = point.get();
        const auto waited = duration_cast<milliseconds>(steady_clock::now() - start);
        const auto penalty_answer = penalty.get();
        committer.join();
        EXPECT_TRUE(point_answer.ok) << point_answer.json;
        EXPECT_TRUE(penalty_answer.ok) << penalty_answer.json;
        // Refused at once, it would have answered in a few milliseconds.
        EXPECT_GE(waited, milliseconds(1400));
        std::printf("a point pressed behind a 1.5 s lock (%s) was answered after %lld ms\n", holder.c_str(),
                    static_cast<long long>(waited.count()));
    }
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(score_of("aka"), "6");
    EXPECT_EQ(stored("c1", "ao"), "c2");
}

// Held past the busy timeout, the press is refused as the engine says, after that wait, with nothing
// of it stored and no event sent.
TEST_F(KumitePoints, a_press_behind_a_lock_held_past_the_busy_timeout_is_refused_with_nothing_stored) {
    using namespace std::chrono;
    const auto before = dump();
    test::OtherProgram other(app::database_file(documents.path()));
    other.exec("BEGIN IMMEDIATE; UPDATE events SET name = name;");
    const auto start = steady_clock::now();
    auto answer = call("add_score", {{"bracketId", "aka"}, {"score", "ippon"}, {"time", 3}});
    const auto waited = steady_clock::now() - start;
    other.exec("COMMIT");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("database is locked")");
    EXPECT_GE(waited, milliseconds(4500));
    EXPECT_EQ(dump(), before);
    EXPECT_FALSE(events->try_recv());
}

}  // namespace
}  // namespace quorvanel::app::kumite_points_test
