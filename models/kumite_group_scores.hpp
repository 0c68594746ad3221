#pragma once
// The statements of the kumite_group_scores table: one point scored by a bout side. A point by id, its
// insert and its removal. (The points of listed sides are read with the group nodes.)

#include <string_view>

#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models::kumite_group_scores {

// SELECT kumite_group_scores.* FROM kumite_group_scores WHERE (kumite_group_scores.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupScore> write_select_kumite_group_scores_by_id(std::string_view id);
// INSERT INTO kumite_group_scores (id, kumite_group_side_id, time, score, created_at) VALUES (...)
// RETURNING kumite_group_scores.*
[[nodiscard]] Lookup<KumiteGroupScore> write_insert_kumite_group_scores(const KumiteGroupScore& point);
// DELETE FROM kumite_group_scores WHERE (kumite_group_scores.id = ?)
[[nodiscard]] Change write_delete_kumite_group_scores_by_id(std::string_view id);

}  // namespace quorvanel::models::kumite_group_scores
