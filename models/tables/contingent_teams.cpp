/*
 * Builds the statements for team rows and joins a team with its members in one result. The
 * combined read goes through two tables, using the member listing of the athlete_team module for
 * the second step.
 */
#include "models/tables/contingent_teams.hpp"

#include "models/db/expected.hpp"
#include "models/sql/clauses.hpp"
#include "models/tables/athlete_team.hpp"

namespace quorvanel::models::contingent_teams {

Lookup<ContingentTeam> write_select_contingent_teams_by_id(std::int32_t id) {
    return lookup_where<tables::contingent_teams>([&](Sql& s) { write_where_contingent_team_id(s, id); });
}

Listing<ContingentTeam> write_select_contingent_teams_by_event_class(std::int64_t event_class_id) {
    return list_where<tables::contingent_teams>(
        [&](Sql& s) { write_where_contingent_teams_of_event_class(s, event_class_id); });
}

Lookup<ContingentTeam> write_insert_contingent_teams(const ContingentTeam& team) {
    return insert_returning<tables::contingent_teams>(team);
}

}  // namespace quorvanel::models::contingent_teams

namespace quorvanel::models {

std::expected<ContingentTeamMembers, DbError> find_contingent_team_with_members(Connection& db,
                                                                                std::int32_t id) {
    // The team is read first because a missing team must end the call here, before the members are
    // queried.
    auto team = TRY(run(db, contingent_teams::write_select_contingent_teams_by_id(id)));
    auto members = TRY(run(db, athlete_team::write_select_athlete_team_by_team(team.id)));
    // Both values are moved into the result, which is fine only after team.id has served the
    // member query.
    return ContingentTeamMembers{std::move(team), std::move(members)};
}

}  // namespace quorvanel::models
