#include "models/tables/kumite_score_histories.hpp"

#include "models/db/ids.hpp"
#include "models/sql/clauses.hpp"

namespace quorvanel::models::kumite_score_histories {

namespace {
constexpr auto& T = tables::kumite_score_histories;
}

Listing<KumiteScoreHistory> write_select_kumite_score_histories_by_bracket(
    std::string_view kumite_bracket_id) {
    // Newest first in the order the points were scored: created_at follows the wall clock, which a
    // time service or a wrong zone steps back, and the ids of another run of the program may sort
    // before this run's after such a step; the row number of the insert does neither.
    return list_where_ordered<T>(
        [&](Sql& s) { write_where_kumite_score_histories_of_bracket(s, kumite_bracket_id); }, T.rowid(),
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

std::int32_t points_of(std::string_view kind) {
    if (kind == "ippon") return 3;
    if (kind == "wazaari") return 2;
    return 1;
}

std::expected<KumiteScoreHistory, DbError> insert_kumite_score_history(Connection& db,
                                                                       std::string kumite_bracket_id,
                                                                       std::string kind, std::int32_t time) {
    const KumiteScoreHistory entry{new_row_id(), std::move(kumite_bracket_id), std::move(kind), time,
                                   now_utc()};
    return run(db, write_insert_kumite_score_histories(entry));
}

std::expected<KumiteScoreHistory, DbError> find_kumite_score_history(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_score_histories_by_id(id));
}

}  // namespace quorvanel::models::kumite_score_histories
