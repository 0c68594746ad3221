#pragma once
// The values the bracket tables store with a meaning of their own: the numbers of the follow-up pools
// (every pool numbered from 100 up is drawn from the results of others) and the status texts that
// make a side the winner. The statements and the table modules read them as the bracket rules do.

#include <cstdint>
#include <string_view>

namespace quorvanel::models::bracket_rules {

inline constexpr std::int32_t FOLLOW_UP_POOLS_FROM = 100;
inline constexpr std::int32_t SEMIFINAL_LEFT = 100;
inline constexpr std::int32_t SEMIFINAL_RIGHT = 101;
inline constexpr std::int32_t REPECHAGE_LEFT = 1000;
inline constexpr std::int32_t REPECHAGE_RIGHT = 1001;
inline constexpr std::int32_t BRONZE_FINAL = 1002;
inline constexpr std::int32_t FINAL = 10000;

// "winner" and "hantai" (a decision win) make the side the winner; any other text makes it the loser.
[[nodiscard]] inline bool is_win(std::string_view status) {
    return status == "winner" || status == "hantai";
}

}  // namespace quorvanel::models::bracket_rules
