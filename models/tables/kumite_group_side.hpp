#pragma once
// The statements of the kumite_group_sides table: one athlete's side of a bout. A side by id, its
// insert, and the updates of its status, its points total and its penalty.
//
// The operations on a side while its bout runs: its lookup, its result (which decides the bout and
// gives one team a bout), its points with the entries behind them, and its penalty level. No
// transaction of their own: the calling command's savepoint keeps their writes together.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/sql/clauses.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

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

// ---- operations ----

// The text of the refusal of a second result for a bout.
inline constexpr std::string_view BOUT_ALREADY_DECIDED = "Bout already decided";

// Whether a side holds a result by which it won its bout (bracket_rules::is_win).
[[nodiscard]] bool wins_bout(const std::optional<std::string>& status);
// The side of a bout that won it: the one holding a winning result; none while undecided.
[[nodiscard]] std::optional<Side> bout_winner(const KumiteGroupSide& left, const KumiteGroupSide& right);

// Not found when no side has the id.
[[nodiscard]] std::expected<KumiteGroupSide, DbError> find_kumite_group_side(Connection& db,
                                                                             std::string_view id);
// Gives the side the result `status` and its opponent "loser" (for a win) or "winner", and one bout to
// the team that won: the match node's child on the winner's side. Gives that team node as stored. A
// bout in which either side already holds a result is refused ("Bout already decided"); a side that no
// bout names is "not found". On success `side.status` holds the result.
[[nodiscard]] std::expected<KumiteGroupBracket, DbError> apply_kumite_group_side_status(Connection& db,
                                                                                        KumiteGroupSide& side,
                                                                                        std::string status);
// Raises the side's points by the kind's worth and records the point (a new UUID v7 id, created now in
// UTC). A total that would leave 32 bits is refused before anything is written. On success
// `side.score` holds the new total.
[[nodiscard]] std::expected<KumiteGroupScore, DbError> insert_kumite_group_side_score(Connection& db,
                                                                                      KumiteGroupSide& side,
                                                                                      std::string kind,
                                                                                      std::int32_t time);
// Lowers the side's points by the worth of the recorded point (never below 0) and deletes the entry.
// An entry that belongs to another side is "not found", as is an unknown one. On success `side.score`
// holds the new total.
[[nodiscard]] std::expected<void, DbError> delete_kumite_group_side_score(Connection& db,
                                                                          KumiteGroupSide& side,
                                                                          std::string_view score_id);
// Stores the penalty level as c1 (NULL for none); c2 is never written. On success `side.c1` holds it.
[[nodiscard]] std::expected<void, DbError> save_kumite_group_side_penalty(
    Connection& db, KumiteGroupSide& side, const std::optional<std::string>& penalty);
// Stores the sides of a downloaded draw (the six insert columns), all or none, in list order.
[[nodiscard]] std::expected<std::vector<KumiteGroupSide>, DbError> insert_kumite_group_side(
    Connection& db, std::span<const KumiteGroupSide> sides);

}  // namespace kumite_group_side
}  // namespace quorvanel::models
