/*
 * Builds and runs the statements for the marks that jury members give a kata node. There are two
 * ways to store a mark: the upsert, for a single mark that may replace an earlier one, and the
 * plain insert, for a list of complete records. The operations in the second half take a node or a
 * score record, pull out the ids the builders need and pass the statement to run.
 */
#include "models/tables/kata_bracket_scores.hpp"

#include "models/db/expected.hpp"
#include "models/db/ids.hpp"
#include "models/sql/changesets.hpp"
#include "models/sql/clauses.hpp"

namespace quorvanel::models::kata_bracket_scores {

namespace {
constexpr auto& T = tables::kata_bracket_scores;
}

Listing<KataBracketScore> write_select_kata_bracket_scores_by_bracket(std::string_view kata_bracket_id) {
    return list_where_ordered<T>(
        [&](Sql& s) { write_where_kata_bracket_scores_of_bracket(s, kata_bracket_id); }, T["jury"],
        Direction::Asc);
}

Lookup<KataBracketScore> write_select_kata_bracket_scores_by_id(std::string_view id) {
    return lookup_where<T>([&](Sql& s) { write_where_kata_bracket_score_id(s, id); });
}

Lookup<KataBracketScore> write_insert_kata_bracket_scores(const KataBracketScore& score) {
    // No conflict clause is added here, so a second row for the same node and jury number is a
    // database error, not a replacement.
    return insert_returning<T>(score);
}

Lookup<KataBracketScore> write_upsert_kata_bracket_scores(std::string_view id, std::int32_t jury,
                                                          std::string_view kata_bracket_id, float tech,
                                                          bool locked) {
    Sql s;
    // The views are copied into strings because the upsert record owns its text.
    models::write_upsert_kata_bracket_scores(
        s, KataBracketScoreUpsert{std::string(id), jury, std::string(kata_bracket_id), tech, locked});
    return {std::move(s), decode_kata_bracket_score_row};
}

Change write_update_kata_bracket_scores_locked(bool locked, std::string_view id) {
    return update_column_where<T>("locked", bool_value(locked),
                                  [&](Sql& s) { write_where_kata_bracket_score_id(s, id); });
}

Lookup<KataBracketScore> write_delete_kata_bracket_score_by_bracket_and_jury(std::string_view kata_bracket_id,
                                                                             std::int32_t jury) {
    return delete_returning<T>(
        [&](Sql& s) { write_where_kata_bracket_score_of_bracket_and_jury(s, kata_bracket_id, jury); });
}

// ---- operations ----

std::expected<KataBracketScore, DbError> upsert_kata_bracket_score(Connection& db, const KataBracket& node,
                                                                   std::int32_t jury, float mark) {
    // A new id is made on each call but kept only when a row is inserted. If jury 2 gives 7.5 and
    // then 8.0, the second call leaves the first id in place and changes tech to 8.0. Passing true
    // also locks again a mark that had been unlocked.
    return run(db, write_upsert_kata_bracket_scores(new_row_id(), jury, node.id, mark, true));
}

std::expected<KataBracketScore, DbError> delete_kata_bracket_score(Connection& db, const KataBracket& node,
                                                                   std::int32_t jury) {
    // The mark is found by node and jury number, so the caller needs no score id.
    return run(db, write_delete_kata_bracket_score_by_bracket_and_jury(node.id, jury));
}

std::expected<KataBracketScore, DbError> find_kata_bracket_score(Connection& db, std::string_view id) {
    return run(db, write_select_kata_bracket_scores_by_id(id));
}

std::expected<void, DbError> set_kata_score_lock(Connection& db, KataBracketScore& score, bool locked) {
    // The database is updated first: on an error TRY returns before the assignment, and the
    // caller's record keeps its old flag.
    TRY(run(db, write_update_kata_bracket_scores_locked(locked, score.id)));
    score.locked = locked;
    return {};
}

std::expected<std::vector<KataBracketScore>, DbError> insert_kata_bracket_scores(
    Connection& db, std::span<const KataBracketScore> scores) {
    // An empty list succeeds with an empty result and never touches the database.
    if (scores.empty()) return std::vector<KataBracketScore>{};
    // The builder is passed as a function, to make one insert statement from each score.
    return insert_all(db, scores, write_insert_kata_bracket_scores);
}

}  // namespace quorvanel::models::kata_bracket_scores
