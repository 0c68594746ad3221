#pragma once
// A calendar date and a time of day to the nanosecond, with no time zone: what every TIMESTAMP column
// holds. Stored as text "%F %T%.f" (the fraction only when not zero, in 3, 6 or 9 places).

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvanel::models {

struct DateTime {
    std::int32_t year = 1970;
    std::uint8_t month = 1;  // 1..12
    std::uint8_t day = 1;    // 1..31
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;       // 0..60: a time in a leap second is held with second 60
    std::uint32_t nanosecond = 0;  // 0..999'999'999

    auto operator<=>(const DateTime&) const = default;
};

// The stored form: "2025-03-25 14:05:09", with ".500", ".123456" or ".123456789" only when the time has
// a fraction (the fewest of 3, 6 or 9 places that hold it exactly); a year outside 0..9999 with its
// sign, a leap second as second 60. Whatever this writes, parse_datetime reads back equal.
[[nodiscard]] std::string format_datetime(const DateTime& v);

// Reads the stored form and the other forms a database may hold: "T" between date and time, a time
// without seconds, second 60, a trailing "Z" or offset from UTC (accepted and dropped, never applied), or a
// Julian day number. The error message quotes the text.
[[nodiscard]] std::expected<DateTime, std::string> parse_datetime(std::string_view text);

// The current time of day in UTC, to the nanosecond, for the rows the application stamps itself.
[[nodiscard]] DateTime now_utc();

}  // namespace quorvanel::models
