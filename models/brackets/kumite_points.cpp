/*
 * Changes a side's stored score, penalty and review allowance, and keeps the caller's record in
 * step for the first two. A score change works out the new total from the record, stores it, and
 * then inserts or deletes the history entry. Both score operations go through one range check
 * before their first write, so a refused total leaves the database untouched.
 */
#include "models/brackets/kumite_points.hpp"

#include <chrono>
#include <limits>

#include "models/db/expected.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/kumite_brackets.hpp"
#include "models/tables/kumite_score_histories.hpp"

namespace quorvanel::models {

namespace {

// The total after `delta` points, or an error instead of a wrapped-around total.
[[nodiscard]] std::expected<std::int32_t, DbError> moved_total(const KumiteBracket& node,
                                                               std::int32_t delta) {
    // A missing score counts as 0. The sum is made in 64 bits because 2147483647 + 1 would
    // overflow 32 bits, which is undefined; here it becomes 2147483648 and the check below catches
    // it.
    const std::int64_t total = std::int64_t{node.score.value_or(0)} + delta;
    if (total < std::numeric_limits<std::int32_t>::min() || total > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(DbError::database(0, "the score total does not fit in 32 bits"));
    return static_cast<std::int32_t>(total);
}

}  // namespace

namespace kumite_brackets {

std::expected<KumiteScoreHistory, DbError> add_kumite_bracket_score(KumiteBracket& node, Connection& db,
                                                                    std::string kind, std::int32_t time) {
    // The total starts from the record in memory, so `node` must be freshly read: a stale one
    // would overwrite a newer stored total.
    const auto total = TRY(moved_total(node, kumite_score_histories::points_of(kind)));
    TRY(run(db, write_update_kumite_brackets_score(total, node.id)));
    node.score = total;
    // `kind` may be moved from only here, after points_of has read it above.
    return kumite_score_histories::insert_kumite_score_history(db, node.id, std::move(kind), time);
}

std::expected<void, DbError> remove_kumite_bracket_score(KumiteBracket& node, Connection& db,
                                                         const KumiteScoreHistory& entry) {
    // The entry's points count with the opposite sign: a total of 5 and an entry worth 2 give 3.
    const auto total = TRY(moved_total(node, -kumite_score_histories::points_of(entry.score)));
    TRY(run(db, write_update_kumite_brackets_score(total, node.id)));
    // The total is lowered only for an entry that this delete really removed; otherwise the command's
    // savepoint takes the lowered total back.
    const int deleted =
        TRY(run(db, kumite_score_histories::write_delete_kumite_score_histories_by_id(entry.id)));
    if (deleted == 0) return std::unexpected(DbError::not_found());
    // Set last, so that a missing entry leaves the record at the old total, as the savepoint does
    // with the row.
    node.score = total;
    return {};
}

std::expected<void, DbError> set_kumite_penalty(Connection& db, KumiteBracket& node,
                                                const std::optional<std::string>& penalty) {
    TRY(run(db, write_update_kumite_brackets_c1(penalty, node.id)));
    node.c1 = penalty;
    return {};
}

std::expected<void, DbError> set_kumite_vr_status(Connection& db, const KumiteBracket& node, bool value) {
    TRY(run(db, write_update_kumite_brackets_vr_status(value, node.id)));
    return {};
}

}  // namespace kumite_brackets
}  // namespace quorvanel::models
