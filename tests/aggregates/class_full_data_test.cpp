// The full data of a class for its upload, read through get_event_class_full_data after its draw was
// stored by the download command: the variant by type and category, and a team-kumite class's nodes
// with their teams, bouts, sides, athletes and points.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/command_support.hpp"
#include "tests/draw_fixtures.hpp"

namespace quorvanel::test::class_full_data_test {
namespace {

using Json = nlohmann::json;

class FullData : public CommandFixture {
  protected:
    void SetUp() override {
        CommandFixture::SetUp();
        exec("INSERT INTO events VALUES (1, 'Open', 'referchange', '2023', '2025-03-01 09:00:00', NULL);");
    }
    void add_class(const models::EventClass& c) {
        exec(
            "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum) VALUES "
            "(" +
            std::to_string(c.id) + ", 1, 'n', '" + c.type_ + "', '" + c.category + "', 's', 'c')");
    }
    template <class Pools>
    void download(const models::EventClass& c, const std::string& kind, const Pools& pools,
                  const std::optional<std::vector<models::ContingentTeamMembers>>& teams,
                  const std::vector<models::MedalAwardee>& medals = {}) {
        add_class(c);
        ok("save_event_class_brackets",
           {{"data", draw_json(c, kind, pools, teams, medals)}, {"overwrite", false}});
    }
    Json full(std::int64_t id) { return ok("get_event_class_full_data", {{"eventClassId", id}}); }
};

TEST_F(FullData, the_variant_follows_type_and_category_and_medals_come_with_every_one) {
    struct Case {
        std::string type, category, variant;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"kumite", "single", "Kumite", {"type", "tournaments", "brackets", "medals"}},
        {"kumite", "group", "KumiteGroup", {"type", "tournaments", "brackets", "medals"}},
        {"kata", "group", "Kata", {"type", "tournaments", "brackets", "scores", "medals"}},
        {"Kumite", "single", "Kata", {"type", "tournaments", "brackets", "scores", "medals"}},
    };
    std::int64_t id = 10;
    for (const auto& c : cases) {
        add_class(class_record(++id, c.type, c.category));
        exec("INSERT INTO medal_awardees VALUES ('m" + std::to_string(id) + "', 1, " + std::to_string(id) +
             ", 'single', 1, NULL, NULL, NULL, NULL)");
        auto answer = call("get_event_class_full_data", {{"eventClassId", id}});
        ASSERT_TRUE(answer.ok) << answer.json;
        // Written by the record writers: the tag first, then the fields in order.
        EXPECT_TRUE(answer.json.starts_with(R"({"type":")" + c.variant + "\"")) << answer.json;
        auto data = Json::parse(answer.json);
        for (const auto& key : c.keys) {
            EXPECT_TRUE(data.contains(key)) << c.variant << " " << key;
            if (key != "type" && key != "medals") {
                EXPECT_EQ(data[key], Json::array()) << key;
            }
        }
        EXPECT_EQ(data["medals"].size(), 1u) << c.variant;
    }
}

TEST_F(FullData, kumite_and_kata_classes_list_every_pool_node_and_mark) {
    download(class_record(10, "kumite"), "Kumite",
             std::vector{kumite_pool("p", 10, 0, 4, 1), kumite_pool("q", 10, 1, 2, 9)}, std::nullopt);
    auto kumite = full(10);
    EXPECT_EQ(kumite["tournaments"].size(), 2u);
    EXPECT_EQ(kumite["brackets"].size(), 10u);
    EXPECT_EQ(kumite["brackets"][0].size(), 16u);  // the node as stored, no points

    download(class_record(20, "kata"), "Kata", std::vector{kata_pool("k", 20, 0, 4, 1)}, std::nullopt);
    auto kata = full(20);
    EXPECT_EQ(kata["brackets"].size(), 7u);
    EXPECT_EQ(kata["scores"].size(), 8u);
    EXPECT_FALSE(kata["brackets"][0].contains("team"));
}

TEST_F(FullData, a_team_kumite_class_lists_bouts_with_both_sides_and_only_the_members_who_fought) {
    std::vector<models::ContingentTeamMembers> teams;
    for (int t = 1; t <= 6; ++t) teams.push_back(team(t, 40));
    // Pool g: four teams, each first-round match with two bouts (the first two members of each team
    // fight, the third does not). Pool h: two teams whose match has no bouts.
    download(class_record(40, "kumite", "group"), "KumiteGroup",
             std::vector{group_pool("g", 40, 0, {teams[0], teams[1], teams[2], teams[3]}),
                         group_pool("h", 40, 1, {teams[4], teams[5]}, 0)},
             teams, {medal("m", 1, 40, 1)});
    auto data = full(40);
    ASSERT_EQ(data["type"], "KumiteGroup");
    EXPECT_EQ(data["tournaments"].size(), 2u);
    ASSERT_EQ(data["brackets"].size(), 7u + 3u);
    EXPECT_EQ(data["medals"].size(), 1u);

    std::map<std::string, Json> nodes;
    for (const auto& n : data["brackets"]) nodes[n["id"].get<std::string>()] = n;
    // A match without a team yet: team null, its bouts listed, each side with its athlete and its points.
    const auto& match = nodes.at("g-2");
    EXPECT_EQ(match["team"], nullptr);
    ASSERT_EQ(match["matches"].size(), 2u);
    for (const auto& bout : match["matches"]) {
        for (const char* side : {"lft_side", "rgt_side"}) {
            const auto& s = bout[side];
            EXPECT_EQ(s["id"], bout[std::string(side) == "lft_side" ? "lft_side_id" : "rgt_side_id"]);
            EXPECT_EQ(s["athlete_team"]["id"], s["athlete_team_id"]);
            ASSERT_EQ(s["scores"].size(), 1u);
            EXPECT_EQ(s["scores"][0]["kumite_group_side_id"], s["id"]);
        }
    }
    EXPECT_EQ(match["matches"][0]["lft_side"]["athlete_team"]["team_id"], 1);
    EXPECT_EQ(match["matches"][0]["rgt_side"]["athlete_team"]["team_id"], 2);
    EXPECT_EQ(nodes.at("g-1")["matches"], Json::array());
    EXPECT_EQ(nodes.at("h-1")["matches"], Json::array());

    // Team 1 fielded members 11 and 12; team 5 never fought.
    const auto& leaf = nodes.at("g-4");
    ASSERT_NE(leaf["team"], nullptr);
    EXPECT_EQ(leaf["team"]["id"], 1);
    std::vector<int> members;
    for (const auto& m : leaf["team"]["members"]) members.push_back(m["id"]);
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<int>{11, 12}));
    EXPECT_EQ(nodes.at("h-2")["team"]["id"], 5);
    EXPECT_EQ(nodes.at("h-2")["team"]["members"], Json::array());
}

TEST_F(FullData, a_missing_side_athlete_or_team_is_record_not_found) {
    const std::vector<models::ContingentTeamMembers> teams = {team(1, 40), team(2, 40)};
    download(class_record(40, "kumite", "group"), "KumiteGroup", std::vector{group_pool("g", 40, 0, teams)},
             teams);
    struct Case {
        std::string breaks, mends;
    };
    // Foreign keys are off while a row is broken: the schema would not let it happen otherwise.
    const std::vector<Case> cases = {
        // A side's athlete: no foreign key keeps it.
        {"DELETE FROM athlete_team WHERE id = 11",
         "INSERT INTO athlete_team VALUES (11, 1001, 'Member 11', '', 'School', 1, 1)"},
        {"PRAGMA foreign_keys = OFF; UPDATE kumite_group_matches SET lft_side_id = 'gone' WHERE id = "
         "'g-1-b0'",
         "UPDATE kumite_group_matches SET lft_side_id = 'g-1-b0-l' WHERE id = 'g-1-b0'"},
        {"PRAGMA foreign_keys = OFF; UPDATE kumite_group_brackets SET team_id = 77 WHERE id = 'g-2'",
         "UPDATE kumite_group_brackets SET team_id = 1 WHERE id = 'g-2'"},
    };
    const auto whole = ok("get_event_class_full_data", {{"eventClassId", 40}});
    for (const auto& c : cases) {
        exec(c.breaks + "; PRAGMA foreign_keys = ON;");
        EXPECT_EQ(refused("get_event_class_full_data", {{"eventClassId", 40}}), "Record not found")
            << c.breaks;
        exec(c.mends);
        EXPECT_EQ(full(40), whole);
    }
}

}  // namespace
}  // namespace quorvanel::test::class_full_data_test
