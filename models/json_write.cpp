/*
 * Appends JSON text to a string the caller owns, so a document can be built piece by piece; none
 * of the writers clears what is already there. write_json_value walks a parsed value recursively,
 * sending keys and strings through write_json_string and finite floats through shortest_decimal.
 * Float and double output meet in shortest_text, which expects a finite number, so its callers
 * deal with NaN and infinities first. Date-times are written bare, without surrounding quotes.
 */
#include "models/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvanel::models {

// Escapes the quote, the backslash and bytes below 0x20. Bytes from 0x20 up are copied as they
// are, so multi-byte UTF-8 sequences pass through intact.
void write_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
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
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

namespace {

// The shortest round-trip digits come from to_chars in scientific form ("8.1e+00"); the layout
// (plain between 1e-6 and 1e13, exponent outside, ".0" on whole values) is ours.
template <class F>
std::string shortest_text(F value) {
    // -0.0 compares equal to 0, so only signbit can tell the two apart and keep the sign.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    // The overload follows F, so a float gets the few digits that identify it as a float: 0.1f
    // yields 1e-01, where widening it to double first would yield 1.0000000149011612e-01.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;  // 64 bytes hold any float or double in scientific form
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    std::string result;
    if (text.front() == '-') {
        result += '-';
        text.remove_prefix(1);
    }
    // Splits the text into bare digits and a power of ten: 1.25e+02 becomes digits "125" and
    // exponent 2, the place of the first digit.
    auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    // to_chars writes no terminating null, which atoi needs, hence the std::string copy. atoi
    // accepts the sign and leading zeros, so "+02" reads as 2 and "-07" as -7.
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

    if (exponent >= -6 && exponent < 13) {
        if (exponent < 0) {
            result += "0.";
            // 0.00123 has digits "123" and exponent -3, so two zeros go between the point and the
            // digits.
            result.append(static_cast<std::size_t>(-exponent - 1), '0');
            result += digits;
        } else {
            auto whole = static_cast<std::size_t>(exponent) + 1;
            // No digits are left for a fraction, so zeros fill up to the units place: 1500 has
            // digits "15" and whole 4, giving "1500" and then ".0".
            if (digits.size() <= whole) {
                result += digits;
                result.append(whole - digits.size(), '0');
                result += ".0";
            } else {
                // 125.5 has digits "1255" and whole 3, so the point falls after "125".
                result += digits.substr(0, whole);
                result += '.';
                result += digits.substr(whole);
            }
        }
    } else {
        result += digits[0];
        if (digits.size() > 1) {
            result += '.';
            result += digits.substr(1);
        }
        // to_string drops the plus sign and zero padding of to_chars: 1.5e+20 comes out as 1.5e20
        // and 1e-07 as 1e-7.
        result += 'e';
        result += std::to_string(exponent);
    }
    return result;
}

}  // namespace

// JSON has no spelling for NaN or infinity, so they become null. The value stays a float all the
// way to shortest_text to keep its digits short.
void write_json_f32(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += shortest_text(value);
}

// The words for non-finite values are not JSON, so write_json_value tests isfinite before it calls
// this.
std::string shortest_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return shortest_text(value);
}

void write_json_value(std::string& out, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::object: {
            // std::map keeps the keys in std::string order, which compares bytes as unsigned.
            out += '{';
            bool first = true;
            // get_ref borrows the stored map instead of copying it, and throws if the requested
            // type differs from the stored one; the case label guarantees the match.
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
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Type::number_unsigned:
            // Unsigned values have their own case because those above 2^63 - 1 do not fit in
            // int64_t.
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Type::number_float: {
            double number = value.get<double>();
            out += std::isfinite(number) ? shortest_decimal(number) : "null";
            return;
        }
        case Type::null:
        case Type::binary:
        case Type::discarded:
            out += "null";
            return;
    }
}

// Years 0 to 9999 take four digits; others carry a sign, so 12024 gives +12024 and -5 gives -0005.
// No zone suffix is written.
void write_json_datetime(std::string& out, const DateTime& value) {
    char buffer[64];
    int n = 0;
    if (value.year >= 0 && value.year <= 9999) {
        n = std::snprintf(buffer, sizeof buffer, "%04d", static_cast<int>(value.year));
    } else {
        n = std::snprintf(buffer, sizeof buffer, "%+05d", static_cast<int>(value.year));
    }
    out.append(buffer, static_cast<std::size_t>(n));
    n = std::snprintf(buffer, sizeof buffer, "-%02u-%02uT%02u:%02u:%02u", unsigned{value.month},
                      unsigned{value.day}, unsigned{value.hour}, unsigned{value.minute},
                      unsigned{value.second});
    out.append(buffer, static_cast<std::size_t>(n));
    auto ns = value.nanosecond;
    // Zero must leave here, as it would also pass the next test and print ".000". Otherwise the
    // fraction takes the shortest of three, six or nine digits that loses nothing: 120'000'000 ns
    // gives .120, 120'500'000 gives .120500 and 1'500 gives .000001500.
    if (ns == 0) return;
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
