/*
 * Converts date-times between their stored text and the DateTime value, and reads the clock.
 * Parsing tries the calendar pattern first and a Julian day number second; the pattern reader
 * moves one cursor through the text and must finish exactly at its end. Formatting writes the
 * sign, padding and fraction that the pattern reader accepts, so the two must change together.
 */
#include "models/db/datetime.hpp"

#include <chrono>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace quorvanel::models {

namespace {

// The range of years the date-time type holds, and so every year the writer can have written; a text
// or a Julian day number outside it is no date.
constexpr std::int64_t MIN_YEAR = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t MAX_YEAR = std::numeric_limits<std::int32_t>::max();

bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1..12, because it indexes the table; read_pattern checks it before calling.
int days_in_month(std::int64_t y, int m) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : DAYS[m - 1];
}

// Days since 1970-01-01 to the proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
    // Moves the origin to 0000-03-01, so that a leap day falls at the end of its counted year. Day
    // 0 becomes 719468, which is day 135080 of era 4 and comes out as 1970-01-01.
    z += 719468;
    // An era is 400 years or 146097 days; the subtraction makes the division round down for
    // negative days, so doe stays in 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, each five of them from there spanning 153 days. Day 306
    // gives mp 10, which becomes January; the year goes up by one for January and February.
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// A number longer than the width is kept whole. The caller writes a minus sign itself, since here
// it would count towards the width.
void append_padded(std::string& out, std::int64_t v, int width) {
    std::string digits = std::to_string(v);
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out.append(digits);
}

// A cursor over the text being read; every reader consumes what it matched or fails.
struct Reader {
    std::string_view s;
    std::size_t i = 0;

    [[nodiscard]] bool done() const { return i == s.size(); }
    [[nodiscard]] bool peek(char c) const { return i < s.size() && s[i] == c; }
    bool eat(char c) {
        if (!peek(c)) return false;
        ++i;
        return true;
    }
    // Exactly n decimal digits.
    bool digits(int n, int& out) {
        if (i + n > s.size()) return false;
        int v = 0;
        for (int k = 0; k < n; ++k) {
            char c = s[i + k];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        i += n;
        out = v;
        return true;
    }
};

// Year: an optional sign and at least four digits, as the writer produces them.
bool read_year(Reader& r, std::int64_t& year) {
    bool negative = false;
    if (r.eat('-')) {
        negative = true;
    } else {
        r.eat('+');
    }
    std::size_t start = r.i;
    std::int64_t v = 0;
    while (r.i < r.s.size() && r.s[r.i] >= '0' && r.s[r.i] <= '9') {
        v = v * 10 + (r.s[r.i] - '0');
        ++r.i;
        // Stops before v can overflow on a long run of digits. 2147483648 passes here, because it
        // is valid with a minus sign; the range check at the end refuses it without one.
        if (v > -MIN_YEAR) return false;
    }
    if (r.i - start < 4) return false;
    year = negative ? -v : v;
    return year >= MIN_YEAR && year <= MAX_YEAR;
}

// date (" " | "T") hh:mm [":" ss ["." fraction]] ["Z" | ("+" | "-") hh:mm]; ss may be 60, a leap
// second, which the value keeps as it came.
std::optional<DateTime> read_pattern(std::string_view text) {
    Reader r{text};
    std::int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!read_year(r, year) || !r.eat('-') || !r.digits(2, month) || !r.eat('-') || !r.digits(2, day)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    if (!r.eat(' ') && !r.eat('T')) return std::nullopt;
    if (!r.digits(2, hour) || !r.eat(':') || !r.digits(2, minute)) return std::nullopt;
    std::uint32_t nanos = 0;
    if (r.eat(':')) {
        if (!r.digits(2, second)) return std::nullopt;
        if (r.eat('.')) {
            int places = 0;
            while (r.i < r.s.size() && r.s[r.i] >= '0' && r.s[r.i] <= '9') {
                // Places past the ninth are below a nanosecond and dropped.
                if (places < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(r.s[r.i] - '0');
                ++places;
                ++r.i;
            }
            if (places == 0) return std::nullopt;
            // Scales a short fraction up to nanoseconds: ".5" leaves nanos at 5 after one place,
            // and eight more factors of ten make 500000000.
            for (int k = places; k < 9; ++k) nanos *= 10;
        }
    }
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // The offset must be well formed and in range, yet oh and om go no further: "14:05+07:00"
    // stays 14:05. After a "Z" nothing may follow.
    if (!r.eat('Z') && (r.peek('+') || r.peek('-'))) {
        ++r.i;
        int oh = 0, om = 0;
        if (!r.digits(2, oh) || !r.eat(':') || !r.digits(2, om) || oh > 23 || om > 59) return std::nullopt;
    }
    if (!r.done()) return std::nullopt;
    return DateTime{static_cast<std::int32_t>(year),
                    static_cast<std::uint8_t>(month),
                    static_cast<std::uint8_t>(day),
                    static_cast<std::uint8_t>(hour),
                    static_cast<std::uint8_t>(minute),
                    static_cast<std::uint8_t>(second),
                    nanos};
}

std::optional<DateTime> read_julian_day(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise; the end check then
    // refuses text left over after the number.
    std::string copy(text);
    char* end = nullptr;
    double j = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(j)) return std::nullopt;
    // 2440587.5 is the Julian day of 1970-01-01 00:00, since Julian days start at noon.
    // "2440588.25" gives 64800 seconds, that is 18:00 on that day.
    const double s = (j - 2440587.5) * 86400.0;
    // Well past the type's range of years in either direction; keeps the conversions defined.
    if (!(std::fabs(s) < 1e13)) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(std::trunc(s));
    double frac = (s - static_cast<double>(whole)) * 1e9;
    auto nanos = frac > 0 ? static_cast<std::uint32_t>(std::trunc(frac)) : 0u;
    if (nanos > 999'999'999u) nanos = 999'999'999u;
    std::int64_t days = whole / 86400;
    std::int64_t secs = whole % 86400;
    // Integer division rounds towards zero, so a time before 1970 may need a day borrowed: -21600
    // seconds become day -1 and 64800, that is 1969-12-31 18:00.
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    std::int64_t year = 0;
    int month = 0, day = 0;
    civil_from_days(days, year, month, day);
    if (year < MIN_YEAR || year > MAX_YEAR) return std::nullopt;
    return DateTime{static_cast<std::int32_t>(year),
                    static_cast<std::uint8_t>(month),
                    static_cast<std::uint8_t>(day),
                    static_cast<std::uint8_t>(secs / 3600),
                    static_cast<std::uint8_t>(secs / 60 % 60),
                    static_cast<std::uint8_t>(secs % 60),
                    nanos};
}

}  // namespace

std::string format_datetime(const DateTime& v) {
    std::string out;
    out.reserve(29);
    if (v.year < 0) {
        out.push_back('-');
        // Widened first, because the negative of the lowest 32-bit year does not fit 32 bits.
        append_padded(out, -static_cast<std::int64_t>(v.year), 4);
    } else {
        if (v.year > 9999) out.push_back('+');
        append_padded(out, v.year, 4);
    }
    out.push_back('-');
    append_padded(out, v.month, 2);
    out.push_back('-');
    append_padded(out, v.day, 2);
    out.push_back(' ');
    append_padded(out, v.hour, 2);
    out.push_back(':');
    append_padded(out, v.minute, 2);
    out.push_back(':');
    append_padded(out, v.second, 2);
    if (v.nanosecond != 0) {
        out.push_back('.');
        // The shortest form is tried first: 500000000 is written as .500, 123456000 as .123456.
        if (v.nanosecond % 1'000'000 == 0) {
            append_padded(out, v.nanosecond / 1'000'000, 3);
        } else if (v.nanosecond % 1000 == 0) {
            append_padded(out, v.nanosecond / 1000, 6);
        } else {
            append_padded(out, v.nanosecond, 9);
        }
    }
    return out;
}

std::expected<DateTime, std::string> parse_datetime(std::string_view text) {
    // A plain number such as 2440588.25 fails the pattern for want of a "-" after its digits and
    // so reaches the Julian reader.
    if (auto v = read_pattern(text)) return *v;
    if (auto v = read_julian_day(text)) return *v;
    return std::unexpected("invalid date-time text \"" + std::string(text) + "\"");
}

DateTime now_utc() {
    using namespace std::chrono;
    const auto now = time_point_cast<nanoseconds>(system_clock::now());
    // Rounds down to midnight, so the time left over is never negative and splits cleanly into
    // hours, minutes and seconds.
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    return DateTime{static_cast<std::int32_t>(int(date.year())),
                    static_cast<std::uint8_t>(unsigned(date.month())),
                    static_cast<std::uint8_t>(unsigned(date.day())),
                    static_cast<std::uint8_t>(time.hours().count()),
                    static_cast<std::uint8_t>(time.minutes().count()),
                    static_cast<std::uint8_t>(time.seconds().count()),
                    static_cast<std::uint32_t>(time.subseconds().count())};
}

}  // namespace quorvanel::models
