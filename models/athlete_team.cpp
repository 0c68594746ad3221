#include "models/athlete_team.hpp"

#include "models/clauses.hpp"

namespace quorvanel::models::athlete_team {

namespace {
constexpr auto& T = tables::athlete_team;
}

Lookup<AthleteTeam> write_select_athlete_team_by_id(std::int32_t id) {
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
