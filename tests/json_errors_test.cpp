// Exact error texts of the JSON readers: each row is a JSON input, the reader it is given to and the
// message the interface must see.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/json_read.hpp"

namespace quorvanel::models {
namespace {

struct Reader {
    std::string name;
    std::function<std::string(const Json&)> run;  // the error text, or "ok" when the read succeeds
};

template <class T>
Reader reader(std::string name, Source source = Source::parsed) {
    return {std::move(name), [source](const Json& value) {
                auto result = read_json<T>(value, source);
                return result ? std::string("ok") : result.error().message;
            }};
}

struct Case {
    const char* input;
    Reader reader;
    const char* message;
};

void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto value = Json::parse(c.input);
        EXPECT_EQ(c.reader.run(value), c.message) << c.reader.name << " given " << c.input;
    }
}

TEST(JsonErrors, field_types_accept_only_their_own_kind_of_value) {
    auto i32 = reader<std::int32_t>("i32");
    auto i64 = reader<std::int64_t>("i64");
    auto f32 = reader<float>("f32");
    auto text = reader<std::string>("text");
    auto flag = reader<bool>("boolean");
    auto date = reader<DateTime>("date-time");
    auto maybe_i32 = reader<std::optional<std::int32_t>>("optional i32");
    auto list = reader<std::vector<std::int32_t>>("list of i32");
    check_cases({
        {"2147483647", i32, "ok"},
        {"-2147483648", i32, "ok"},
        {"2147483648", i32, "invalid value: integer `2147483648`, expected i32"},
        {"-2147483649", i32, "invalid value: integer `-2147483649`, expected i32"},
        {"2.0", i32, "invalid type: floating point `2.0`, expected i32"},
        {"12.0", i32, "invalid type: floating point `12.0`, expected i32"},
        {"1e2", i32, "invalid type: floating point `100.0`, expected i32"},
        {"\"7\"", i32, "invalid type: string \"7\", expected i32"},
        {"true", i32, "invalid type: boolean `true`, expected i32"},
        {"null", i32, "invalid type: null, expected i32"},
        {"[]", i32, "invalid type: sequence, expected i32"},
        {"{}", i32, "invalid type: map, expected i32"},
        {"9223372036854775807", i64, "ok"},
        {"-9223372036854775808", i64, "ok"},
        {"9223372036854775808", i64, "invalid value: integer `9223372036854775808`, expected i64"},
        {"1.0", i64, "invalid type: floating point `1.0`, expected i64"},
        {"\"7\"", i64, "invalid type: string \"7\", expected i64"},
        {"1.5", f32, "ok"},
        {"95", f32, "ok"},
        {"-3", f32, "ok"},
        {"1e300", f32, "ok"},
        {"\"9.5\"", f32, "invalid type: string \"9.5\", expected f32"},
        {"null", f32, "invalid type: null, expected f32"},
        {"5", text, "invalid type: integer `5`, expected a string"},
        {"null", text, "invalid type: null, expected a string"},
        {R"("a\"b\\c\nd")", reader<std::int32_t>("i32"),
         R"(invalid type: string "a\"b\\c\nd", expected i32)"},
        {"1", flag, "invalid type: integer `1`, expected a boolean"},
        {"0", flag, "invalid type: integer `0`, expected a boolean"},
        {"\"true\"", flag, "invalid type: string \"true\", expected a boolean"},
        {"5", date, "invalid type: integer `5`, expected a formatted date and time string"},
        {"null", date, "invalid type: null, expected a formatted date and time string"},
        {"null", maybe_i32, "ok"},
        {"2.5", maybe_i32, "invalid type: floating point `2.5`, expected i32"},
        {"null", list, "invalid type: null, expected a sequence"},
        {"{}", list, "invalid type: map, expected a sequence"},
        {"[1, 2.0]", list, "invalid type: floating point `2.0`, expected i32"},
    });
}

TEST(JsonErrors, date_time_texts_give_the_four_parser_messages) {
    auto date = reader<DateTime>("date-time");
    check_cases({
        {R"("2024-05-01T09:30:00")", date, "ok"},
        {R"("2024-5-1T9:30:00")", date, "ok"},
        {R"("2024-05-01T09:30:00.250")", date, "ok"},
        {R"("2016-12-31T23:59:60")", date, "ok"},
        {R"("2024-02-29T00:00:00")", date, "ok"},
        {R"(" 2024 - 05 - 01T 09 : 30 : 00 ")", date, "ok"},
        {R"("2024-05-01 09:30:00")", date, "input contains invalid characters"},
        {R"("2024-05-01t09:30:00")", date, "input contains invalid characters"},
        {R"("2024-05-01T09:30:00 .5")", date, "trailing input"},
        {R"("2024-05-01T09:30:00Z")", date, "trailing input"},
        {R"("2024-05-01T09:30:00+02:00")", date, "trailing input"},
        {R"("2024-05-01T09:30")", date, "premature end of input"},
        {R"("2025-04-04")", date, "premature end of input"},
        {R"("2024-05-01T09:30:00.")", date, "premature end of input"},
        {R"("")", date, "premature end of input"},
        {R"("2024-02-30T00:00:00")", date, "input is out of range"},
        {R"("2023-02-29T00:00:00")", date, "input is out of range"},
        {R"("2024-13-01T00:00:00")", date, "input is out of range"},
        {R"("2024-05-01T24:00:00")", date, "input is out of range"},
        {R"("2024-05-01T23:60:00")", date, "input is out of range"},
        {R"("2024-05-01T23:59:61")", date, "input is out of range"},
        {R"("+99999999999999999999-01-01T00:00:00")", date, "input is out of range"},
    });
}

TEST(JsonErrors, a_date_time_fraction_keeps_its_first_nine_figures) {
    auto value = parse_json_datetime("2024-05-01T09:30:00.123456789999");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->nanosecond, 123456789u);
    EXPECT_EQ(parse_json_datetime("2024-05-01T09:30:00.5")->nanosecond, 500000000u);
    auto far = parse_json_datetime("+12345-01-02T03:04:05");
    ASSERT_TRUE(far);
    EXPECT_EQ(far->year, 12345);
    EXPECT_EQ(parse_json_datetime("-0044-03-15T12:00:00")->year, -44);
}

TEST(JsonErrors, command_arguments_are_wrapped_in_the_dispatcher_text) {
    auto args = Json::parse(R"({"eventClassId": 1.5, "overwrite": true, "note": null})");
    EXPECT_EQ(read_argument<std::int64_t>(args, "get_event_class", "eventClassId").error(),
              "invalid args `eventClassId` for command `get_event_class`: "
              "invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(read_argument<std::int64_t>(args, "init_jury_panel", "data").error(),
              "invalid args `data` for command `init_jury_panel`: "
              "command init_jury_panel missing required key data");
    EXPECT_EQ(read_argument<bool>(args, "save_event_class_brackets", "overwrite").value(), true);
    EXPECT_EQ(read_argument<std::optional<std::string>>(args, "c", "missing").value(), std::nullopt);
    EXPECT_EQ(read_argument<std::optional<std::string>>(args, "c", "note").value(), std::nullopt);
}

}  // namespace
}  // namespace quorvanel::models
