/*
 * Turns single values into JSON text by appending to the caller's string, which is how the writers
 * of whole records build their output without intermediate pieces. Both floating-point entry
 * points deal with non-finite values first and then share one layout routine, so a 32-bit member
 * and a 64-bit number in a generic value follow the same rules. Generic values are written by
 * recursion and reuse the string, integer and float routines. No state is kept between calls.
 */
#include "models/json/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvanel::models {

namespace {

// The bytes a JSON string cannot hold as they are.
constexpr bool needs_escape(unsigned char byte) {
    // Bytes from 0x80 up pass, so multi-byte characters are copied whole. The parameter is
    // unsigned because a signed char would make those bytes negative and thus smaller than 0x20.
    return byte < 0x20 || byte == '"' || byte == '\\';
}

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* at = run; at != end; ++at) {
        auto byte = static_cast<unsigned char>(*at);
        // Unescaped bytes only lengthen the current run. For a"b the run a is copied at the quote,
        // then the escape, and b follows after the loop.
        if (!needs_escape(byte)) continue;
        // Everything since the last escaped byte goes out in one piece.
        out.append(run, static_cast<std::size_t>(at - run));
        // The next run starts behind the escaped byte, so that byte is never also copied raw.
        run = at + 1;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    // Copies the tail after the last escape, which is the whole text when nothing needed escaping.
    out.append(run, static_cast<std::size_t>(end - run));
    out += '"';
}

namespace {

// The shortest round-trip digits come from to_chars in scientific form ("8.1e+00"); the layout
// (plain between 1e-6 and 1e13, exponent outside, ".0" on whole values) is ours. Written straight
// into `out`, without a string in between.
template <class F>
void append_shortest(std::string& out, F value) {
    if (value == 0) {
        // Negative zero compares equal to zero, so the sign has to be asked for separately.
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    char buffer[64];
    // The digits are the shortest for the type F itself. A float 0.1 gives 1e-01; widened to
    // double first, it would give 0.10000000149011612.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;  // 64 bytes hold any float or double in scientific form
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    // The sign goes out first, so the positions below are the same for negative and positive
    // values.
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    // Finite values always have an exponent part in this form. "inf" and "nan" have none, which is
    // why callers filter them out beforehand.
    const auto e = text.find('e');
    // "d.ddd" or "d": the first digit, then the rest after the point.
    const char first_digit = text[0];
    // In "8e+00" the e is at 1 and there is no point to skip; in "8.1e+00" it is at 3 and the rest
    // is "1".
    const std::string_view rest = e > 1 ? text.substr(2, e - 2) : std::string_view{};
    const std::size_t digit_count = 1 + rest.size();
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    // from_chars accepts a minus sign but not a plus sign.
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // The digits as one run, the point left out.
    auto digits_from = [&](std::size_t from, std::size_t count) {
        if (count == 0) return;
        if (from == 0) {
            out += first_digit;
            out += rest.substr(0, count - 1);
        } else {
            out += rest.substr(from - 1, count);
        }
    };
    if (exponent >= -6 && exponent < 13) {
        if (exponent < 0) {
            out += "0.";
            // 1.5e-03 has exponent -3: "0.", two zeros, then 15 give 0.0015.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            digits_from(0, digit_count);
        } else {
            auto whole = static_cast<std::size_t>(exponent) + 1;
            // 1.2e+03 has two digits but needs four before the point, so 12 is padded to 1200.0.
            if (digit_count <= whole) {
                digits_from(0, digit_count);
                out.append(whole - digit_count, '0');
                out += ".0";
            } else {
                // 1.2345e+02 has three digits before the point: 123, then the remaining 45, giving
                // 123.45.
                digits_from(0, whole);
                out += '.';
                digits_from(whole, digit_count - whole);
            }
        }
    } else {
        out += first_digit;
        if (!rest.empty()) {
            out += '.';
            out += rest;
        }
        out += 'e';
        // Writing the parsed number drops the plus sign and leading zero: 1e+13 becomes 1e13 and
        // 1.5e-07 becomes 1.5e-7.
        append_integer(out, exponent);
    }
}

}  // namespace

void write_json_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    append_shortest(out, value);
}

std::string shortest_decimal(double value) {
    // These names are for message text and are not valid JSON, unlike the `null` that the value
    // writers use.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    std::string out;
    append_shortest(out, value);
    return out;
}

void write_json_value(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::object: {
            // std::map keeps the keys in std::string order, which compares bytes as unsigned.
            out += '{';
            bool first = true;
            // get_ref gives access to the stored map without copying it. Each nesting level of the
            // value adds one level of recursion.
            for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                write_json_string(out, key);
                out += ':';
                write_json_value(out, member);
            }
            out += '}';
            return;
        }
        case Type::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
                if (!first) out += ',';
                first = false;
                write_json_value(out, element);
            }
            out += ']';
            return;
        }
        case Type::string:
            write_json_string(out, value.get_ref<const std::string&>());
            return;
        case Type::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Type::number_integer:
            append_integer(out, value.get<std::int64_t>());
            return;
        // Kept apart from the signed case because values above 9223372036854775807 do not fit a
        // signed 64-bit integer.
        case Type::number_unsigned:
            append_integer(out, value.get<std::uint64_t>());
            return;
        case Type::number_float: {
            double number = value.get<double>();
            if (std::isfinite(number))
                append_shortest(out, number);
            else
                out += "null";
            return;
        }
        case Type::null:
        case Type::binary:
        case Type::discarded:
            out += "null";
            return;
    }
}

void write_json_datetime(std::string& out, const DateTime& value) {
    char buffer[64];
    int n = 0;
    if (value.year >= 0 && value.year <= 9999) {
        n = std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(value.year));
    } else {
        // The width of 5 counts the sign: year 12024 gives +12024 and year -5 gives -0005.
        n = std::snprintf(buffer, sizeof buffer, "%+05d", static_cast<int>(value.year));
    }
    out.append(buffer, static_cast<std::size_t>(n));
    n = std::snprintf(buffer, sizeof buffer, "-%02u-%02uT%02u:%02u:%02u", unsigned{value.month},
                      unsigned{value.day}, unsigned{value.hour}, unsigned{value.minute},
                      unsigned{value.second});
    out.append(buffer, static_cast<std::size_t>(n));
    auto ns = value.nanosecond;
    if (ns == 0) return;
    // The coarsest unit that divides evenly sets the width, and leading zeros are kept: 5000000
    // gives .005, 123456000 gives .123456 and 1 gives .000000001.
    if (ns % 1'000'000 == 0) {
        n = std::snprintf(buffer, sizeof buffer, ".%03u", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
        n = std::snprintf(buffer, sizeof buffer, ".%06u", ns / 1'000);
    } else {
        n = std::snprintf(buffer, sizeof buffer, ".%09u", ns);
    }
    out.append(buffer, static_cast<std::size_t>(n));
}

std::string format_json_datetime(const DateTime& value) {
    std::string out;
    write_json_datetime(out, value);
    return out;
}

}  // namespace quorvanel::models
