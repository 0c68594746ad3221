/*
 * The database functions build their statements with write_ helpers and hand them to run on the
 * caller's connection; a failure comes back as a DbError value. Nothing is kept between calls.
 * Where several queries are needed, TRY ends the function at the first failure, so a partly filled
 * result never leaves it. The medal list joins medals, teams and athletes in memory, using the
 * same member filter that callers can use.
 */
#include "models/class_services.hpp"

#include <algorithm>
#include <ranges>

#include "models/athlete_team.hpp"
#include "models/contingent_teams.hpp"
#include "models/event_classes.hpp"
#include "models/expected.hpp"
#include "models/medal_awardees.hpp"

namespace quorvanel::models {

std::expected<EventClass, DbError> find_event_class(Connection& db, std::int64_t id) {
    return run(db, event_classes::write_select_event_classes_by_id(id));
}

std::expected<EventClass, DbError> load_event_class(Connection& db, const KumiteTournament& pool) {
    return find_event_class(db, pool.event_class_id);
}

std::expected<EventClass, DbError> load_event_class(Connection& db, const KataTournament& pool) {
    return find_event_class(db, pool.event_class_id);
}

// The id is made here and not by the insert, so the caller knows it before the row is stored.
NewMedalAwardee new_medal_awardee() {
    NewMedalAwardee medal;
    medal.id = new_row_id();
    return medal;
}

std::expected<MedalAwardee, DbError> insert_medal_awardee(Connection& db, const NewMedalAwardee& medal) {
    return run(db, medal_awardees::write_insert_medal_awardees(medal));
}

std::expected<MedalAwardee, DbError> find_medal_awardee(Connection& db, const EventClass& event_class,
                                                        std::int32_t awardee_id) {
    return run(db, medal_awardees::write_select_medal_awardee_by_class_category_awardee(
                       event_class.id, event_class.category, awardee_id));
}

std::expected<ContingentTeamMembers, DbError> find_contingent_team_with_members(Connection& db,
                                                                                std::int32_t id) {
    // The team is read first: when that fails, the error returns at once and the athletes are not
    // queried.
    auto team = TRY(run(db, contingent_teams::write_select_contingent_teams_by_id(id)));
    auto members = TRY(run(db, athlete_team::write_select_athlete_team_by_team(team.id)));
    return ContingentTeamMembers{std::move(team), std::move(members)};
}

std::expected<AthleteTeam, DbError> find_athlete_team(Connection& db, std::int32_t id) {
    return run(db, athlete_team::write_select_athlete_team_by_id(id));
}

std::expected<void, DbError> set_athlete_team_performs(Connection& db, const AthleteTeam& member,
                                                       bool performs) {
    // Only a failure of the update goes on to the caller; whatever the update yields is dropped.
    TRY(run(db, athlete_team::write_update_athlete_team_performs(performs, member.id)));
    return {};
}

std::vector<AthleteTeam> select_group_team_members(std::span<const AthleteTeam> members,
                                                   std::int32_t team_id) {
    std::vector<AthleteTeam> kept;
    std::ranges::copy_if(members, std::back_inserter(kept),
                         [&](const AthleteTeam& m) { return m.team_id == team_id; });
    return kept;
}

std::vector<AthleteTeam> select_team_members(std::span<const AthleteTeam> members,
                                             const ContingentTeam& team) {
    return select_group_team_members(members, team.id);
}

std::expected<std::vector<MedalAwardeeWithTeam>, DbError> list_event_class_medals(
    Connection& db, const EventClass& event_class) {
    auto rows =
        TRY(run(db, medal_awardees::write_select_medal_awardees_by_event_class_ordered(event_class.id)));
    std::vector<MedalAwardeeWithTeam> list;
    list.reserve(rows.size());
    // The match is on the exact text: another spelling, even "Single", takes the team path. Single
    // medals go out without a team, and no team query is run for them.
    if (event_class.category == "single") {
        for (auto& row : rows) list.push_back({std::move(row), std::nullopt});
        return list;
    }
    auto teams = TRY(run(db, contingent_teams::write_select_contingent_teams_by_event_class(event_class.id)));
    std::vector<std::int32_t> team_ids;
    for (const auto& team : teams) team_ids.push_back(team.id);
    std::vector<AthleteTeam> members;
    // With no teams the athlete query is skipped and the member list stays empty; the medals below
    // then get no team.
    if (!team_ids.empty())
        members = TRY(run(db, athlete_team::write_select_athlete_team_by_team_ids(team_ids)));
    for (auto& row : rows) {
        auto team = std::ranges::find(teams, row.awardee_id, &ContingentTeam::id);
        std::optional<ContingentTeamMembers> with;
        // The team is copied, not moved, since a later medal may name the same one. With teams 7
        // and 8, awardee 7 gets team 7 and its athletes, while awardee 9 has an empty optional and
        // still stays in the list.
        if (team != teams.end()) with = ContingentTeamMembers{*team, select_team_members(members, *team)};
        list.push_back({std::move(row), std::move(with)});
    }
    return list;
}

}  // namespace quorvanel::models
