// The writer's text forms: floats, strings and date-times.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "models/json/json_read.hpp"
#include "models/json/json_write.hpp"

namespace quorvanel::models::json_write_test {
namespace {

// Pins the exact text the writer gives for floats, strings, date-times, absent values and lists.
// Most tests walk a table of rows, either writing a value directly or first reading it from text,
// so that the rounding and cutting done on reading shows up in the output.
TEST(JsonWrite, floats_are_the_shortest_text_of_their_32_bit_value) {
    struct Row {
        float value;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Whole numbers keep a ".0". Very large and very small values switch to an exponent: 1e-6 is
    // still written out while 1.5e-7 is not, and 1.2345678e12 is written out while 1e13 is not.
    std::vector<Row> rows = {
        {27.0f, "27.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {8.1f, "8.1"},
        {9.55f, "9.55"},
        {9.5f, "9.5"},
        {1e13f, "1e13"},
        {1.5e-7f, "1.5e-7"},
        {nan, "null"},
        {inf, "null"},
        {-inf, "null"},
        {-3.25f, "-3.25"},
        {0.000125f, "0.000125"},
        {123456.5f, "123456.5"},
        {1e-6f, "0.000001"},
        {9.1f, "9.1"},
        {1.2345678e12f, "1234567800000.0"},
        {3.4028235e38f, "3.4028235e38"},
        {1e-45f, "1e-45"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(write_json(row.value), row.text) << "value " << row.value;
    }
}

TEST(JsonWrite, numbers_read_as_f32_are_written_as_the_f32_they_are) {
    struct Row {
        const char* input;
        const char* text;
    };
    // The integer 95 becomes a float and gains ".0". 1e300 is beyond the float range, yet the read
    // succeeds and the value is written as null, just as an infinity is.
    std::vector<Row> rows = {{"9.1", "9.1"},    {"9.55", "9.55"},   {"8.1", "8.1"},
                             {"95", "95.0"},    {"1e13", "1e13"},   {"1.5e-7", "1.5e-7"},
                             {"1e300", "null"}, {"-1e300", "null"}, {"3.4028235e38", "3.4028235e38"}};
    for (const auto& row : rows) {
        auto value = read_json<float>(Json::parse(row.input));
        ASSERT_TRUE(value) << row.input;
        EXPECT_EQ(write_json(*value), row.text) << row.input;
    }
}

TEST(JsonWrite, strings_escape_quotes_backslashes_and_control_bytes_only) {
    EXPECT_EQ(write_json(std::string("a\nb\"c\td")), R"("a\nb\"c\td")");
    EXPECT_EQ(write_json(std::string("\x01\x1f\b\f\r\\")), R"("\u0001\u001f\b\f\r\\")");
    // The slash, the two bytes of é and the byte 0x7f go out unescaped.
    EXPECT_EQ(write_json(std::string("é/\x7f")), "\"é/\x7f\"");
    // A stored text that is not UTF-8 is copied, not refused.
    EXPECT_EQ(write_json(std::string("\xff\xfe")), "\"\xff\xfe\"");
}

TEST(JsonWrite, date_times_are_written_in_their_shortest_fraction) {
    struct Row {
        const char* input;
        const char* text;
    };
    // A fraction is written with three, six or nine figures, whichever is the fewest that loses
    // nothing, and is left out when zero: .5 becomes .500, while .000001 needs six. Figures past
    // the ninth are cut on reading. Single-digit months, days and hours are padded, and second 60
    // is kept as it is.
    std::vector<Row> rows = {
        {"2024-05-01T09:30:00.250000", "2024-05-01T09:30:00.250"},
        {"2024-5-1T9:30:00", "2024-05-01T09:30:00"},
        {"2025-04-04T02:47:00.000001", "2025-04-04T02:47:00.000001"},
        {"2025-04-04T02:47:00.123456789123", "2025-04-04T02:47:00.123456789"},
        {"2024-05-01T09:30:00.5", "2024-05-01T09:30:00.500"},
        {"2016-12-31T23:59:60", "2016-12-31T23:59:60"},
        {"+12345-01-02T03:04:05", "+12345-01-02T03:04:05"},
        {"-0001-01-02T03:04:05", "-0001-01-02T03:04:05"},
        {"0000-01-02T03:04:05", "0000-01-02T03:04:05"},
    };
    for (const auto& row : rows) {
        auto value = parse_json_datetime(row.input);
        ASSERT_TRUE(value) << row.input;
        EXPECT_EQ(format_json_datetime(*value), row.text);
    }
}

TEST(JsonWrite, absent_values_and_empty_lists) {
    EXPECT_EQ(write_json(std::optional<std::string>{}), "null");
    EXPECT_EQ(write_json(std::vector<std::int32_t>{}), "[]");
    // The largest 64-bit integer must keep every digit; passing through a double would turn it
    // into 9223372036854775808.
    EXPECT_EQ(write_json(std::vector<std::int64_t>{-1, 9223372036854775807}), "[-1,9223372036854775807]");
}

}  // namespace
}  // namespace quorvanel::models::json_write_test
