#pragma once
// The statements of the kumite_score_histories table: the points scored by a kumite side, the last
// scored first, one point by id, the insert of a point and its removal; the points a kind is worth. The table
// has no foreign key: the points of a removed pool's nodes stay.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

namespace tables {
// The insert writes created_at before time; the row comes back in the table's order.
inline constexpr auto kumite_score_history_insert = layout<KumiteScoreHistory>(
    "kumite_score_histories", col("id", &KumiteScoreHistory::id),
    col("kumite_bracket_id", &KumiteScoreHistory::kumite_bracket_id),
    col("score", &KumiteScoreHistory::score), col("created_at", &KumiteScoreHistory::created_at),
    col("time", &KumiteScoreHistory::time));
}  // namespace tables

namespace kumite_score_histories {

// SELECT kumite_score_histories.* FROM kumite_score_histories WHERE (kumite_bracket_id = ?)
// ORDER BY kumite_score_histories.rowid DESC: the last point scored first, whatever the clock did.
[[nodiscard]] Listing<KumiteScoreHistory> write_select_kumite_score_histories_by_bracket(
    std::string_view kumite_bracket_id);
// ... WHERE (kumite_score_histories.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteScoreHistory> write_select_kumite_score_histories_by_id(std::string_view id);
// INSERT INTO kumite_score_histories (id, kumite_bracket_id, score, created_at, time) VALUES (...)
// RETURNING kumite_score_histories.*
[[nodiscard]] Lookup<KumiteScoreHistory> write_insert_kumite_score_histories(const KumiteScoreHistory& point);
// DELETE FROM kumite_score_histories WHERE (kumite_score_histories.id = ?)
[[nodiscard]] Change write_delete_kumite_score_histories_by_id(std::string_view id);

// "ippon" 3, "wazaari" 2, any other kind 1; the whole text, case-sensitive.
[[nodiscard]] std::int32_t points_of(std::string_view kind);

// The new entry's id (UUID v7) and created_at (now, UTC) are made here.
[[nodiscard]] std::expected<KumiteScoreHistory, DbError> insert_kumite_score_history(
    Connection& db, std::string kumite_bracket_id, std::string kind, std::int32_t time);
// Not found when no entry has the id.
[[nodiscard]] std::expected<KumiteScoreHistory, DbError> find_kumite_score_history(Connection& db,
                                                                                   std::string_view id);

}  // namespace kumite_score_histories
}  // namespace quorvanel::models
