/*
 * Small rules for match results: which statuses win, what the sibling then gets, and score
 * addition that clamps.
 */
#include "models/tree_statements.hpp"

#include <limits>

namespace quorvanel::models {

bool is_winning_status(std::string_view status) {
    return status == "winner" || status == "hantai";
}

// Any status that does not win, even an empty one, makes the sibling "winner".
std::string sibling_status_after(std::string_view status) {
    return is_winning_status(status) ? "loser" : "winner";
}

namespace detail {

std::int32_t saturating_add(std::int32_t m, std::int32_t n) {
    // Added in 64 bits, so 2147483647 + 1 clamps instead of overflowing.
    const std::int64_t sum = std::int64_t{m} + n;
    if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

}  // namespace detail
}  // namespace quorvanel::models
