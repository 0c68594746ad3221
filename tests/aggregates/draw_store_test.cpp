// Downloaded draws stored through save_event_class_brackets and merged through
// partial_save_event_class_brackets on a migrated database: what a new class stores of each kind, what
// stored pools keep or lose, the backup before a replacement, and that a payload failing half-way
// leaves every row as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "models/db/sqlite.hpp"
#include "tests/command_support.hpp"
#include "tests/draw_fixtures.hpp"

namespace quorvanel::test::draw_store_test {
namespace {

using Json = nlohmann::json;
using models::ContingentTeamMembers;
using Teams = std::optional<std::vector<ContingentTeamMembers>>;

// Event 1 with a kumite class (10), a kata class (20), a team kata class (30), a team-kumite class (40).
constexpr auto CLASSES =
    "INSERT INTO events VALUES (1, 'Open', 'referchange', '2023', '2025-03-01 09:00:00', NULL);"
    "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum, drawn_at) VALUES"
    " (10, 1, 'K', 'kumite', 'single', 's', 'c', '2025-01-01 00:00:00'),"
    " (20, 1, 'A', 'kata', 'single', 's', 'c', NULL), (30, 1, 'T', 'kata', 'group', 's', 'c', NULL),"
    " (40, 1, 'G', 'kumite', 'group', 's', 'c', NULL);";

const auto KUMITE = class_record(10, "kumite");
const auto KATA = class_record(20, "kata");
const auto TEAM_KATA = class_record(30, "kata", "group");
const auto TEAM_KUMITE = class_record(40, "kumite", "group");

class Draws : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        exec(CLASSES);
    }
    template <class Pools>
    Json save(const models::EventClass& c, const std::string& kind, const Pools& pools, bool overwrite,
              const Teams& teams = std::nullopt, const std::vector<models::MedalAwardee>& medals = {}) {
        return {{"data", draw_json(c, kind, pools, teams, medals)}, {"overwrite", overwrite}};
    }
    // Every row but those of event_classes, whose downloaded_at every download stamps.
    Rows draw_rows() {
        auto all = dump();
        Rows out;
        bool skipping = false;
        for (auto& row : all) {
            if (row.size() == 2 && row[0] == "table") skipping = row[1] == "event_classes";
            if (!skipping) out.push_back(std::move(row));
        }
        return out;
    }
};

TEST_F(Draws, a_new_kumite_class_stores_every_node_as_sent_with_review_allowed_and_its_medals) {
    auto c = KUMITE;
    c.drawn_at = models::DateTime{2025, 2, 3, 4, 5, 6, 0};
    const std::vector<models::KumiteData> pools = {kumite_pool("p0", 10, 0, 4, 1),
                                                   kumite_pool("p1", 10, 1, 2, 5)};
    EXPECT_EQ(ok("save_event_class_brackets", save(c, "Kumite", pools, false, std::nullopt,
                                                   {medal("m1", 1, 10, 1), medal("m2", 2, 10, 2)})),
              nullptr);
    EXPECT_EQ(count("kumite_tournaments", "event_class_id = 10"), 2);
    EXPECT_EQ(values("SELECT checksum FROM kumite_tournaments ORDER BY id"),
              (std::vector<std::string>{"ck-p0", "ck-p1"}));
    EXPECT_EQ(count("kumite_brackets"), 7 + 3);
    EXPECT_EQ(count("kumite_brackets", "vr_status = 1"), 10);
    EXPECT_EQ(
        query(
            "SELECT parent_id, lft_uuid, rgt_uuid, match_num, athlete_id, athlete_name FROM kumite_brackets "
            "WHERE id IN ('p0-2', 'p0-4') ORDER BY id"),
        (Rows{{"p0-1", "p0-4", "p0-5", "2", "NULL", "NULL"},
              {"p0-2", "NULL", "NULL", "NULL", "1", "Athlete 1"}}));
    EXPECT_EQ(values("SELECT id || ':' || type FROM medal_awardees ORDER BY id"),
              (std::vector<std::string>{"m1:1", "m2:2"}));
    EXPECT_EQ(query("SELECT drawn_at, downloaded_at IS NOT NULL FROM event_classes WHERE id = 10"),
              (Rows{{"2025-02-03 04:05:06", "1"}}));
    EXPECT_TRUE(backups().empty());
}

TEST_F(Draws, a_team_kata_class_stores_its_teams_once_nodes_without_scoring_mode_and_locked_marks) {
    const std::vector<ContingentTeamMembers> teams = {team(1, 30), team(2, 30), team(3, 30)};
    const std::vector<models::KataData> pools = {kata_pool("a", 30, 0, 2, 0, {1, 2}),
                                                 kata_pool("b", 30, 1, 2, 0, {2, 3})};
    ok("save_event_class_brackets", save(TEAM_KATA, "Kata", pools, false, teams));
    EXPECT_EQ(count("contingent_teams", "event_class_id = 30"), 3);
    EXPECT_EQ(count("athlete_team"), 9);
    EXPECT_EQ(count("kata_brackets"), 6);
    EXPECT_EQ(count("kata_brackets", "scoring_mode IS NULL"), 6);
    EXPECT_EQ(values("SELECT contingent_team_id FROM kata_brackets WHERE id = 'b-3'"),
              std::vector<std::string>{"3"});
    // Marks name the node they were listed under, whatever they say themselves, and are locked.
    EXPECT_EQ(count("kata_bracket_scores"), 8);
    EXPECT_EQ(count("kata_bracket_scores", "locked = 1 AND kata_bracket_id = substr(id, 1, 3)"), 8);
}

TEST_F(Draws, stored_pools_without_overwrite_change_only_the_times_and_the_medals) {
    ok("save_event_class_brackets", save(KUMITE, "Kumite", std::vector{kumite_pool("p0", 10, 0, 4, 1)}, false,
                                         std::nullopt, {medal("m1", 1, 10, 1)}));
    exec("UPDATE event_classes SET downloaded_at = '2000-01-01 00:00:00' WHERE id = 10");
    const auto pools_before = query("SELECT * FROM kumite_brackets ORDER BY id");

    // drawn_at null: the stored one stays.
    ok("save_event_class_brackets", save(KUMITE, "Kumite", std::vector{kumite_pool("other", 10, 0, 2, 50)},
                                         false, std::nullopt, {medal("m9", 9, 10, 3)}));
    EXPECT_EQ(query("SELECT * FROM kumite_brackets ORDER BY id"), pools_before);
    EXPECT_EQ(values("SELECT id FROM kumite_tournaments"), std::vector<std::string>{"p0"});
    EXPECT_EQ(values("SELECT id FROM medal_awardees"), std::vector<std::string>{"m9"});
    EXPECT_EQ(
        query("SELECT drawn_at, downloaded_at > '2000-01-01 00:00:00' FROM event_classes WHERE id = 10"),
        (Rows{{"2025-01-01 00:00:00", "1"}}));
    EXPECT_TRUE(backups().empty());

    // An empty medal list leaves the class without medals.
    ok("save_event_class_brackets", save(KUMITE, "Kumite", std::vector<models::KumiteData>{}, false));
    EXPECT_EQ(count("medal_awardees"), 0);
}

TEST_F(Draws, overwrite_backs_up_the_database_then_replaces_the_stored_pools) {
    ok("save_event_class_brackets",
       save(KUMITE, "Kumite", std::vector{kumite_pool("old", 10, 0, 4, 1)}, false));
    ok("save_event_class_brackets",
       save(KUMITE, "Kumite", std::vector{kumite_pool("new", 10, 0, 2, 7), kumite_pool("new2", 10, 1, 2, 9)},
            true));
    EXPECT_EQ(values("SELECT id FROM kumite_tournaments ORDER BY id"),
              (std::vector<std::string>{"new", "new2"}));
    EXPECT_EQ(count("kumite_brackets", "kumite_tournament_id = 'old'"), 0);
    EXPECT_EQ(count("kumite_brackets"), 6);

    const auto files = backups();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".sqlite");
    auto copy = models::Connection::open(files[0].string());
    ASSERT_TRUE(copy) << copy.error().message;
    EXPECT_EQ(column(*copy, "SELECT id FROM kumite_tournaments"), std::vector<std::string>{"old"});
    EXPECT_EQ(column(*copy, "SELECT count(*) FROM kumite_brackets"), std::vector<std::string>{"7"});
}

TEST_F(Draws, a_payload_failing_half_way_leaves_every_row_and_the_backup_and_can_be_retried) {
    ok("save_event_class_brackets", save(KUMITE, "Kumite", std::vector{kumite_pool("old", 10, 0, 4, 1)},
                                         false, std::nullopt, {medal("m1", 1, 10, 1)}));
    const auto before = dump();
    // The second pool names a class that is not stored.
    const std::vector pools = {kumite_pool("new", 10, 0, 2, 7), kumite_pool("bad", 99, 1, 2, 9)};
    EXPECT_EQ(refused("save_event_class_brackets",
                      save(KUMITE, "Kumite", pools, true, std::nullopt, {medal("m2", 2, 10, 1)})),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(backups().size(), 1u);

    // Two medals with one id: the old medals stay and no pool is stored, even on a new class.
    const auto new_class = dump();
    EXPECT_TRUE(refused("save_event_class_brackets",
                        save(KATA, "Kata", std::vector{kata_pool("k", 20, 0, 2, 1)}, false, std::nullopt,
                             {medal("d", 1, 20, 1), medal("d", 2, 20, 2)}))
                    .starts_with("UNIQUE constraint failed: medal_awardees.id"));
    EXPECT_EQ(dump(), new_class);

    // Mended, the same draw goes in, with a backup of its own even within the first one's second.
    auto retried =
        call("save_event_class_brackets", save(KUMITE, "Kumite", std::vector{kumite_pool("new", 10, 0, 2, 7)},
                                               true, std::nullopt, {medal("m2", 2, 10, 1)}));
    EXPECT_TRUE(retried.ok) << retried.json;
    EXPECT_EQ(backups().size(), 2u);
    EXPECT_EQ(values("SELECT id FROM kumite_tournaments"), std::vector<std::string>{"new"});
    EXPECT_EQ(values("SELECT id FROM medal_awardees"), std::vector<std::string>{"m2"});
}

// The class screen's "Refresh" twice in a row: both replacing downloads are stored within one
// second, each after a backup of its own.
TEST_F(Draws, two_replacing_downloads_within_one_second_are_both_stored_with_a_backup_each) {
    ok("save_event_class_brackets",
       save(KUMITE, "Kumite", std::vector{kumite_pool("old", 10, 0, 4, 1)}, false));
    // Just after a second begins, so that both fall within it on a loaded machine too.
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::now()) +
                                  std::chrono::milliseconds(5));
    const auto begun = std::chrono::system_clock::now();
    for (const auto* id : {"first", "second"}) {
        auto answer = call("save_event_class_brackets",
                           save(KUMITE, "Kumite", std::vector{kumite_pool(id, 10, 0, 2, 7)}, true));
        EXPECT_TRUE(answer.ok) << id << ": " << answer.json;
    }
    const auto took = std::chrono::system_clock::now() - begun;
    EXPECT_EQ(values("SELECT id FROM kumite_tournaments"), std::vector<std::string>{"second"});
    auto files = backups();
    ASSERT_EQ(files.size(), 2u);
    // The plain name first ("…-2.sqlite" sorts before "….sqlite" by its bytes).
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::pair(a.stem().string().size(), a) < std::pair(b.stem().string().size(), b);
    });
    // Each holds what the class held before its own download.
    std::vector<std::string> held;
    for (const auto& file : files) {
        auto copy = models::Connection::open(file.string());
        ASSERT_TRUE(copy) << copy.error().message;
        held.push_back(column(*copy, "SELECT id FROM kumite_tournaments").at(0));
    }
    EXPECT_EQ(held, (std::vector<std::string>{"old", "first"}));
    // Within one second: the first keeps the plain name, the second has the number.
    if (took < std::chrono::milliseconds(900)) {
        EXPECT_EQ(files[1].stem().string(), files[0].stem().string() + "-2");
    }
}

TEST_F(Draws, a_replacement_without_a_backup_is_refused_before_anything_changes) {
    ok("save_event_class_brackets",
       save(KUMITE, "Kumite", std::vector{kumite_pool("old", 10, 0, 2, 1)}, false));
    const auto before = dump();
    documents_known = false;
    EXPECT_EQ(refused("save_event_class_brackets",
                      save(KUMITE, "Kumite", std::vector{kumite_pool("new", 10, 0, 2, 1)}, true)),
              "unknown path");
    EXPECT_EQ(dump(), before);
    // Without pools to replace no backup is needed.
    ok("save_event_class_brackets", save(KATA, "Kata", std::vector{kata_pool("k", 20, 0, 2, 1)}, true));
}

TEST_F(Draws, pools_of_the_other_kind_are_neither_looked_at_nor_removed) {
    exec("INSERT INTO kata_tournaments VALUES ('kept', 10, 0, 0, 'x');");
    ok("save_event_class_brackets", save(KUMITE, "Kumite", std::vector{kumite_pool("p", 10, 0, 2, 1)}, true));
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(values("SELECT id FROM kata_tournaments"), std::vector<std::string>{"kept"});
    EXPECT_EQ(values("SELECT id FROM kumite_tournaments"), std::vector<std::string>{"p"});
}

TEST_F(Draws, a_team_kumite_draw_stores_teams_nodes_bouts_sides_and_points_and_downloads_again) {
    const std::vector<ContingentTeamMembers> teams = {team(1, 40), team(2, 40), team(3, 40), team(4, 40)};
    const std::vector pools = {group_pool("g0", 40, 0, {teams[0], teams[1], teams[2], teams[3]}),
                               group_pool("g1", 40, 1, {teams[1], teams[3]})};
    const auto args = save(TEAM_KUMITE, "KumiteGroup", pools, false, teams);
    ok("save_event_class_brackets", args);
    EXPECT_EQ(count("contingent_teams"), 4);
    EXPECT_EQ(count("athlete_team"), 12);
    EXPECT_EQ(count("kumite_group_brackets"), 7 + 3);
    // The review allowance takes its default and updated_at stays empty, whatever was sent.
    EXPECT_EQ(count("kumite_group_brackets", "vr_status = 1 AND updated_at IS NULL"), 10);
    EXPECT_EQ(values("SELECT team_id FROM kumite_group_brackets WHERE id IN ('g0-4', 'g1-3') ORDER BY id"),
              (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(count("kumite_group_matches"), 2 * 2 + 2);
    EXPECT_EQ(count("kumite_group_sides"), 12);
    EXPECT_EQ(count("kumite_group_scores"), 12);
    EXPECT_EQ(
        query("SELECT kumite_group_side_id, time, score, created_at FROM kumite_group_scores WHERE id = "
              "'g0-2-b1-r-p'"),
        (Rows{{"g0-2-b1-r", "2000", "yuko", "2025-03-01 09:01:00"}}));

    const auto first = draw_rows();
    // Sides hang on no pool, so the old ones are still there when the draw comes again.
    ok("save_event_class_brackets", Json{{"data", args["data"]}, {"overwrite", true}});
    EXPECT_EQ(draw_rows(), first);
    EXPECT_EQ(backups().size(), 1u);
}

// The service may have no date for a team node or a bout; the interface then sends null, and the
// draw is stored all the same (a node with the zero date-time, as the nodes drawn here).
TEST_F(Draws, a_team_kumite_draw_whose_nodes_and_bouts_have_no_dates_is_stored) {
    const std::vector<ContingentTeamMembers> teams = {team(1, 40), team(2, 40)};
    auto args = save(TEAM_KUMITE, "KumiteGroup", std::vector{group_pool("g", 40, 0, teams)}, false, teams);
    for (auto& pool : args["data"]["data"]["data"])
        for (auto& node : pool["brackets"]) {
            node["created_at"] = nullptr;
            for (auto& bout : node["matches"]) {
                bout["created_at"] = nullptr;
                bout["lft_side"]["created_at"] = nullptr;
                bout["rgt_side"].erase("created_at");
            }
        }
    ok("save_event_class_brackets", args);
    EXPECT_EQ(count("kumite_group_brackets"), 3);
    EXPECT_EQ(count("kumite_group_brackets", "created_at = '1970-01-01 00:00:00'"), 3);
    EXPECT_EQ(count("kumite_group_matches", "created_at IS NULL"), 2);
    EXPECT_EQ(count("kumite_group_sides", "created_at IS NULL"), 4);
    EXPECT_EQ(ok("get_kumite_group_tournament", {{"kumiteTournamentId", "g"}})["brackets"].size(), 3u);
}

TEST_F(Draws, team_kumite_without_the_teams_fails_whole) {
    const std::vector<ContingentTeamMembers> teams = {team(1, 40), team(2, 40)};
    const auto before = dump();
    EXPECT_EQ(refused("save_event_class_brackets",
                      save(TEAM_KUMITE, "KumiteGroup", std::vector{group_pool("g", 40, 0, teams)}, false)),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(dump(), before);
}

// ---- partial saves ----

class PartialDraws : public Draws {
  protected:
    template <class Pools>
    Json partial(const models::EventClass& c, const std::string& kind, const Pools& pools) {
        return {{"data",
                 {{"event_class", Json::parse(models::write_json(c))},
                  {"data", {{kind, Json::parse(models::write_json(pools))}}}}}};
    }
};

TEST_F(PartialDraws, open_kumite_nodes_take_the_payload_participant_and_filled_ones_are_never_touched) {
    // Stored: a pool of four whose first-round matches are open; leaf 4 open too.
    ok("save_event_class_brackets",
       save(KUMITE, "Kumite", std::vector{kumite_pool("p", 10, 0, 4, 1)}, false));
    exec(
        "UPDATE kumite_brackets SET athlete_id = NULL, athlete_name = NULL WHERE id = 'p-4';"
        "UPDATE kumite_brackets SET status = 'local' WHERE id = 'p-5';");

    std::vector<models::PartialKumiteData> pools(2);
    const auto full = kumite_pool("p", 10, 0, 4, 11);
    pools[0].tournament = full.tournament;
    pools[0].tournament.checksum = "changed";
    for (const auto& n : full.brackets) pools[0].brackets.push_back({n, {}});
    pools[0].brackets[1].bracket.athlete_id = 99;  // node p-2, open locally: filled
    pools[0].brackets[1].bracket.status = "winner";
    pools[0].brackets[1].bracket.score = std::nullopt;
    pools[0].brackets.erase(pools[0].brackets.begin() + 2);  // node p-3, open locally: no twin, stays
    // p-5 is filled locally (athlete 2) and keeps its athlete and status; p-1 has no athlete in the payload.
    const auto added = kumite_pool("q", 10, 1, 2, 30);
    pools[1].tournament = added.tournament;
    for (auto n : added.brackets) {
        n.kumite_tournament_id = "elsewhere";
        pools[1].brackets.push_back({n, {}});
    }

    EXPECT_EQ(ok("partial_save_event_class_brackets", partial(KUMITE, "Kumite", pools)), nullptr);
    EXPECT_EQ(query("SELECT id, ifnull(athlete_id, '-'), ifnull(status, '-'), vr_status FROM kumite_brackets "
                    "WHERE kumite_tournament_id = 'p' ORDER BY id"),
              (Rows{{"p-1", "-", "-", "1"},
                    {"p-2", "99", "winner", "0"},
                    {"p-3", "-", "-", "1"},
                    {"p-4", "11", "-", "0"},
                    {"p-5", "2", "local", "1"},
                    {"p-6", "3", "-", "1"},
                    {"p-7", "4", "-", "1"}}));
    EXPECT_EQ(values("SELECT checksum FROM kumite_tournaments WHERE id = 'p'"),
              std::vector<std::string>{"ck-p"});
    // A new pool is stored whole, in itself, with review allowed.
    EXPECT_EQ(count("kumite_brackets", "kumite_tournament_id = 'q' AND vr_status = 1"), 3);
}

TEST_F(PartialDraws, a_kata_node_is_open_only_without_athlete_and_team_and_fills_from_either) {
    const std::vector<ContingentTeamMembers> teams = {team(1, 30), team(2, 30), team(3, 30)};
    ok("save_event_class_brackets",
       save(TEAM_KATA, "Kata", std::vector{kata_pool("a", 30, 0, 2, 0, {1, 2})}, false, teams));
    exec(
        "UPDATE kata_brackets SET contingent_team_id = NULL WHERE id = 'a-3';"
        "UPDATE kata_brackets SET total_score = 20.5 WHERE id = 'a-2';");

    auto payload = kata_pool("a", 30, 0, 2, 0, {3, 3});
    payload.brackets[0].bracket.contingent_team_id = 1;  // the match node, open locally: filled
    payload.brackets[0].bracket.status = "done";
    const auto untouched = query("SELECT * FROM kata_brackets WHERE id = 'a-2'");
    ok("partial_save_event_class_brackets", partial(TEAM_KATA, "Kata", std::vector{payload}));
    EXPECT_EQ(
        query(
            "SELECT id, ifnull(contingent_team_id, '-'), ifnull(status, '-') FROM kata_brackets ORDER BY id"),
        (Rows{{"a-1", "1", "done"}, {"a-2", "1", "-"}, {"a-3", "3", "-"}}));
    EXPECT_EQ(query("SELECT * FROM kata_brackets WHERE id = 'a-2'"), untouched);
    // The payload's marks of stored nodes are not stored.
    EXPECT_EQ(count("kata_bracket_scores"), 4);

    // A new kata pool comes whole with its marks locked.
    ok("partial_save_event_class_brackets", partial(KATA, "Kata", std::vector{kata_pool("k", 20, 0, 2, 5)}));
    EXPECT_EQ(count("kata_brackets", "kata_tournament_id = 'k' AND scoring_mode IS NULL"), 3);
    EXPECT_EQ(count("kata_bracket_scores", "kata_bracket_id LIKE 'k-%' AND locked = 1"), 4);
}

TEST_F(PartialDraws, a_merge_failing_half_way_leaves_every_row) {
    ok("save_event_class_brackets",
       save(KUMITE, "Kumite", std::vector{kumite_pool("p", 10, 0, 2, 1)}, false));
    exec("UPDATE kumite_brackets SET athlete_id = NULL WHERE id = 'p-2'");
    std::vector<models::PartialKumiteData> pools(2);
    for (const auto& n : kumite_pool("p", 10, 0, 2, 5).brackets) pools[0].brackets.push_back({n, {}});
    pools[0].tournament = kumite_pool("p", 10, 0, 2, 5).tournament;
    pools[1].tournament = {"r", 99, 1, false, "x"};  // no such class
    const auto before = dump();
    EXPECT_EQ(refused("partial_save_event_class_brackets", partial(KUMITE, "Kumite", pools)),
              "FOREIGN KEY constraint failed");
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(ok("partial_save_event_class_brackets",
                 partial(KUMITE, "Kumite", std::vector<models::PartialKumiteData>{})),
              nullptr);
    EXPECT_EQ(dump(), before);
}

}  // namespace
}  // namespace quorvanel::test::draw_store_test
