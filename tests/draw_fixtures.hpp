#pragma once
// Downloaded draws built as records and written in the JSON form the download command reads: a class,
// pools of each kind laid out as balanced trees (node i has children 2i and 2i+1, the leaves hold the
// entrants), teams with members, medals. Shared by the draw, full-data and benchmark programs.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/json/json_draw.hpp"
#include "models/json/json_write.hpp"

namespace quorvanel::test {

inline models::EventClass class_record(std::int64_t id, std::string type, std::string category = "single") {
    models::EventClass c;
    c.id = id;
    c.event_id = 1;
    c.name = "Class " + std::to_string(id);
    c.type_ = std::move(type);
    c.category = std::move(category);
    c.sub_category = "senior";
    c.checksum = "c" + std::to_string(id);
    c.referchange_mode = "multiple";
    c.tournament_system = "referchange";
    return c;
}

// Node i of pool `pool`: "<pool>-<i>".
inline std::string node_id(const std::string& pool, int i) {
    return pool + "-" + std::to_string(i);
}

// The tree links of node i in a pool of `leaves` entrants: match numbers count up from the first round.
template <class Node>
void link_node(Node& n, const std::string& pool, int i, int leaves) {
    n.id = node_id(pool, i);
    if (i > 1) n.parent_id = node_id(pool, i / 2);
    if (i < leaves) {
        n.lft_uuid = node_id(pool, 2 * i);
        n.rgt_uuid = node_id(pool, 2 * i + 1);
        n.match_num = leaves - i;
    }
}

// A kumite pool whose leaves hold athletes first_athlete, first_athlete + 1, ...
inline models::KumiteData kumite_pool(const std::string& id, std::int64_t class_id, std::int32_t pool,
                                      int leaves, std::int64_t first_athlete) {
    models::KumiteData data{{{id, class_id, pool, false, "ck-" + id}}, {}};
    for (int i = 1; i < 2 * leaves; ++i) {
        models::KumiteBracket n;
        link_node(n, id, i, leaves);
        n.kumite_tournament_id = id;
        if (i >= leaves) {
            n.athlete_id = first_athlete + (i - leaves);
            n.athlete_name = "Athlete " + std::to_string(*n.athlete_id);
            n.athlete_school = "Dojo";
            n.athlete_contingent = "North";
        }
        n.vr_status = false;
        data.brackets.push_back(std::move(n));
    }
    return data;
}

// A kata pool of athletes (or, when `team_ids` is given, of those teams), each leaf with two jury marks.
inline models::KataData kata_pool(const std::string& id, std::int64_t class_id, std::int32_t pool, int leaves,
                                  std::int64_t first_athlete, std::vector<std::int32_t> team_ids = {}) {
    models::KataData data{{{id, class_id, pool, false, "ck-" + id}}, {}};
    for (int i = 1; i < 2 * leaves; ++i) {
        models::KataBracketScores n;
        link_node(n.bracket, id, i, leaves);
        n.bracket.kata_tournament_id = id;
        n.bracket.type_ = team_ids.empty() ? "athlete" : "team";
        n.bracket.scoring_mode = "number";
        if (i >= leaves) {
            if (team_ids.empty()) {
                n.bracket.athlete_id = first_athlete + (i - leaves);
                n.bracket.athlete_name = "Athlete " + std::to_string(*n.bracket.athlete_id);
            } else {
                n.bracket.contingent_team_id = team_ids.at(static_cast<std::size_t>(i - leaves));
            }
            for (int jury = 1; jury <= 2; ++jury)
                n.scores.push_back(
                    {n.bracket.id + "-j" + std::to_string(jury), jury, "elsewhere", 7.5f, 8.0f, false});
        }
        data.brackets.push_back(std::move(n));
    }
    return data;
}

// Team `id` of a class with `size` members, ids id*10 + 1, ...; athlete ids 1000 * id + k.
inline models::ContingentTeamMembers team(std::int32_t id, std::int64_t class_id, int size = 3) {
    models::ContingentTeamMembers t{{id, id + 100, "Team " + std::to_string(id), "Contingent", class_id}, {}};
    for (int k = 1; k <= size; ++k)
        t.members.push_back(
            {id * 10 + k, 1000 * id + k, "Member " + std::to_string(id * 10 + k), "", "School", k == 1, id});
    return t;
}

// A team-kumite pool over the teams: each first-round match holds `bouts` bouts between the k-th
// members of its two teams, each side with one point; later matches have no bouts yet.
inline models::KumiteGroupData group_pool(const std::string& id, std::int64_t class_id, std::int32_t pool,
                                          const std::vector<models::ContingentTeamMembers>& teams,
                                          int bouts = 2) {
    const int leaves = static_cast<int>(teams.size());
    models::KumiteGroupData data{{{id, class_id, pool, false, "ck-" + id}}, {}};
    for (int i = 1; i < 2 * leaves; ++i) {
        models::KumiteGroupBracketData n;
        link_node(n.bracket, id, i, leaves);
        n.bracket.kumite_tournament_id = id;
        n.bracket.created_at = {2025, 3, 1, 9, 0, 0, 0};
        n.bracket.vr_status = false;
        n.bracket.updated_at = n.bracket.created_at;
        if (i >= leaves) n.bracket.team_id = teams.at(static_cast<std::size_t>(i - leaves)).team.id;
        if (i < leaves && 2 * i >= leaves) {
            const auto& aka = teams.at(static_cast<std::size_t>(2 * i - leaves));
            const auto& ao = teams.at(static_cast<std::size_t>(2 * i + 1 - leaves));
            for (int b = 0; b < bouts; ++b) {
                const std::string bout = n.bracket.id + "-b" + std::to_string(b);
                auto side = [&](const models::ContingentTeamMembers& t, const std::string& tag) {
                    models::KumiteGroupSideData s;
                    s.side.id = bout + tag;
                    s.athlete_team = t.members.at(static_cast<std::size_t>(b) % t.members.size());
                    s.side.athlete_team_id = s.athlete_team.id;
                    s.side.score = 1;
                    s.scores.push_back(
                        {s.side.id + "-p", s.side.id, 1000 * (b + 1), "yuko", {2025, 3, 1, 9, 1, 0, 0}});
                    return s;
                };
                models::KumiteGroupMatchData m{
                    {bout, n.bracket.id, b + 1, bout + "-l", bout + "-r", std::nullopt, std::nullopt},
                    side(aka, "-l"),
                    side(ao, "-r")};
                n.matches.push_back(std::move(m));
            }
        }
        data.brackets.push_back(std::move(n));
    }
    return data;
}

inline models::MedalAwardee medal(std::string id, std::int32_t awardee, std::int64_t class_id,
                                  std::int32_t type) {
    return {std::move(id), awardee, class_id, "single", type, "Winner", std::nullopt, std::nullopt, "North"};
}

// The draw as the interface hands it to save_event_class_brackets.
template <class Pools>
nlohmann::json draw_json(const models::EventClass& event_class, const std::string& kind, const Pools& pools,
                         const std::optional<std::vector<models::ContingentTeamMembers>>& teams,
                         const std::vector<models::MedalAwardee>& medals) {
    using nlohmann::json;
    return json{{"event_class", json::parse(models::write_json(event_class))},
                {"data", {{"type", kind}, {"data", json::parse(models::write_json(pools))}}},
                {"teams", json::parse(models::write_json(teams))},
                {"medals", json::parse(models::write_json(medals))}};
}

}  // namespace quorvanel::test
