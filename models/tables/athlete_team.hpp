#pragma once
// The statements of the athlete_team table: the members of contingent teams, whether each performs,
// and the insert of a member of a downloaded draw. (The list by ids and the deletion that storing a
// draw runs are with the class loaders and the class store.)

#include <cstdint>
#include <span>
#include <expected>
#include <vector>

#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::athlete_team {

// SELECT athlete_team.* FROM athlete_team WHERE (athlete_team.id = ?) LIMIT ?
[[nodiscard]] Lookup<AthleteTeam> write_select_athlete_team_by_id(std::int32_t id);
// ... WHERE (athlete_team.team_id = ?)
[[nodiscard]] Listing<AthleteTeam> write_select_athlete_team_by_team(std::int32_t team_id);
// ... WHERE (athlete_team.team_id IN (?, ...)); (1=0) for none.
[[nodiscard]] Listing<AthleteTeam> write_select_athlete_team_by_team_ids(
    std::span<const std::int32_t> team_ids);
// INSERT INTO athlete_team (the seven columns) VALUES (...) RETURNING athlete_team.*
[[nodiscard]] Lookup<AthleteTeam> write_insert_athlete_team(const AthleteTeam& member);
// UPDATE athlete_team SET performs = ? WHERE (athlete_team.id = ?)
[[nodiscard]] Change write_update_athlete_team_performs(bool performs, std::int32_t id);

}  // namespace quorvanel::models::athlete_team

namespace quorvanel::models {

// A member of a team by its id; not found when there is none.
[[nodiscard]] std::expected<AthleteTeam, DbError> find_athlete_team(Connection& db, std::int32_t id);
// Stores whether the member performs; the caller's record is left as it was.
[[nodiscard]] std::expected<void, DbError> set_athlete_team_performs(Connection& db,
                                                                     const AthleteTeam& member,
                                                                     bool performs);

// The members of one team out of a loaded list, in list order.
[[nodiscard]] std::vector<AthleteTeam> select_group_team_members(std::span<const AthleteTeam> members,
                                                                 std::int32_t team_id);
[[nodiscard]] std::vector<AthleteTeam> select_team_members(std::span<const AthleteTeam> members,
                                                           const ContingentTeam& team);

}  // namespace quorvanel::models
