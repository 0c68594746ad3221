/*
 * Holds the non-template parts behind the shared bracket tree statements: the opposite status for
 * a match's other side, clamped match-number addition, and the search for opponents already
 * beaten. That search is split in two, its text and its values, which must be changed together
 * because the values are matched to the placeholders by position.
 */
#include "models/sql/tree_statements.hpp"

#include <fmt/format.h>

#include <limits>

#include "models/tables/bracket_values.hpp"

namespace quorvanel::models {

std::string sibling_status_after(std::string_view status) {
    return bracket_rules::is_win(status) ? "loser" : "winner";
}

namespace detail {

std::int32_t saturating_add(std::int32_t m, std::int32_t n) {
    // Widening one operand makes the whole addition 64-bit, so it cannot overflow before the
    // checks: 2147483647 + 1 is held at 2147483647.
    const std::int64_t sum = std::int64_t{m} + n;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

}  // namespace detail
}  // namespace quorvanel::models

namespace quorvanel::models {

std::string previous_opponents_text(std::string_view nodes, std::string_view pools, std::string_view pool_fk,
                                    std::string_view participant) {
    // Table and column names go into the text unquoted, so they must be plain identifiers. Joining
    // the meeting through parent_id drops roots, which have no opponent.
    return fmt::format(
        "SELECT opponent.* FROM {0} AS own"
        " INNER JOIN {1} AS own_pool ON own_pool.id = own.{2}"
        " INNER JOIN {0} AS meeting ON meeting.id = own.parent_id"
        " INNER JOIN {0} AS opponent ON opponent.parent_id = own.parent_id AND opponent.id != own.id"
        " WHERE own.{3} = ? AND opponent.{3} IS NOT NULL AND opponent.{3} != ?"
        " AND own_pool.event_class_id = ?"
        " AND ((own.{2} = ? AND own.id != ? AND meeting.match_num <= ?) OR (? AND own_pool.pool < 100))"
        " ORDER BY (own.{2} = ?) DESC, meeting.match_num DESC",
        nodes, pools, pool_fk, participant);
}

std::vector<BoundValue> previous_opponents_values(std::int64_t participant, std::int64_t event_class_id,
                                                  std::string_view pool_id, std::int32_t pool_number,
                                                  std::string_view match_id,
                                                  std::optional<std::int32_t> match_num) {
    const bool follow_up = pool_number >= bracket_rules::FOLLOW_UP_POOLS_FROM;
    // A slot without a match number binds 0, so the same-pool branch finds no meeting numbered 1
    // or higher.
    return {int64_value(participant),       int64_value(participant),
            int64_value(event_class_id),    text_value(pool_id),
            text_value(match_id),           int32_value(match_num.value_or(0)),
            int32_value(follow_up ? 1 : 0), text_value(pool_id)};
}

}  // namespace quorvanel::models
