#pragma once
// The contingent teams of a team class and their members, stored from a downloaded draw as the online
// event service delivered them (ids included) and read back by the kata and team-kumite sides. Lists
// are stored one row per statement in list order; a failure keeps none of the list.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "models/db_error.hpp"
#include "models/json_composites.hpp"
#include "models/records.hpp"
#include "models/sqlite.hpp"

namespace quorvanel::models {

[[nodiscard]] std::expected<std::vector<ContingentTeam>, DbError> insert_contingent_team(
    Connection& db, std::span<const ContingentTeam> teams);
[[nodiscard]] std::expected<std::vector<AthleteTeam>, DbError> insert_athlete_team(
    Connection& db, std::span<const AthleteTeam> members);

// The team with the members whose team_id is its id; a team without members has an empty list.
[[nodiscard]] std::expected<ContingentTeamMembers, DbError> find_contingent_team_with_members(
    Connection& db, std::int32_t team_id);
[[nodiscard]] std::expected<AthleteTeam, DbError> find_athlete_team(Connection& db, std::int32_t id);
// Only the record's id is used; gives the number of rows changed (0 once the row is gone).
[[nodiscard]] std::expected<int, DbError> set_athlete_team_performs(const AthleteTeam& member, Connection& db,
                                                                    bool performs);

// The rows of a downloaded team list: one per team in order, and every member, the first team's in
// their order, then the second's. A member keeps its own team_id, whatever team lists it.
struct TeamRows {
    std::vector<ContingentTeam> teams;
    std::vector<AthleteTeam> members;
};
[[nodiscard]] TeamRows team_rows(const std::optional<std::vector<ContingentTeamMembers>>& teams);

// Stores both lists, teams first since members name them.
[[nodiscard]] std::expected<void, DbError> store_team_rows(Connection& db, const TeamRows& rows);

}  // namespace quorvanel::models
