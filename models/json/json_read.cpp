/*
 * Turns parsed JSON values into strings, numbers, booleans and date-times, and builds the error
 * texts that the readers return. A scalar reader tests the JSON kind first, then the range, so a
 * wrong kind gives "invalid type" and an integer that does not fit gives "invalid value". Both
 * texts take their description of the input from one function, which shortens long strings.
 * Date-time text goes through a small forward-only scanner, and its figures are checked against
 * the calendar only after the whole text has been consumed.
 */
#include "models/json/json_read.hpp"

#include <cmath>
#include <limits>

#include "models/db/expected.hpp"
#include "models/json/json_write.hpp"

namespace quorvanel::models {

namespace {

std::string between_accents(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '`';
    out += text;
    out += '`';
    return out;
}

// Bytes of an input string that an error text quotes back: enough to recognise the value, never the
// megabytes a page may have sent.
constexpr std::size_t MAX_QUOTED = 256;

// The first MAX_QUOTED bytes of the text, cut at the start of a character, and "…" when cut.
std::string cut_for_message(std::string_view text) {
    if (text.size() <= MAX_QUOTED) return std::string(text);
    // The text is longer than 256 bytes here, so text[256] exists. If that byte continues a
    // character, the end moves back to the character's first byte and the whole character is
    // dropped: a three-byte character starting at byte 255 leaves 255 bytes.
    std::size_t end = MAX_QUOTED;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

// A string named in an error is quoted and escaped as in JSON text, so that the message stays on
// one line whatever the input held.
std::string quoted_for_message(std::string_view text) {
    std::string out;
    // Cutting comes before escaping, so an escape sequence is never split; the escaped result may
    // therefore be longer than MAX_QUOTED.
    write_json_string(out, cut_for_message(text));
    return out;
}

// "invalid type: …" and "invalid value: …" differ only in their first word.
JsonError found_error(std::string_view kind, std::string_view found_description, std::string_view expected) {
    std::string message = "invalid ";
    message += kind;
    message += ": ";
    message += found_description;
    message += ", expected ";
    message += expected;
    return {std::move(message)};
}

}  // namespace

JsonError missing_field(std::string_view key) {
    return {"missing field " + between_accents(key)};
}

JsonError duplicate_field(std::string_view key) {
    return {"duplicate field " + between_accents(key)};
}

JsonError invalid_type_text(std::string_view found_description, std::string_view expected) {
    return found_error("type", found_description, expected);
}

JsonError invalid_type(const Json& found, std::string_view expected) {
    return invalid_type_text(describe_found(found), expected);
}

JsonError invalid_value_text(std::string_view found_description, std::string_view expected) {
    return found_error("value", found_description, expected);
}

JsonError invalid_value(const Json& found, std::string_view expected) {
    return invalid_value_text(describe_found(found), expected);
}

JsonError invalid_length(std::size_t count, std::string_view expected) {
    std::string message = "invalid length " + std::to_string(count) + ", expected ";
    message += expected;
    return {std::move(message)};
}

// The wording depends on how many variants there are: none gives "expected nothing", two give "`a`
// or `b`", three give "one of `a`, `b`, `c`". Names keep the order of the list.
JsonError unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants) {
    std::string message = "unknown variant " + between_accents(cut_for_message(name)) + ", expected ";
    if (variants.size() == 0) {
        message += "nothing";
    } else if (variants.size() == 1) {
        message += between_accents(*variants.begin());
    } else if (variants.size() == 2) {
        message += between_accents(*variants.begin()) + " or " + between_accents(*(variants.begin() + 1));
    } else {
        message += "one of ";
        bool first = true;
        for (auto variant : variants) {
            if (!first) message += ", ";
            first = false;
            message += between_accents(variant);
        }
    }
    return {std::move(message)};
}

std::string describe_found(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean " + between_accents(value.get<bool>() ? "true" : "false");
        // Unsigned and signed integers are fetched separately, because an unsigned value above the
        // int64 maximum would turn negative if read as signed.
        case Json::value_t::number_unsigned:
            return "integer " + between_accents(std::to_string(value.get<std::uint64_t>()));
        case Json::value_t::number_integer:
            return "integer " + between_accents(std::to_string(value.get<std::int64_t>()));
        case Json::value_t::number_float:
            return "floating point " + between_accents(shortest_decimal(value.get<double>()));
        case Json::value_t::string:
            return "string " + quoted_for_message(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        case Json::value_t::binary:
            return "byte array";
        case Json::value_t::discarded:
            return "discarded value";
    }
    // The switch has no default; this line serves only a kind outside the cases above.
    return "value";
}

// Completes the invalid_length text for an array with too many elements. With 3 fields and 4
// elements, a parsed source reads "expected fewer elements in array", any other source "expected 3
// elements in sequence".
std::string too_many_elements(Source source, std::size_t fields) {
    if (source == Source::parsed) return "fewer elements in array";
    return std::to_string(fields) + (fields == 1 ? " element in sequence" : " elements in sequence");
}

// --- scalars -------------------------------------------------------------------------------------

JsonResult<std::string> JsonReader<std::string>::read(const Json& value, Source) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

namespace {

// The unsigned test has to come first, since is_number_integer() is true for unsigned values too.
// For a 32-bit target 2147483648 is an invalid value, while 1.0 is an invalid type.
template <class Int>
JsonResult<Int> read_integer(const Json& value, std::string_view name) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        // The maximum is widened to unsigned, so both sides compare without a sign conversion.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            return std::unexpected(invalid_value(value, name));
        }
        return static_cast<Int>(n);
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        // This matters for the 32-bit target, where -2147483649 is refused; an int64 target holds
        // every value that gets here.
        if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
            return std::unexpected(invalid_value(value, name));
        }
        return static_cast<Int>(n);
    }
    // A number written with a fraction or an exponent is a floating number even when whole.
    return std::unexpected(invalid_type(value, name));
}

// Casting a double outside float's range is undefined; round as IEEE would, to infinity beyond
// the midpoint between the largest float and the next power of two.
float nearest_float(double d) {
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr double overflow_at = largest + 0x1p103;  // half an ulp above the largest float
    // NaN compares false with both bounds below, so it is taken out first.
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    double magnitude = std::fabs(d);
    // The test for infinity includes the midpoint itself, because a tie rounds to the even
    // neighbour, which here is the power of two. Values between the largest float and the midpoint
    // come back as the largest float, and the sign is restored afterwards.
    if (magnitude > largest) {
        float edge = magnitude >= overflow_at ? std::numeric_limits<float>::infinity()
                                              : std::numeric_limits<float>::max();
        return d < 0 ? -edge : edge;
    }
    return static_cast<float>(d);
}

}  // namespace

JsonResult<std::int32_t> JsonReader<std::int32_t>::read(const Json& value, Source) {
    return read_integer<std::int32_t>(value, "i32");
}

JsonResult<std::int64_t> JsonReader<std::int64_t>::read(const Json& value, Source) {
    return read_integer<std::int64_t>(value, "i64");
}

// Whole numbers are accepted as well as fractions. A number too large for a float, such as 1e39,
// becomes infinity and is not an error.
JsonResult<float> JsonReader<float>::read(const Json& value, Source) {
    if (value.is_number_unsigned()) return nearest_float(static_cast<double>(value.get<std::uint64_t>()));
    if (value.is_number_integer()) return nearest_float(static_cast<double>(value.get<std::int64_t>()));
    if (value.is_number_float()) return nearest_float(value.get<double>());
    return std::unexpected(invalid_type(value, "f32"));
}

// Nothing is converted: 0, 1 and "true" are refused.
JsonResult<bool> JsonReader<bool>::read(const Json& value, Source) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

JsonResult<DateTime> JsonReader<DateTime>::read(const Json& value, Source) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a formatted date and time string"));
    return parse_json_datetime(value.get_ref<const std::string&>());
}

// --- date-time text ------------------------------------------------------------------------------

namespace {

// Which text is returned tells how reading failed: a character that does not fit, text that stops
// early, text left over after a full date-time, or figures whose value is not allowed.
const JsonError invalid_characters{"input contains invalid characters"};
const JsonError premature_end{"premature end of input"};
const JsonError trailing_input{"trailing input"};
const JsonError out_of_range{"input is out of range"};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A cursor over the text that only moves forward, each step starting where the last one stopped. A
// failed expect or accept leaves the position unchanged. It holds a view, so the text must outlive
// the scanner.
class DateTimeScanner {
  public:
    explicit DateTimeScanner(std::string_view text) : text_(text) {}

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }
    bool at_end() const { return pos_ >= text_.size(); }

    // An unsigned number of `min_digits` to `max_digits` figures; more figures than that are left
    // for the next step, which then refuses them.
    JsonResult<std::int64_t> number(std::size_t min_digits, std::size_t max_digits) {
        std::int64_t value = 0;
        std::size_t count = 0;
        while (count < max_digits && pos_ < text_.size() && is_digit(text_[pos_])) {
            // Years may have any number of figures: stop before the value leaves the range.
            if (value > (std::numeric_limits<std::int32_t>::max() - 9) / 10)
                return std::unexpected(out_of_range);
            // Because of the check above, value is at most 214748363 here, so the result is at
            // most 2147483639 and fits an int32 with either sign. Leading zeros never trip the
            // check.
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        // Too few figures is reported by cause: the text ran out, or another character stood in
        // the way.
        if (count < min_digits) return std::unexpected(at_end() ? premature_end : invalid_characters);
        return value;
    }

    JsonResult<bool> expect(char separator) {
        if (at_end()) return std::unexpected(premature_end);
        if (text_[pos_] != separator) return std::unexpected(invalid_characters);
        ++pos_;
        return true;
    }

    // For optional characters: a mismatch or the end of the text is an answer, not an error.
    bool accept(char c) {
        if (!at_end() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// 2000 and 2024 are leap years, 1900 is not. Year 0 and negative years follow the same rule.
bool is_leap_year(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be known to lie in 1 to 12, since it indexes the table.
int days_in_month(std::int64_t year, std::int64_t month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && is_leap_year(year)) return 29;
    return days[month - 1];
}

}  // namespace

// Reads text such as "2024-05-01T09:30:00.25". Blanks may stand at both ends and around the
// separators, but not after a year's sign or before the fraction's dot. Seconds are required, the
// fraction is not, and a zone such as "Z" is refused as trailing input.
JsonResult<DateTime> parse_json_datetime(std::string_view text) {
    DateTimeScanner in(text);
    constexpr std::size_t any = std::numeric_limits<std::size_t>::max();

    in.skip_space();
    std::int64_t year = 0;
    if (in.accept('+')) {
        year = TRY(in.number(1, any));
    } else if (in.accept('-')) {
        year = -TRY(in.number(1, any));
    } else {
        // Without a sign the year has at most four figures: "12024-01-01" is read as 1202, and the
        // next figure then fails as a separator.
        year = TRY(in.number(1, 4));
    }
    std::int64_t field[5] = {};  // month, day, hour, minute, second
    // Entry i is the separator that stands before field[i]; the first one follows the year.
    static constexpr char separator_after[] = {'-', '-', 'T', ':', ':'};
    for (int i = 0; i < 5; ++i) {
        in.skip_space();
        TRY(in.expect(separator_after[i]));
        in.skip_space();
        // One figure is enough, so "2024-5-1T9:3:0" is accepted.
        field[i] = TRY(in.number(1, 2));
    }
    std::uint32_t nanosecond = 0;
    if (in.accept('.')) {
        auto digits = 0;
        bool any_digit = false;
        while (true) {
            auto figure = in.number(1, 1);
            if (!figure) {
                // A dot needs at least one figure after it. Once there is one, the first failure
                // merely ends the fraction and leaves the rest for the trailing check.
                if (!any_digit) return std::unexpected(figure.error());
                break;
            }
            any_digit = true;
            // Figures after the ninth are consumed but dropped, so the fraction is truncated, not
            // rounded, and stays within 999999999.
            if (digits < 9) {
                nanosecond = nanosecond * 10 + static_cast<std::uint32_t>(*figure);
                ++digits;
            }
        }
        // Scales a short fraction to nanoseconds: ".25" gives 25 with two digits, and seven
        // multiplications make it 250000000.
        for (; digits < 9; ++digits) nanosecond *= 10;
    }
    in.skip_space();
    if (!in.at_end()) return std::unexpected(trailing_input);

    auto [month, day, hour, minute, second] = field;
    // The month is tested before the day, because days_in_month relies on it. Second 60 is let
    // through for leap seconds, at any hour and minute.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 60) {
        return std::unexpected(out_of_range);
    }
    // The checks above keep each value within its narrower type.
    return DateTime{static_cast<std::int32_t>(year),
                    static_cast<std::uint8_t>(month),
                    static_cast<std::uint8_t>(day),
                    static_cast<std::uint8_t>(hour),
                    static_cast<std::uint8_t>(minute),
                    static_cast<std::uint8_t>(second),
                    nanosecond};
}

// --- command arguments ---------------------------------------------------------------------------

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
    // For key "id" and command "open" the text starts "invalid args `id` for command `open`: ",
    // and the reason follows unchanged.
    std::string text =
        "invalid args " + between_accents(key) + " for command " + between_accents(command) + ": ";
    text += reason;
    return text;
}

// Both names stand bare here, without accents: "command open missing required key id".
std::string missing_key_reason(std::string_view command, std::string_view key) {
    std::string text = "command ";
    text += command;
    text += " missing required key ";
    text += key;
    return text;
}

}  // namespace quorvanel::models
