#pragma once
// A calendar date and a time of day to the nanosecond, with no time zone: what every TIMESTAMP column
// holds. Stored as text "%F %T%.f" (the fraction only when not zero, in 3, 6 or 9 places).

#include <compare>
#include <cstdint>

namespace quorvanel::models {

struct DateTime {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1..12
    std::uint8_t day = 1;    // 1..31
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;  // 0..999'999'999

    auto operator<=>(const DateTime&) const = default;
};

}  // namespace quorvanel::models
