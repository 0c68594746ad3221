// The field-table mechanism on two small records of the test's own: the generic object, array and
// flattened readers, and the writer's member order.

#include <gtest/gtest.h>

#include "models/json/json_fields.hpp"

namespace quorvanel::models::json_fields_test {

struct Point {
    std::int32_t x = 0;
    std::optional<std::int32_t> y;
    std::string label;
    bool operator==(const Point&) const = default;
};
struct LabelledPoints {
    Point point;
    std::vector<Point> others;
    std::optional<std::string> note;
    bool operator==(const LabelledPoints&) const = default;
};

}  // namespace quorvanel::models::json_fields_test

// A field table specializes the models' own template, so it is declared in their namespace.
namespace quorvanel::models {

template <>
struct JsonFields<json_fields_test::Point> {
    using Point = json_fields_test::Point;
    static constexpr std::string_view expected = "struct Point";
    static constexpr auto fields =
        std::tuple{field("x", &Point::x), field("y", &Point::y), field("label", &Point::label)};
};
template <>
struct JsonFields<json_fields_test::LabelledPoints> {
    using LabelledPoints = json_fields_test::LabelledPoints;
    static constexpr std::string_view expected = "struct LabelledPoints";
    static constexpr auto base = &LabelledPoints::point;
    static constexpr auto fields =
        std::tuple{field("others", &LabelledPoints::others), field("note", &LabelledPoints::note)};
};

}  // namespace quorvanel::models

namespace quorvanel::models::json_fields_test {
namespace {

std::string error_of(const JsonResult<Point>& r) {
    return r ? "ok" : r.error().message;
}
std::string error_of(const JsonResult<LabelledPoints>& r) {
    return r ? "ok" : r.error().message;
}

TEST(JsonFields, object_and_array_forms_read_the_same_record) {
    Point expected{1, std::nullopt, "a"};
    EXPECT_EQ(read_json<Point>(Json::parse(R"({"x":1,"label":"a","extra":[{}]})")).value(), expected);
    EXPECT_EQ(read_json<Point>(Json::parse(R"({"x":1,"y":null,"label":"a"})")).value(), expected);
    EXPECT_EQ(read_json<Point>(Json::parse(R"([1,null,"a"])")).value(), expected);
}

TEST(JsonFields, plain_record_errors_follow_key_order_then_declaration_order) {
    // "label" sorts before "x": its fault is the one reported.
    EXPECT_EQ(error_of(read_json<Point>(Json::parse(R"({"x":1.5,"label":5})"))),
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(error_of(read_json<Point>(Json::parse(R"({})"))), "missing field `x`");
    EXPECT_EQ(error_of(read_json<Point>(Json::parse(R"({"x":1})"))), "missing field `label`");
    EXPECT_EQ(error_of(read_json<Point>(Json::parse(R"([1,null])"))),
              "invalid length 2, expected struct Point with 3 elements");
    EXPECT_EQ(error_of(read_json<Point>(Json::parse(R"([1,null,"a",4])"))),
              "invalid length 4, expected fewer elements in array");
    EXPECT_EQ(error_of(read_json<Point>(Json::parse(R"([1,null,"a",4])"), Source::held)),
              "invalid length 4, expected 3 elements in sequence");
    EXPECT_EQ(error_of(read_json<Point>(Json::parse("null"))), "invalid type: null, expected struct Point");
}

TEST(JsonFields, a_key_repeated_in_the_text_keeps_its_last_value) {
    EXPECT_EQ(read_json<Point>(Json::parse(R"({"x":1,"label":"a","x":2})")).value(),
              (Point{2, std::nullopt, "a"}));
}

TEST(JsonFields, duplicate_keys_of_held_members_are_refused) {
    // A parsed object holds each key once; members set aside by hand can repeat one.
    Json one = 1;
    Json label = "a";
    std::vector<json_detail::Member> members = {{"x", &one}, {"label", &label}, {"x", &one}};
    auto result = json_detail::read_members<Point>(members, Source::held);
    EXPECT_EQ(result.error().message, "duplicate field `x`");
}

TEST(JsonFields, flattened_records_read_own_keys_before_the_base) {
    LabelledPoints expected{{1, 2, "a"}, {{3, std::nullopt, "b"}}, std::nullopt};
    EXPECT_EQ(read_json<LabelledPoints>(Json::parse(R"({"x":1,"y":2,"label":"a","others":[[3,null,"b"]]})"))
                  .value(),
              expected);
    // Own key missing and base key missing: the own key is named.
    EXPECT_EQ(error_of(read_json<LabelledPoints>(Json::parse(R"({"y":2})"))), "missing field `others`");
    // A faulty base member that sorts first still loses to the own key's fault.
    EXPECT_EQ(error_of(read_json<LabelledPoints>(Json::parse(R"({"label":5,"others":7})"))),
              "invalid type: integer `7`, expected a sequence");
    EXPECT_EQ(error_of(read_json<LabelledPoints>(Json::parse(R"({"label":"a","others":[]})"))),
              "missing field `x`");
    // The base's present faulty member comes before its missing one.
    EXPECT_EQ(error_of(read_json<LabelledPoints>(Json::parse(R"({"y":"2","others":[]})"))),
              "invalid type: string \"2\", expected i32");
    EXPECT_EQ(error_of(read_json<LabelledPoints>(Json::parse(R"([1,2,"a",[]])"))),
              "invalid type: sequence, expected struct LabelledPoints");
    // Arrays below an own key read from the parsed value keep the parsed wording.
    EXPECT_EQ(
        error_of(read_json<LabelledPoints>(Json::parse(R"({"x":1,"label":"a","others":[[3,null,"b",0]]})"))),
        "invalid length 4, expected fewer elements in array");
}

TEST(JsonFields, writer_puts_base_keys_first_and_writes_absent_values_as_null) {
    LabelledPoints value{{1, std::nullopt, "a\"b"}, {}, std::nullopt};
    EXPECT_EQ(write_json(value), R"({"x":1,"y":null,"label":"a\"b","others":[],"note":null})");
    EXPECT_EQ(json_keys<LabelledPoints>(), (std::vector<std::string>{"x", "y", "label", "others", "note"}));
    std::string tagged;
    write_internally_tagged(tagged, "P", Point{1, 2, "c"});
    EXPECT_EQ(tagged, R"({"type":"P","x":1,"y":2,"label":"c"})");
}

}  // namespace
}  // namespace quorvanel::models::json_fields_test
