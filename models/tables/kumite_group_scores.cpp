/*
 * Builds the statements for single point rows, and runs the lookup and the bulk insert. Nothing
 * here changes a side's running total: the side operations write the total and the point together,
 * so a point added or deleted directly leaves the total as it was.
 */
#include "models/tables/kumite_group_scores.hpp"

#include <algorithm>
#include <iterator>

#include "models/sql/clauses.hpp"

namespace quorvanel::models::kumite_group_scores {

namespace {
constexpr auto& T = tables::kumite_group_scores;
}

Lookup<KumiteGroupScore> write_select_kumite_group_scores_by_id(std::string_view id) {
    return lookup_where<T>([&](Sql& s) { write_where_kumite_group_score_id(s, id); });
}

Lookup<KumiteGroupScore> write_insert_kumite_group_scores(const KumiteGroupScore& point) {
    // Without a separate insert layout the whole record is written, including the created_at it
    // carries.
    return insert_returning<T>(point);
}

Change write_delete_kumite_group_scores_by_id(std::string_view id) {
    return {delete_where<T>([&](Sql& s) { write_where_kumite_group_score_id(s, id); })};
}

std::expected<KumiteGroupScore, DbError> find_kumite_group_score(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_group_scores_by_id(id));
}

std::expected<std::vector<KumiteGroupScore>, DbError> insert_kumite_group_score(
    Connection& db, std::span<const KumiteGroupScore> points) {
    if (points.empty()) return std::vector<KumiteGroupScore>{};
    return insert_all(db, points, write_insert_kumite_group_scores);
}

std::vector<KumiteGroupScore> select_kumite_group_side_scores(std::span<const KumiteGroupScore> points,
                                                              std::string_view side_id) {
    // The result holds copies, independent of the loaded list, and is empty when the side has no
    // points.
    std::vector<KumiteGroupScore> kept;
    std::ranges::copy_if(points, std::back_inserter(kept),
                         [&](const KumiteGroupScore& p) { return p.kumite_group_side_id == side_id; });
    return kept;
}

}  // namespace quorvanel::models::kumite_group_scores
