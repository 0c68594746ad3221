#include "models/aggregates/team_store.hpp"

#include "models/db/expected.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/contingent_teams.hpp"

namespace quorvanel::models {

std::expected<std::vector<ContingentTeam>, DbError> insert_contingent_team(
    Connection& db, std::span<const ContingentTeam> teams) {
    return insert_all(db, teams, contingent_teams::write_insert_contingent_teams);
}

std::expected<std::vector<AthleteTeam>, DbError> insert_athlete_team(Connection& db,
                                                                     std::span<const AthleteTeam> members) {
    return insert_all(db, members, athlete_team::write_insert_athlete_team);
}

TeamRows team_rows(const std::optional<std::vector<ContingentTeamMembers>>& teams) {
    TeamRows rows;
    if (!teams) return rows;
    rows.teams.reserve(teams->size());
    for (const auto& entry : *teams) {
        rows.teams.push_back(entry.team);
        rows.members.insert(rows.members.end(), entry.members.begin(), entry.members.end());
    }
    return rows;
}

std::expected<void, DbError> store_team_rows(Connection& db, const TeamRows& rows) {
    TRY(insert_contingent_team(db, rows.teams));
    TRY(insert_athlete_team(db, rows.members));
    return {};
}

}  // namespace quorvanel::models
