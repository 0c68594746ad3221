/*
 * Builds the statements that find, add and remove a single point of a bout side; reading and
 * deleting share one id condition.
 */
#include "models/kumite_group_scores.hpp"

#include "models/clauses.hpp"

namespace quorvanel::models::kumite_group_scores {

namespace {
constexpr auto& T = tables::kumite_group_scores;
}

Lookup<KumiteGroupScore> write_select_kumite_group_scores_by_id(std::string_view id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_group_score_id(s, id); });
}

// Names no separate insert layout, so created_at is written from the given point too.
Lookup<KumiteGroupScore> write_insert_kumite_group_scores(const KumiteGroupScore& point) {
    return insert_returning<T>(point);
}

Change write_delete_kumite_group_scores_by_id(std::string_view id) {
    return {delete_where<T>([&](Sql& s) { write_where_kumite_group_score_id(s, id); })};
}

}  // namespace quorvanel::models::kumite_group_scores
