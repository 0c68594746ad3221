#pragma once
// The statements of the kata_bracket_scores table: the score one jury member gives a kata side node.
// The jury's upsert keeps one row per (node, jury) pair: a second score replaces the first.

#include <cstdint>
#include <string_view>

#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models {

namespace kata_bracket_scores {

// SELECT kata_bracket_scores.* FROM kata_bracket_scores WHERE (kata_bracket_id = ?) ORDER BY jury ASC
[[nodiscard]] Listing<KataBracketScore> write_select_kata_bracket_scores_by_bracket(
    std::string_view kata_bracket_id);
// ... WHERE (kata_bracket_scores.id = ?) LIMIT ?
[[nodiscard]] Lookup<KataBracketScore> write_select_kata_bracket_scores_by_id(std::string_view id);
// INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id[, tech][, atlh], locked) VALUES (...)
// RETURNING kata_bracket_scores.*: a score of a stored draw.
[[nodiscard]] Lookup<KataBracketScore> write_insert_kata_bracket_scores(const KataBracketScore& score);
// INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, locked) VALUES (?, ?, ?, ?, ?)
// ON CONFLICT (kata_bracket_id, jury) DO UPDATE SET tech = ?, locked = ? RETURNING ...
// `id` is used only when the jury member has no score for the node yet; the row as stored returns.
[[nodiscard]] Lookup<KataBracketScore> write_upsert_kata_bracket_scores(std::string_view id,
                                                                        std::int32_t jury,
                                                                        std::string_view kata_bracket_id,
                                                                        float tech, bool locked = true);
// UPDATE kata_bracket_scores SET locked = ? WHERE (kata_bracket_scores.id = ?)
[[nodiscard]] Change write_update_kata_bracket_scores_locked(bool locked, std::string_view id);
// DELETE FROM kata_bracket_scores WHERE ((kata_bracket_id = ?) AND (jury = ?)) RETURNING ...
[[nodiscard]] Lookup<KataBracketScore> write_delete_kata_bracket_score_by_bracket_and_jury(
    std::string_view kata_bracket_id, std::int32_t jury);

}  // namespace kata_bracket_scores
}  // namespace quorvanel::models
