#pragma once
// The statements of the contingent_teams table: a team by id, the teams of a class, and the insert of
// a team of a downloaded draw. (The lists by ids and the deletions that storing a draw runs are with
// the class loaders and the class store.)

#include <cstdint>
#include <expected>

#include "models/json/json_composites.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::contingent_teams {

// SELECT contingent_teams.* FROM contingent_teams WHERE (contingent_teams.id = ?) LIMIT ?
[[nodiscard]] Lookup<ContingentTeam> write_select_contingent_teams_by_id(std::int32_t id);
// ... WHERE (contingent_teams.event_class_id = ?)
[[nodiscard]] Listing<ContingentTeam> write_select_contingent_teams_by_event_class(
    std::int64_t event_class_id);
// INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id) VALUES (...)
// RETURNING contingent_teams.*
[[nodiscard]] Lookup<ContingentTeam> write_insert_contingent_teams(const ContingentTeam& team);

}  // namespace quorvanel::models::contingent_teams

namespace quorvanel::models {

// The team with its members; not found when the team's row is missing.
[[nodiscard]] std::expected<ContingentTeamMembers, DbError> find_contingent_team_with_members(
    Connection& db, std::int32_t id);

}  // namespace quorvanel::models
