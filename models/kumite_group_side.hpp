#pragma once
// The statements of the kumite_group_sides table: one athlete's side of a bout. A side by id, its
// insert, and the updates of its status, its points total and its penalty.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models {

namespace tables {
// A side insert leaves the two time stamps NULL.
inline constexpr auto kumite_group_side_insert = layout<KumiteGroupSide>(
    "kumite_group_sides", col("id", &KumiteGroupSide::id),
    col("athlete_team_id", &KumiteGroupSide::athlete_team_id), col("status", &KumiteGroupSide::status),
    col("c1", &KumiteGroupSide::c1), col("c2", &KumiteGroupSide::c2), col("score", &KumiteGroupSide::score));
}  // namespace tables

namespace kumite_group_side {

// SELECT kumite_group_sides.* FROM kumite_group_sides WHERE (kumite_group_sides.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupSide> write_select_kumite_group_sides_by_id(std::string_view id);
// INSERT INTO kumite_group_sides (id, athlete_team_id[, status][, c1][, c2][, score]) VALUES (...)
// RETURNING kumite_group_sides.*
[[nodiscard]] Lookup<KumiteGroupSide> write_insert_kumite_group_sides(const KumiteGroupSide& side);
// UPDATE kumite_group_sides SET status = ? WHERE (kumite_group_sides.id = ?) [RETURNING ...]
[[nodiscard]] Change write_update_kumite_group_side_status(const std::optional<std::string>& status,
                                                           std::string_view id);
[[nodiscard]] Lookup<KumiteGroupSide> write_update_kumite_group_side_status_returning(
    const std::optional<std::string>& status, std::string_view id);
// UPDATE kumite_group_sides SET score = ? / c1 = ? WHERE (kumite_group_sides.id = ?)
[[nodiscard]] Change write_update_kumite_group_sides_score(std::int32_t score, std::string_view id);
[[nodiscard]] Change write_update_kumite_group_sides_c1(const std::optional<std::string>& c1,
                                                        std::string_view id);

}  // namespace kumite_group_side
}  // namespace quorvanel::models
