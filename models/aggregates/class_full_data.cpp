#include "models/aggregates/class_full_data.hpp"

#include <string>
#include <unordered_map>
#include <vector>

#include "models/db/expected.hpp"
#include "models/aggregates/class_loaders.hpp"
#include "models/tables/event_classes.hpp"

namespace quorvanel::models {

namespace {

template <class Map, class Key>
auto find_in(const Map& map, const Key& key) -> std::expected<typename Map::mapped_type, DbError> {
    auto found = map.find(key);
    if (found == map.end()) return std::unexpected(DbError::not_found());
    return found->second;
}

[[nodiscard]] std::expected<KumiteGroupFullData, DbError> load_group_data(Connection& db,
                                                                          std::int64_t event_class_id) {
    auto tournaments = TRY(load_kumite_tournaments_of_event_class(db, event_class_id));
    const auto nodes = TRY(load_kumite_group_brackets_of_tournaments(db, tournaments));
    const auto bouts =
        TRY(load_kumite_group_matches_of_brackets(db, collect_kumite_group_bracket_refs(nodes)));
    const auto sides = TRY(load_kumite_group_sides_of_matches(db, bouts));
    std::vector<std::int32_t> athlete_ids;
    athlete_ids.reserve(sides.size());
    for (const auto& side : sides) athlete_ids.push_back(side.athlete_team_id);
    const auto athletes = TRY(load_athlete_teams_by_ids(db, athlete_ids));
    std::vector<std::int32_t> team_ids;
    team_ids.reserve(nodes.size());
    for (const auto& node : nodes) team_ids.push_back(node.team_id.value_or(0));
    const auto teams = TRY(load_contingent_teams_by_ids(db, team_ids));
    const auto points = TRY(load_kumite_group_scores_of_sides(db, sides));

    // Only athletes who stood on a side are loaded, so a team lists only those of its members who fought.
    std::unordered_map<std::int32_t, ContingentTeamMembers> team_by_id;
    for (const auto& team : teams) team_by_id.emplace(team.id, ContingentTeamMembers{team, {}});
    std::unordered_map<std::int32_t, const AthleteTeam*> athlete_by_id;
    for (const auto& athlete : athletes) {
        athlete_by_id.emplace(athlete.id, &athlete);
        if (auto team = team_by_id.find(athlete.team_id); team != team_by_id.end())
            team->second.members.push_back(athlete);
    }
    std::unordered_map<std::string, std::vector<KumiteGroupScore>> points_by_side;
    for (const auto& point : points) points_by_side[point.kumite_group_side_id].push_back(point);
    std::unordered_map<std::string, KumiteGroupSideData> side_by_id;
    for (const auto& side : sides) {
        const AthleteTeam* athlete = TRY(find_in(athlete_by_id, side.athlete_team_id));
        auto scored = points_by_side.find(side.id);
        side_by_id.emplace(
            side.id, KumiteGroupSideData{side, *athlete,
                                         scored == points_by_side.end() ? std::vector<KumiteGroupScore>{}
                                                                        : std::move(scored->second)});
    }
    std::unordered_map<std::string, std::vector<KumiteGroupMatchData>> bouts_by_node;
    for (const auto& bout : bouts) {
        auto lft = TRY(find_in(side_by_id, bout.lft_side_id));
        auto rgt = TRY(find_in(side_by_id, bout.rgt_side_id));
        bouts_by_node[bout.kumite_group_bracket_id].push_back({bout, std::move(lft), std::move(rgt)});
    }

    KumiteGroupFullData data{std::move(tournaments), {}, {}};
    data.brackets.reserve(nodes.size());
    for (const auto& node : nodes) {
        KumiteGroupBracketData entry{node, std::nullopt, {}};
        if (node.team_id) entry.team = TRY(find_in(team_by_id, *node.team_id));
        if (auto held = bouts_by_node.find(node.id); held != bouts_by_node.end())
            entry.matches = std::move(held->second);
        data.brackets.push_back(std::move(entry));
    }
    return data;
}

[[nodiscard]] std::expected<KumiteFullData, DbError> load_kumite_data(Connection& db,
                                                                      std::int64_t event_class_id) {
    auto tournaments = TRY(load_kumite_tournaments_of_event_class(db, event_class_id));
    auto brackets = TRY(load_kumite_brackets_of_tournaments(db, tournaments));
    return KumiteFullData{std::move(tournaments), std::move(brackets), {}};
}

[[nodiscard]] std::expected<KataFullData, DbError> load_kata_data(Connection& db,
                                                                  std::int64_t event_class_id) {
    auto tournaments = TRY(load_kata_tournaments_of_event_class(db, event_class_id));
    auto brackets = TRY(load_kata_brackets_of_tournaments(db, tournaments));
    auto scores = TRY(load_kata_bracket_scores_of_brackets(db, brackets));
    return KataFullData{std::move(tournaments), std::move(brackets), std::move(scores), {}};
}

template <class Data>
EventClassFullData with_medals(Data data, std::vector<MedalAwardee> medals) {
    data.medals = std::move(medals);
    return EventClassFullData{std::move(data)};
}

}  // namespace

std::expected<EventClassFullData, DbError> load_event_class_full_data(Connection& db,
                                                                      std::int64_t event_class_id) {
    const EventClass event_class = TRY(find_event_class(db, event_class_id));
    auto medals = TRY(load_medal_awardees_of_event_class(db, event_class.id));
    if (!is_kumite_class(event_class))
        return with_medals(TRY(load_kata_data(db, event_class.id)), std::move(medals));
    if (is_kumite_group_class(event_class))
        return with_medals(TRY(load_group_data(db, event_class.id)), std::move(medals));
    return with_medals(TRY(load_kumite_data(db, event_class.id)), std::move(medals));
}

}  // namespace quorvanel::models
