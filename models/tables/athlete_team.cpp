/*
 * Builds the statements for team member rows and runs them on a connection. The write_ functions
 * only assemble a statement, pairing a condition with the kind of result expected, and run
 * executes it for the functions that take a Connection. The last two functions work on a list
 * already in memory, so they see only the rows the caller loaded.
 */
#include "models/tables/athlete_team.hpp"

#include <iterator>
#include <algorithm>
#include "models/db/expected.hpp"
#include "models/sql/clauses.hpp"

namespace quorvanel::models::athlete_team {

namespace {
constexpr auto& T = tables::athlete_team;
}

Lookup<AthleteTeam> write_select_athlete_team_by_id(std::int32_t id) {
    // The lambda holds id by reference, so the condition has to be written out before this
    // function returns; the same holds for the other builders here.
    return lookup_where<T>([&](Sql& s) { write_where_athlete_team_id(s, id); });
}

Listing<AthleteTeam> write_select_athlete_team_by_team(std::int32_t team_id) {
    return list_where<T>([&](Sql& s) { write_where_athlete_team_of_team(s, team_id); });
}

Listing<AthleteTeam> write_select_athlete_team_by_team_ids(std::span<const std::int32_t> team_ids) {
    return list_where<T>([&](Sql& s) { write_where_athlete_team_of_teams_in(s, team_ids); });
}

Lookup<AthleteTeam> write_insert_athlete_team(const AthleteTeam& member) {
    return insert_returning<T>(member);
}

Change write_update_athlete_team_performs(bool performs, std::int32_t id) {
    return update_column_where<T>("performs", bool_value(performs),
                                  [&](Sql& s) { write_where_athlete_team_id(s, id); });
}

}  // namespace quorvanel::models::athlete_team

namespace quorvanel::models {

std::expected<AthleteTeam, DbError> find_athlete_team(Connection& db, std::int32_t id) {
    return run(db, athlete_team::write_select_athlete_team_by_id(id));
}

std::expected<void, DbError> set_athlete_team_performs(Connection& db, const AthleteTeam& member,
                                                       bool performs) {
    // Only member.id is read from the record. TRY returns a database error to the caller at once,
    // and the success value is dropped.
    TRY(run(db, athlete_team::write_update_athlete_team_performs(performs, member.id)));
    return {};
}

std::vector<AthleteTeam> select_group_team_members(std::span<const AthleteTeam> members,
                                                   std::int32_t team_id) {
    std::vector<AthleteTeam> kept;
    // For members with team ids 4, 7, 4 and a team_id of 4, the first and third are copied; with
    // no match the result is empty.
    std::ranges::copy_if(members, std::back_inserter(kept),
                         [&](const AthleteTeam& m) { return m.team_id == team_id; });
    return kept;
}

std::vector<AthleteTeam> select_team_members(std::span<const AthleteTeam> members,
                                             const ContingentTeam& team) {
    return select_group_team_members(members, team.id);
}

}  // namespace quorvanel::models
