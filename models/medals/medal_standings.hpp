#pragma once
// The lookups that pick one row out of a pool's medal standings (kumite or kata): the winner, the
// runner-up, the semifinal loser of a half, and someone a participant beat on a half before the
// semifinals. Each reads the list from its first row and answers a copy of the first row that passes
// its tests (medal, then side, then opponent), or nothing; the list is left as it was.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "models/sql/readers.hpp"

namespace quorvanel::models {

namespace standings {

inline constexpr std::string_view LEFT = "lft";
inline constexpr std::string_view RIGHT = "rgt";

// An absent side counts as the empty text, so it never equals "lft" or "rgt".
template <class Standing, class Test>
[[nodiscard]] std::optional<Standing> first_standing(std::span<const Standing> list, Test&& test) {
    for (const Standing& row : list)
        if (test(row)) return row;
    return std::nullopt;
}
template <class Standing>
[[nodiscard]] bool on_side(const Standing& row, std::string_view side) {
    return row.side.value_or("") == side;
}

template <class Standing>
[[nodiscard]] std::optional<Standing> find_gold_standing(std::span<const Standing> list) {
    return first_standing(list, [](const Standing& r) { return r.medal == 1; });
}
template <class Standing>
[[nodiscard]] std::optional<Standing> find_silver_standing(std::span<const Standing> list) {
    return first_standing(list, [](const Standing& r) { return r.medal == 2; });
}
template <class Standing>
[[nodiscard]] std::optional<Standing> find_bronze_on_side(std::span<const Standing> list,
                                                          std::string_view side) {
    return first_standing(list, [&](const Standing& r) { return r.medal == 3 && on_side(r, side); });
}
template <class Standing>
[[nodiscard]] std::optional<Standing> find_left_bronze_standing(std::span<const Standing> list) {
    return find_bronze_on_side(list, LEFT);
}
template <class Standing>
[[nodiscard]] std::optional<Standing> find_right_bronze_standing(std::span<const Standing> list) {
    return find_bronze_on_side(list, RIGHT);
}
// The latest one `participant` beat on the half before the semifinals: rows run from the smallest
// medal up and a participant beats at most one other at each level.
template <class Standing>
[[nodiscard]] std::optional<Standing> find_earlier_loser(std::span<const Standing> list,
                                                         std::string_view side, std::int32_t participant) {
    return first_standing(list, [&](const Standing& r) {
        return r.medal > 3 && on_side(r, side) && r.opponent == participant;
    });
}
template <class Standing>
[[nodiscard]] std::optional<Standing> find_left_earlier_loser(std::span<const Standing> list,
                                                              std::int32_t participant) {
    return find_earlier_loser(list, LEFT, participant);
}
template <class Standing>
[[nodiscard]] std::optional<Standing> find_right_earlier_loser(std::span<const Standing> list,
                                                               std::int32_t participant) {
    return find_earlier_loser(list, RIGHT, participant);
}

}  // namespace standings

// The names the two kinds of standings go by.
inline constexpr auto* find_kumite_gold_standing = &standings::find_gold_standing<KumiteMedalStanding>;
inline constexpr auto* find_kumite_silver_standing = &standings::find_silver_standing<KumiteMedalStanding>;
inline constexpr auto* find_kumite_left_bronze_standing =
    &standings::find_left_bronze_standing<KumiteMedalStanding>;
inline constexpr auto* find_kumite_right_bronze_standing =
    &standings::find_right_bronze_standing<KumiteMedalStanding>;
inline constexpr auto* find_kumite_bronze_on_side = &standings::find_bronze_on_side<KumiteMedalStanding>;
inline constexpr auto* find_kumite_left_earlier_loser =
    &standings::find_left_earlier_loser<KumiteMedalStanding>;
inline constexpr auto* find_kumite_right_earlier_loser =
    &standings::find_right_earlier_loser<KumiteMedalStanding>;
inline constexpr auto* find_kata_gold_standing = &standings::find_gold_standing<KataMedalStanding>;
inline constexpr auto* find_kata_silver_standing = &standings::find_silver_standing<KataMedalStanding>;
inline constexpr auto* find_kata_left_bronze_standing =
    &standings::find_left_bronze_standing<KataMedalStanding>;
inline constexpr auto* find_kata_right_bronze_standing =
    &standings::find_right_bronze_standing<KataMedalStanding>;
inline constexpr auto* find_kata_bronze_on_side = &standings::find_bronze_on_side<KataMedalStanding>;
inline constexpr auto* find_kata_left_earlier_loser = &standings::find_left_earlier_loser<KataMedalStanding>;
inline constexpr auto* find_kata_right_earlier_loser =
    &standings::find_right_earlier_loser<KataMedalStanding>;

}  // namespace quorvanel::models
