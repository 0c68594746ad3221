// A jury device's score decided by the real venue server on a migrated database: answered 200 only
// once stored for the side its panel names, refused otherwise with the reason the phone shows, and
// what was stored told to the jury's phones and to the scoring window.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/venue_support.hpp"

namespace quorvanel::venue::jury_scores_test {
namespace {

using namespace std::chrono_literals;

// Pool "t" of class 20: match "m1" over the sides "a1" (AKA, Ann) and "o1" (AO, Bea), and the next
// round's match "m2" with Ann again on AKA, as the side node "a2", against "o2".
constexpr auto POOL =
    "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'ck');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, lft_uuid, rgt_uuid, type_)"
    " VALUES ('m1', 't', 1, 'a1', 'o1', 'athlete'), ('m2', 't', 2, 'a2', 'o2', 'athlete');"
    "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, athlete_id, athlete_name) VALUES"
    " ('a1', 't', 'm1', 'athlete', 1, 'Ann'), ('o1', 't', 'm1', 'athlete', 2, 'Bea'),"
    " ('a2', 't', 'm2', 'athlete', 1, 'Ann'), ('o2', 't', 'm2', 'athlete', 3, 'Cy');";

class JuryScores : public ::testing::Test {
  protected:
    template <class F>
    auto with_db(F&& f) -> std::invoke_result_t<F, models::Connection&> {
        return venue->db->lock_blocking(std::forward<F>(f));
    }

    void SetUp() override {
        test::write_file(view.path() / "jury.html", "<p>jury</p>");
        venue = std::make_unique<test::RunningVenue>(view.path());
        with_db([](models::Connection& db) {
            test::insert_event_with_classes(db);
            test::exec_or_fail(db, POOL);
        });
        panels().set_scoring_window(true);
        panels().set_scoring_ready(true);
    }

    JuryPanels& panels() { return *venue->feeds.jury_panels; }

    // The jury is shown `side` (a side node of `match`) in the colour; answers the panel's number.
    std::uint64_t show(std::int32_t jury, const std::string& color, const std::string& match,
                       const std::string& side, std::int32_t juries = 5) {
        panels().send(venue->feeds.jury_out,
                      JuryMessage{InitJuryPanel{
                          70, jury, color, Participant{models::SingleParticipant{"Ann", "Dojo", "North"}},
                          false, std::nullopt}},
                      PanelTarget{match, side, juries});
        return panels().current(jury).value().number;
    }

    struct Answer {
        int status;
        std::string body;
    };
    Answer post(std::int32_t jury, std::int32_t score, std::optional<std::uint64_t> panel,
                std::optional<std::uint64_t> seq = std::nullopt, const std::string& device = "phone-1") {
        std::string body = fmt::format(R"({{"jury":{},"score":{})", jury, score);
        if (panel) body += fmt::format(R"(,"panel":{})", *panel);
        if (seq) body += fmt::format(R"(,"device":"{}","seq":{})", device, *seq);
        auto res = venue->client()->Put("/jury", {{JURY_KEY_HEADER, test::key_of(jury)}}, body + "}",
                                        "application/json");
        if (!res) return {0, "no answer"};
        return {res->status, res->body};
    }

    // "tech locked" of the jury's mark on the side node, or "none".
    std::string mark(const std::string& side, std::int32_t jury) {
        auto found = with_db([&](models::Connection& db) {
            return test::rows(db, fmt::format("SELECT tech, locked FROM kata_bracket_scores WHERE "
                                              "kata_bracket_id = '{}' AND jury = {}",
                                              side, jury));
        });
        return found.empty() ? "none" : found[0][0] + " " + found[0][1];
    }
    void unlock(const std::string& side, std::int32_t jury) {
        with_db([&](models::Connection& db) {
            test::exec_or_fail(db, fmt::format("UPDATE kata_bracket_scores SET locked = 0 WHERE "
                                               "kata_bracket_id = '{}' AND jury = {}",
                                               side, jury));
        });
    }

    static std::string reason(const std::string& text) { return fmt::format(R"({{"reason":"{}"}})", text); }

    test::TempDir view;
    std::unique_ptr<test::RunningVenue> venue;
};

TEST_F(JuryScores,
       a_score_is_answered_once_stored_for_its_panels_side_and_every_phone_and_the_window_hear_it) {
    auto phones = venue->feeds.jury_out.subscribe();
    auto window = venue->feeds.jury_in.subscribe();
    // The operator activated AO: jury 2's panel is Bea's, the side that is not AKA.
    const auto bea = show(2, "ao", "m1", "o1");
    ASSERT_EQ(post(2, 85, bea).status, 200);
    // Answered after the commit: the row is there by the time the phone reads "Sent".
    EXPECT_EQ(mark("o1", 2), "8.5 1");
    EXPECT_EQ(mark("a1", 2), "none");
    std::vector<std::string> told;
    while (auto m = phones.try_recv()) told.push_back(to_json(*m));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), R"({"type":"UpdateScore","score":85,"jury":2,"locked":true})");
    auto stored = window.try_recv();
    ASSERT_TRUE(stored);
    const auto& notice = std::get<jury::ScoreStored>(stored->value);
    auto payload = nlohmann::json::parse(notice.payload);
    EXPECT_EQ(payload["side"], "ao");
    EXPECT_EQ(payload["bracketId"], "o1");
    EXPECT_EQ(payload["score"], 85);
    ASSERT_EQ(payload["records"].size(), 1u);
    EXPECT_EQ(payload["records"][0]["jury"], 2);
    EXPECT_EQ(payload["records"][0]["kata_bracket_id"], "o1");

    // A page that names no panel scores its jury's current one; jury 1 giving 0 zeroes the side.
    show(1, "ao", "m1", "o1");
    EXPECT_EQ(post(1, 0, std::nullopt).status, 200);
    for (std::int32_t seat = 1; seat <= 5; ++seat) EXPECT_EQ(mark("o1", seat), "0.0 1") << seat;
    EXPECT_EQ(mark("o1", 6), "none");
}

TEST_F(JuryScores, a_phones_score_is_stored_with_its_sides_total_and_what_the_service_is_owed) {
    auto window = venue->feeds.jury_in.subscribe();
    const auto total_of = [&](const std::string& side) {
        return with_db([&](models::Connection& db) {
            return test::rows(
                db, "SELECT ifnull(round(total_score, 4), 'none') FROM kata_brackets WHERE id = '" + side +
                        "'")[0][0];
        });
    };
    // The total the window is told, with the rows it was stored with.
    const auto told_total = [&] {
        std::string last;
        while (auto m = window.try_recv())
            if (const auto* notice = std::get_if<jury::ScoreStored>(&m->value))
                last = nlohmann::json::parse(notice->payload)["total"].dump();
        return last;
    };
    struct Case {
        std::int32_t juries;
        std::vector<std::int32_t> scores;  // jury n's at n - 1
        const char* total;                 // as stored, and as told ("null" for none)
    };
    const Case cases[] = {
        {5, {80, 75, 72, 70}, "none"},
        {5, {80, 75, 72, 70, 78}, "22.5"},
        {7, {80, 75, 72, 70, 78}, "none"},
        {7, {70, 80, 75, 72, 80, 69, 71}, "36.8"},
        {5, {0}, "0.0"},  // jury 1 giving 0 zeroes the side, and its total is 0
    };
    for (const auto& c : cases) {
        with_db([](models::Connection& db) { test::exec_or_fail(db, "DELETE FROM kata_bracket_scores"); });
        for (std::size_t i = 0; i < c.scores.size(); ++i) {
            const auto jury = static_cast<std::int32_t>(i + 1);
            ASSERT_EQ(post(jury, c.scores[i], show(jury, "aka", "m1", "a1", c.juries)).status, 200);
        }
        EXPECT_EQ(total_of("a1"), c.total) << c.juries << " juries, " << c.scores.size() << " scores";
        EXPECT_EQ(told_total(), std::string(c.total) == "none" ? "null" : c.total);
    }
    const auto owed = with_db([](models::Connection& db) {
        return test::rows(
            db, "SELECT method, address, ifnull(body, '') FROM owed_pushes ORDER BY turn DESC LIMIT 1");
    });
    EXPECT_EQ(owed.at(0),
              (std::vector<std::string>{"PUT", "/kata-brackets/a1/total-score", R"({"total_score":0.0})"}));
}

TEST_F(JuryScores, a_late_older_post_of_a_phone_is_refused_after_a_newer_one_and_changes_nothing) {
    const auto panel = show(3, "aka", "m1", "a1");
    ASSERT_EQ(post(3, 80, panel, 2000).status, 200);
    // The operator unlocked the slot: only the phone's order now stands between the late copy and it.
    unlock("a1", 3);
    auto late = post(3, 76, panel, 1000);
    EXPECT_EQ(late.status, NOT_TAKEN);
    EXPECT_EQ(late.body, reason("a newer score was sent"));
    EXPECT_EQ(mark("a1", 3), "8.0 0");
    // Another phone of the same jury has an order of its own; the same phone's next post is newer.
    EXPECT_EQ(post(3, 81, panel, 1500, "phone-2").status, 200);
    unlock("a1", 3);
    EXPECT_EQ(post(3, 85, panel, 2001).status, 200);
    EXPECT_EQ(mark("a1", 3), "8.5 1");
}

TEST_F(JuryScores, scores_the_desk_cannot_take_are_refused_with_their_reason_and_store_nothing) {
    const auto ann = show(1, "aka", "m1", "a1");
    ASSERT_EQ(post(1, 80, ann).status, 200);
    const auto jury4 = show(4, "aka", "m1", "a1");
    const auto jury6 = show(6, "aka", "m1", "a1");
    const auto before = with_db([](models::Connection& db) {
        return test::rows(db, "SELECT * FROM kata_bracket_scores ORDER BY id");
    });
    struct Case {
        const char* what;
        std::function<Answer()> send;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"a locked slot", [&] { return post(1, 90, ann); }, NOT_TAKEN, reason("the score is locked")},
        {"a seat the match does not count", [&] { return post(6, 90, jury6); }, NOT_TAKEN,
         reason("this jury does not score this match")},
        {"a panel never shown", [&] { return post(2, 90, ann); }, STALE_PANEL, "The panel changed"},
        {"no scoring window",
         [&] {
             panels().set_scoring_window(false);
             auto answer = post(4, 90, jury4);
             panels().set_scoring_window(true);
             return answer;
         },
         NOT_NOW, reason("the desk's scoring screen is closed")},
        {"a scoring window whose tables do not listen yet",
         [&] {
             panels().set_scoring_ready(false);
             auto answer = post(4, 90, jury4);
             panels().set_scoring_ready(true);
             return answer;
         },
         NOT_NOW, reason("the desk's scoring screen is not ready")},
        {"a match scored with flags",
         [&] {
             with_db([](models::Connection& db) {
                 test::exec_or_fail(db, "UPDATE kata_brackets SET scoring_mode = 'flag' WHERE id = 'm1'");
             });
             auto answer = post(4, 90, jury4);
             with_db([](models::Connection& db) {
                 test::exec_or_fail(db, "UPDATE kata_brackets SET scoring_mode = NULL WHERE id = 'm1'");
             });
             return answer;
         },
         NOT_TAKEN, reason("this match is scored with flags")},
    };
    for (const auto& c : cases) {
        auto answer = c.send();
        EXPECT_EQ(answer.status, c.status) << c.what;
        EXPECT_EQ(answer.body, c.body) << c.what;
    }
    EXPECT_EQ(with_db([](models::Connection& db) {
                  return test::rows(db, "SELECT * FROM kata_bracket_scores ORDER BY id");
              }),
              before);
}

TEST_F(JuryScores, a_panel_of_the_previous_round_or_match_is_never_current_again) {
    const auto round1 = show(1, "aka", "m1", "a1");
    const auto other_jury = show(2, "aka", "m1", "a1");
    // The next match: Ann on AKA again, the same name and colour. Its first panel, for jury 1 only,
    // makes every panel of the match before stale, jury 2's included, before jury 2 is shown its own.
    const auto round2 = show(1, "aka", "m2", "a2");
    EXPECT_NE(round2, round1);
    EXPECT_EQ(post(1, 80, round1).status, STALE_PANEL);
    EXPECT_EQ(post(2, 80, other_jury).status, STALE_PANEL);
    EXPECT_FALSE(panels().current(2)) << "jury 2 is still shown the match before";
    EXPECT_EQ(mark("a1", 1), "none");
    EXPECT_EQ(mark("a1", 2), "none");
    // Back to the first match: new numbers, and a copy of the old panel stays refused.
    const auto again = show(2, "aka", "m1", "a1");
    EXPECT_NE(again, other_jury);
    EXPECT_EQ(post(2, 80, other_jury).status, STALE_PANEL);
    EXPECT_EQ(post(2, 80, again).status, 200);
    EXPECT_EQ(post(1, 80, round2).status, STALE_PANEL);
    // A panel that names a side of another match than its own stores nothing.
    const auto mixed = show(3, "aka", "m1", "a2");
    EXPECT_EQ(post(3, 80, mixed).body, reason("no match is open"));
    EXPECT_EQ(mark("a2", 3), "none");
}

TEST_F(JuryScores, what_a_side_holds_reaches_a_jury_only_while_its_panel_shows_that_side) {
    auto phones = venue->feeds.jury_out.subscribe();
    const auto told = [&] {
        std::vector<std::string> messages;
        while (auto m = phones.try_recv()) messages.push_back(to_json(*m));
        return messages;
    };
    const JuryMessage update{jury::UpdateScore{.score = 64, .jury = 1, .locked = true}};
    const auto update_text = R"({"type":"UpdateScore","score":64,"jury":1,"locked":true})";
    show(1, "aka", "m1", "a1");
    static_cast<void>(told());
    EXPECT_TRUE(panels().send_while_shown(venue->feeds.jury_out, 1, "a1", update));
    EXPECT_EQ(told(), std::vector<std::string>{update_text});
    // The next match's panel went out first: the first match's score would cover the 7.0 it shows.
    show(1, "aka", "m2", "a2");
    static_cast<void>(told());
    EXPECT_FALSE(panels().send_while_shown(venue->feeds.jury_out, 1, "a1", update));
    EXPECT_TRUE(told().empty());
}

TEST_F(JuryScores, a_decision_the_database_does_not_allow_in_time_is_refused_and_stores_nothing_later) {
    const auto panel = show(1, "aka", "m1", "a1");
    std::promise<void> release;
    auto held = release.get_future().share();
    std::promise<void> holding;
    // A command that holds the database for longer than a decision may wait.
    std::thread command([&] {
        venue->db->lock_blocking([&](models::Connection&) {
            holding.set_value();
            held.wait();
        });
    });
    holding.get_future().wait();
    auto answer = std::async(std::launch::async, [&] { return post(1, 80, panel); });
    ASSERT_EQ(answer.wait_for(4500ms), std::future_status::ready) << "no answer within the page's limit";
    auto busy = answer.get();
    EXPECT_EQ(busy.status, NOT_NOW);
    EXPECT_EQ(busy.body, reason("the desk is busy: send again"));
    release.set_value();
    command.join();
    // The decision queued behind the lock finds its phone answered and stores nothing.
    EXPECT_EQ(mark("a1", 1), "none");
    EXPECT_EQ(post(1, 85, panel).status, 200);
    EXPECT_EQ(mark("a1", 1), "8.5 1");
}

}  // namespace
}  // namespace quorvanel::venue::jury_scores_test
