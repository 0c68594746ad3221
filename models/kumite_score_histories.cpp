/*
 * Builds, without running them, the statements that list, fetch, add and remove rows of one
 * history table; the fetch and the delete use the same id filter, so both address the same row.
 */
#include "models/kumite_score_histories.hpp"

#include "models/clauses.hpp"

namespace quorvanel::models::kumite_score_histories {

namespace {
constexpr auto& T = tables::kumite_score_histories;
}

Listing<KumiteScoreHistory> write_select_kumite_score_histories_by_bracket(
    std::string_view kumite_bracket_id) {
    // Descending created_at puts the latest entry first; this key alone does not order entries
    // with equal time stamps.
    return list_where_ordered<T>(
        [&](Sql& s) { write_where_kumite_score_histories_of_bracket(s, kumite_bracket_id); }, T["created_at"],
        Direction::Desc);
}

Lookup<KumiteScoreHistory> write_select_kumite_score_histories_by_id(std::string_view id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_score_history_id(s, id); });
}

Lookup<KumiteScoreHistory> write_insert_kumite_score_histories(const KumiteScoreHistory& point) {
    return insert_returning<T, tables::kumite_score_history_insert>(point);
}

Change write_delete_kumite_score_histories_by_id(std::string_view id) {
    return {delete_where<T>([&](Sql& s) { write_where_kumite_score_history_id(s, id); })};
}

}  // namespace quorvanel::models::kumite_score_histories
