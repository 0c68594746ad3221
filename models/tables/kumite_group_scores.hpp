#pragma once
// The statements of the kumite_group_scores table: one point scored by a bout side. A point by id, its
// insert and its removal. (The points of listed sides are read with the group nodes.)

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kumite_group_scores {

// SELECT kumite_group_scores.* FROM kumite_group_scores WHERE (kumite_group_scores.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupScore> write_select_kumite_group_scores_by_id(std::string_view id);
// INSERT INTO kumite_group_scores (id, kumite_group_side_id, time, score, created_at) VALUES (...)
// RETURNING kumite_group_scores.*
[[nodiscard]] Lookup<KumiteGroupScore> write_insert_kumite_group_scores(const KumiteGroupScore& point);
// DELETE FROM kumite_group_scores WHERE (kumite_group_scores.id = ?)
[[nodiscard]] Change write_delete_kumite_group_scores_by_id(std::string_view id);

// ---- operations ----

// Not found when no point has the id.
[[nodiscard]] std::expected<KumiteGroupScore, DbError> find_kumite_group_score(Connection& db,
                                                                               std::string_view id);
// Stores the points of a downloaded draw as they came (their own created_at), all or none, in list
// order.
[[nodiscard]] std::expected<std::vector<KumiteGroupScore>, DbError> insert_kumite_group_score(
    Connection& db, std::span<const KumiteGroupScore> points);
// The points of one side out of a loaded list, in list order.
[[nodiscard]] std::vector<KumiteGroupScore> select_kumite_group_side_scores(
    std::span<const KumiteGroupScore> points, std::string_view side_id);

}  // namespace quorvanel::models::kumite_group_scores
