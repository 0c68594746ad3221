#pragma once
// The contingent teams of a team class and their members, stored from a downloaded draw as the online
// event service delivered them (ids included) and read back by the kata and team-kumite sides. Lists
// are stored one row per statement in list order; a failure keeps none of the list.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/json/json_composites.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

[[nodiscard]] std::expected<std::vector<ContingentTeam>, DbError> insert_contingent_team(
    Connection& db, std::span<const ContingentTeam> teams);
[[nodiscard]] std::expected<std::vector<AthleteTeam>, DbError> insert_athlete_team(
    Connection& db, std::span<const AthleteTeam> members);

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
