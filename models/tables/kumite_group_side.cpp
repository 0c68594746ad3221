/*
 * Stores the sides of team bouts and keeps the values that depend on them in step. A result given
 * to one side also sets the opponent's status and raises the winning team's count; a point added
 * or removed also moves the side's running total. Operations that take a side by reference change
 * it after their database writes have succeeded, so on an error the object keeps its old values.
 * They trust its current fields instead of reading the row again, so callers must pass an
 * up-to-date side.
 */
#include "models/tables/kumite_group_side.hpp"

#include <limits>

#include "models/db/expected.hpp"
#include "models/db/ids.hpp"
#include "models/sql/clauses.hpp"
#include "models/sql/tree_statements.hpp"
#include "models/tables/bracket_values.hpp"
#include "models/tables/kumite_group_brackets.hpp"
#include "models/tables/kumite_group_matches.hpp"
#include "models/tables/kumite_group_scores.hpp"
#include "models/tables/kumite_score_histories.hpp"

namespace quorvanel::models::kumite_group_side {

namespace {
constexpr auto& T = tables::kumite_group_sides;
// The lambda keeps a view of the id, so the text behind it must outlive the statement's
// construction.
auto by_id(std::string_view id) {
    return [id](Sql& s) { write_where_kumite_group_side_id(s, id); };
}
}  // namespace

Lookup<KumiteGroupSide> write_select_kumite_group_sides_by_id(std::string_view id) {
    return lookup_where<T>(by_id(id));
}

Lookup<KumiteGroupSide> write_insert_kumite_group_sides(const KumiteGroupSide& side) {
    return insert_returning<T, tables::kumite_group_side_insert>(side);
}

Change write_update_kumite_group_side_status(const std::optional<std::string>& status, std::string_view id) {
    return update_column_where<T>("status", bound(status), by_id(id));
}

Lookup<KumiteGroupSide> write_update_kumite_group_side_status_returning(
    const std::optional<std::string>& status, std::string_view id) {
    return update_returning<T>([&](Sql& s) { write_set_item(s, "status", bound(status)); }, by_id(id));
}

Change write_update_kumite_group_sides_score(std::int32_t score, std::string_view id) {
    return update_column_where<T>("score", int32_value(score), by_id(id));
}

Change write_update_kumite_group_sides_c1(const std::optional<std::string>& c1, std::string_view id) {
    return update_column_where<T>("c1", bound(c1), by_id(id));
}

bool wins_bout(const std::optional<std::string>& status) {
    // The presence test must come first, because reading an empty optional is undefined; a side
    // without a status has not won.
    return status && bracket_rules::is_win(*status);
}

std::optional<Side> bout_winner(const KumiteGroupSide& left, const KumiteGroupSide& right) {
    // Left is tested first and would be the answer if both statuses counted as wins. No winner
    // means that neither status is a win, which includes two empty ones.
    if (wins_bout(left.status)) return Side::Left;
    if (wins_bout(right.status)) return Side::Right;
    return std::nullopt;
}

std::expected<KumiteGroupSide, DbError> find_kumite_group_side(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_group_sides_by_id(id));
}

std::expected<KumiteGroupBracket, DbError> apply_kumite_group_side_status(Connection& db,
                                                                          KumiteGroupSide& side,
                                                                          std::string status) {
    // The bout supplies the opponent's id and the match node. Since the lookup matches a side in
    // either column, a side that is not the left one must be the right one.
    const auto bout = TRY(run(db, kumite_group_matches::write_select_kumite_group_match_by_side(side.id)));
    const Side position = bout.lft_side_id == side.id ? Side::Left : Side::Right;
    const std::string& opponent_id = position == Side::Left ? bout.rgt_side_id : bout.lft_side_id;
    // A second result would give the bout's team a second point and keep the first: the bout is
    // decided once, until its result is taken back.
    const auto opponent = TRY(find_kumite_group_side(db, opponent_id));
    // This side's status comes from the caller's object, the opponent's from the row just read.
    if (side.status || opponent.status)
        return std::unexpected(DbError::database(0, std::string(BOUT_ALREADY_DECIDED)));

    TRY(run(db, write_update_kumite_group_side_status(status, side.id)));
    TRY(run(db, write_update_kumite_group_side_status(sibling_status_after(status), opponent_id)));
    // The given status need not be a win. If the left side gets a status that is not one, the
    // right team is the winner and its count goes up.
    const Side winner =
        bracket_rules::is_win(status) ? position : (position == Side::Left ? Side::Right : Side::Left);
    auto team = TRY(kumite_group_brackets::raise_team_bout_count(db, bout.kumite_group_bracket_id, winner));
    // Moved last, since both updates and the winner test above still need the text.
    side.status = std::move(status);
    return team;
}

namespace {

// The total after `delta` points, never below 0, or an error instead of a wrapped-around total.
[[nodiscard]] std::expected<std::int32_t, DbError> moved_points(const KumiteGroupSide& side,
                                                                std::int32_t delta) {
    // Adding in 64 bits keeps the sum exact before it is checked. An empty score counts as 0; a
    // score of 1 with delta -3 gives -2 and is raised to 0; 2147483647 plus 1 gives 2147483648,
    // which is refused.
    const std::int64_t total = std::max<std::int64_t>(std::int64_t{side.score.value_or(0)} + delta, 0);
    if (total > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(DbError::database(0, "the score total does not fit in 32 bits"));
    return static_cast<std::int32_t>(total);
}

}  // namespace

std::expected<KumiteGroupScore, DbError> insert_kumite_group_side_score(Connection& db, KumiteGroupSide& side,
                                                                        std::string kind, std::int32_t time) {
    // Worked out before any write, so a total that does not fit leaves the database unchanged, and
    // before `kind` is moved into the point below.
    const auto total = TRY(moved_points(side, kumite_score_histories::points_of(kind)));
    TRY(run(db, write_update_kumite_group_sides_score(total, side.id)));
    // The row keeps the kind, not its number of points; the removal of the point looks the number
    // up again from that text.
    const KumiteGroupScore point{new_row_id(), side.id, time, std::move(kind), now_utc()};
    auto stored = TRY(run(db, kumite_group_scores::write_insert_kumite_group_scores(point)));
    side.score = total;
    return stored;
}

std::expected<void, DbError> delete_kumite_group_side_score(Connection& db, KumiteGroupSide& side,
                                                            std::string_view score_id) {
    const auto point = TRY(kumite_group_scores::find_kumite_group_score(db, score_id));
    // A point of another side would lower this side's total and leave the other's above its points.
    if (point.kumite_group_side_id != side.id) return std::unexpected(DbError::not_found());
    // Subtracts what the stored kind is worth, stopping at 0: a side at 1 that loses a point worth
    // 2 ends at 0, not -1.
    const auto total = TRY(moved_points(side, -kumite_score_histories::points_of(point.score)));
    TRY(run(db, write_update_kumite_group_sides_score(total, side.id)));
    TRY(run(db, kumite_group_scores::write_delete_kumite_group_scores_by_id(point.id)));
    side.score = total;
    return {};
}

std::expected<void, DbError> save_kumite_group_side_penalty(Connection& db, KumiteGroupSide& side,
                                                            const std::optional<std::string>& penalty) {
    // Replaces the earlier penalty instead of adding to it; score and status stay as they are.
    TRY(run(db, write_update_kumite_group_sides_c1(penalty, side.id)));
    side.c1 = penalty;
    return {};
}

std::expected<std::vector<KumiteGroupSide>, DbError> insert_kumite_group_side(
    Connection& db, std::span<const KumiteGroupSide> sides) {
    if (sides.empty()) return std::vector<KumiteGroupSide>{};
    // Goes straight to the insert and not through apply_kumite_group_side_status, so no team count
    // is raised for these sides.
    return insert_all(db, sides, write_insert_kumite_group_sides);
}

}  // namespace quorvanel::models::kumite_group_side
