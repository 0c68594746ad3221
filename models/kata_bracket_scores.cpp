/*
 * Builds the SQL statements for jury scores without running them: each function returns a
 * statement object for the caller to execute against a connection. Most delegate to shared
 * builders and supply only the table and a lambda that writes the WHERE clause. The upsert is
 * assembled clause by clause here.
 */
#include "models/kata_bracket_scores.hpp"

#include <array>
#include <vector>

#include "models/changesets.hpp"
#include "models/clauses.hpp"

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
    return insert_returning<T>(score);
}

Lookup<KataBracketScore> write_upsert_kata_bracket_scores(std::string_view id, std::int32_t jury,
                                                          std::string_view kata_bracket_id, float tech,
                                                          bool locked) {
    // The values are positional, so their order must follow the fields of KataBracketScore.
    const KataBracketScore row{std::string(id), jury,  std::string(kata_bracket_id), tech,
                               std::nullopt,    locked};
    Sql s = insert_into<T, tables::kata_bracket_score_upsert>(row);
    // ON CONFLICT needs a unique constraint or index over exactly these two columns.
    constexpr std::array<std::string_view, 2> target{"kata_bracket_id", "jury"};
    std::vector<SetItem> items;
    // Only the changeset's tech and locked reach the SET list, so an existing row keeps its id. If
    // jury 3 scores a node 7.5 and then 8.0, one row remains, with the first call's id and tech
    // 8.0.
    for_each_field(changesets::kata_bracket_score, KataBracketScoreChangeset{tech, locked},
                   [&](std::string_view column, const auto& v) {
                       items.push_back({column, bound(v)});
                   });
    // The clauses are appended to one Sql in the order the grammar demands: INSERT, ON CONFLICT,
    // RETURNING.
    write_on_conflict(s, target, items);
    write_returning(s, T.view());
    return {std::move(s), decode_table_row<T>};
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

}  // namespace quorvanel::models::kata_bracket_scores
