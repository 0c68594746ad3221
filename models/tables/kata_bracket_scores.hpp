#pragma once
// The statements of the kata_bracket_scores table: the score one jury member gives a kata side node.
// The jury's upsert keeps one row per (node, jury) pair: a second score replaces the first.
// Below the statements, the operations the jury commands run on one mark, and the insert of the marks
// of a downloaded draw. Marks are stored in points as given; nothing here computes a total.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "models/db/db_error.hpp"

#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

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

// ---- operations ----

// Stores the jury's mark on the side node, locked: a new row (a fresh UUID v7 id) the first time, the
// same row with the new mark after that (its id and atlh kept). Answers the row as stored.
[[nodiscard]] std::expected<KataBracketScore, DbError> upsert_kata_bracket_score(Connection& db,
                                                                                 const KataBracket& node,
                                                                                 std::int32_t jury,
                                                                                 float mark);
// Removes the jury's mark from the node and answers it as it was; not found when there is none.
[[nodiscard]] std::expected<KataBracketScore, DbError> delete_kata_bracket_score(Connection& db,
                                                                                 const KataBracket& node,
                                                                                 std::int32_t jury);
// Not found when no mark has the id.
[[nodiscard]] std::expected<KataBracketScore, DbError> find_kata_bracket_score(Connection& db,
                                                                               std::string_view id);
// Stores the lock flag and, once stored, in `score.locked`.
[[nodiscard]] std::expected<void, DbError> set_kata_score_lock(Connection& db, KataBracketScore& score,
                                                               bool locked);
// Stores marks exactly as given, one statement each in list order; all or nothing.
[[nodiscard]] std::expected<std::vector<KataBracketScore>, DbError> insert_kata_bracket_scores(
    Connection& db, std::span<const KataBracketScore> scores);

}  // namespace kata_bracket_scores
}  // namespace quorvanel::models
