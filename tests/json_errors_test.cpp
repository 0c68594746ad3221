// Exact error texts of the JSON readers: each row is a JSON input, the reader it is given to and the
// message the interface must see.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/json_records.hpp"

namespace quorvanel::models {
namespace {

// Feeds JSON inputs to the readers and compares the resulting error text, or "ok", with the exact
// expected one. A Reader hides the type being read behind a function from JSON to text, so that
// one table can mix fields and records of different types. Each Case joins an input, a Reader and
// a message, and check_cases parses and runs them in turn. The date-time parser and the reading of
// command arguments are also called directly, where the value itself matters or the error is
// wrapped in a longer text.
struct Reader {
    std::string name;
    std::function<std::string(const Json&)> run;  // the error text, or "ok" when the read succeeds
};

// Binds the type and the source now, so the rows only need to supply JSON. The source is captured
// by value because the function outlives this call. It matters in the rows for arrays that are too
// long, where parsed and held data give different messages.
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

// The input goes through Json::parse before the reader sees it, so each row must be well-formed
// JSON; the messages tested are those of the typed reader, not of the JSON syntax. EXPECT rather
// than ASSERT lets the remaining rows run after a mismatch, and the reader name and input tell
// which row failed.
void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto value = Json::parse(c.input);
        EXPECT_EQ(c.reader.run(value), c.message) << c.reader.name << " given " << c.input;
    }
}

// Two kinds of fault are kept apart: "invalid type" when the JSON value is of another kind, and
// "invalid value" when it is an integer outside the range of the field.
TEST(JsonErrors, field_types_accept_only_their_own_kind_of_value) {
    auto i32 = reader<std::int32_t>("i32");
    auto i64 = reader<std::int64_t>("i64");
    auto f32 = reader<float>("f32");
    auto text = reader<std::string>("text");
    auto flag = reader<bool>("boolean");
    auto date = reader<DateTime>("date-time");
    // Null is accepted as an absent value; anything else is judged by the inner reader, so 2.5
    // gives the plain i32 message with no hint that the field is optional.
    auto maybe_i32 = reader<std::optional<std::int32_t>>("optional i32");
    // The list itself must be a sequence, and null does not count as an empty one. A bad element
    // is reported with its own message, without its position: [1, 2.0] complains only about 2.0.
    auto list = reader<std::vector<std::int32_t>>("list of i32");
    // A number counts as floating point by how it is written, not by its value: 2.0 and 1e2 are
    // refused as integers although both are whole, and 1e2 is reported as 100.0. The other way
    // round is allowed, so 95 and -3 are good floats. Texts are quoted in messages with their
    // quotes, backslashes and newlines escaped again. Booleans do not accept 0, 1 or "true".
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

// A KumiteBracket with every key; rows below replace or drop keys of it.
const char* const kumite_node = R"({"id":"b1","kumite_tournament_id":"t1","match_num":1,"status":null,
    "c1":null,"c2":null,"score":0,"parent_id":null,"lft_uuid":null,"rgt_uuid":null,"athlete_id":5,
    "athlete_name":"A","athlete_nickname":null,"athlete_school":null,"athlete_contingent":null,
    "vr_status":true})";

// For objects, faults in the keys that are present come before missing keys: {"performs":1}
// reports the boolean although id is missing too. Present keys are checked in alphabetical order,
// so {"match_num":1.5,"athlete_id":"x"} reports athlete_id, even though match_num is written
// earlier in the record. Missing keys are then reported in the record's own order:
// {"athlete_id":1} names id first, not athlete_name.
TEST(JsonErrors, table_records_report_the_first_fault_in_key_order) {
    // updated_at may be left out of an object, but not out of an array: five elements without it
    // are refused, while six with a null at the end are accepted.
    auto event = reader<Event>("Event");
    // Unknown keys are skipped, so an input with "type" in place of "type_" is reported as a
    // missing `type_`, not as an unexpected key.
    auto event_class = reader<EventClass>("EventClass");
    // awardee_id is 32-bit, so 2147483648 is out of range. The athlete's name, nickname, school
    // and contingent may all be missing, as the "ok" row shows.
    auto medal = reader<MedalAwardee>("MedalAwardee");
    auto athlete = reader<AthleteTeam>("AthleteTeam");
    // For the same array of eight elements, the parsed reader answers "expected fewer elements in
    // array" and the held one "expected 7 elements in sequence". Arrays that are too short are
    // tested with the parsed source only.
    auto athlete_held = reader<AthleteTeam>("AthleteTeam (held)", Source::held);
    // match_num is 32-bit and athlete_id is 64-bit, so 2147483648 is refused in the first and
    // accepted in the second. id, kumite_tournament_id and vr_status must be there; the other
    // thirteen keys may be missing. vr_status does not take null either, whether in an object or
    // as the sixteenth array element.
    auto node = reader<KumiteBracket>("KumiteBracket");
    auto node_held = reader<KumiteBracket>("KumiteBracket (held)", Source::held);
    // tech takes the integer 9 but not the text "9", and may be missing or null along with atlh,
    // while locked is required.
    auto score = reader<KataBracketScore>("KataBracketScore");
    auto score_held = reader<KataBracketScore>("KataBracketScore (held)", Source::held);
    // A fault inside a date-time gives the parser's bare message, such as "trailing input" for a
    // final Z, without naming the field. The row without time has a good created_at, so the
    // missing key is what gets reported.
    auto point = reader<KumiteScoreHistory>("KumiteScoreHistory");
    // Its five fields are all required in an array: four elements are too few and six too many. In
    // an object, a bad time is reported before the missing id.
    auto group_score = reader<KumiteGroupScore>("KumiteGroupScore");
    auto group_score_held = reader<KumiteGroupScore>("KumiteGroupScore (held)", Source::held);
    // A record can be given as an object or as an array in field order; a number or a text gives
    // "expected struct" with the record's name. An array must have exactly as many elements as the
    // record has fields, so an empty one is reported as length 0.
    check_cases({
        {R"({"id":7,"name":"n","tournament_system":"s","game_rule":"r","created_at":"2024-05-01T09:30:00"})",
         event, "ok"},
        {R"([7,"n","s","r","2024-05-01T09:30:00",null])", event, "ok"},
        {R"([7,"n","s","r","2024-05-01T09:30:00"])", event,
         "invalid length 5, expected struct Event with 6 elements"},
        {R"([7,"n","s","r","2024-05-01T09:30:00",null,1])", event,
         "invalid length 7, expected fewer elements in array"},
        {R"({"id":"7","name":"n","tournament_system":"s","game_rule":"r","created_at":"2024-05-01T09:30:00"})",
         event, "invalid type: string \"7\", expected i64"},
        {R"({"id":7,"name":"n","tournament_system":"s","game_rule":"r","created_at":"2024-05-01 09:30:00"})",
         event, "input contains invalid characters"},
        {R"({"id":1.0})", event, "invalid type: floating point `1.0`, expected i64"},
        {R"({"id":9223372036854775808})", event,
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"name":"n"})", event, "missing field `id`"},
        {R"({"id":1,"name":"n","tournament_system":"s","created_at":"2024-05-01T09:30:00"})", event,
         "missing field `game_rule`"},
        {"5", event, "invalid type: integer `5`, expected struct Event"},
        {R"("e")", event, "invalid type: string \"e\", expected struct Event"},
        {R"({"id":1,"event_id":2,"name":"n","type_":"kata","category":"single","sub_category":"regular",
            "botb":0,"checksum":"c","referchange_mode":"single","tournament_system":"t"})",
         event_class, "invalid type: integer `0`, expected a boolean"},
        {R"({"id":1,"event_id":2,"name":"n","type":"kata","category":"single","sub_category":"regular",
            "botb":false,"checksum":"c","referchange_mode":"single","tournament_system":"t"})",
         event_class, "missing field `type_`"},
        {R"({"id":1,"event_id":2,"name":"n","type_":"kata","category":"single","sub_category":"regular",
            "botb":false,"referchange_mode":"single","tournament_system":"t"})",
         event_class, "missing field `checksum`"},
        {R"({"id":1,"event_id":2,"name":"n","type_":"kata","category":"single","sub_category":"regular",
            "botb":false,"checksum":"c","referchange_mode":"single","tournament_system":"t"})",
         event_class, "ok"},
        {R"({"sub_category":1,"name":2})", event_class, "invalid type: integer `2`, expected a string"},
        {R"({"id":"m","awardee_id":2147483648})", medal, "invalid value: integer `2147483648`, expected i32"},
        {R"({"id":"m","awardee_id":1,"event_class_id":1,"category":"single","type_":1.0})", medal,
         "invalid type: floating point `1.0`, expected i32"},
        {R"({"id":"m","awardee_id":1,"event_class_id":1,"category":"single","type_":1})", medal, "ok"},
        {R"([7,1001,"a","b","c",true,3])", athlete, "ok"},
        {R"([7,1001,"a","b","c",true])", athlete,
         "invalid length 6, expected struct AthleteTeam with 7 elements"},
        {R"([7,1001,"a","b","c",true,3,8])", athlete, "invalid length 8, expected fewer elements in array"},
        {R"([7,1001,"a","b","c",true,3,8])", athlete_held,
         "invalid length 8, expected 7 elements in sequence"},
        {R"({"id":7,"athlete_id":1,"athlete_name":"a","athlete_nickname":"b","athlete_school":"c",
            "performs":"yes","team_id":3})",
         athlete, "invalid type: string \"yes\", expected a boolean"},
        {R"({"performs":1})", athlete, "invalid type: integer `1`, expected a boolean"},
        {R"({"athlete_name":5,"team_id":"x"})", athlete, "invalid type: integer `5`, expected a string"},
        {R"({"athlete_id":1})", athlete, "missing field `id`"},
        {R"({"id":7,"athlete_id":1,"athlete_name":"a","athlete_nickname":"b","athlete_school":"c","team_id":3})",
         athlete, "missing field `performs`"},
        {R"({"id":"b","kumite_tournament_id":"t","vr_status":true})", node, "ok"},
        {R"({"id":"b","kumite_tournament_id":"t","vr_status":true,"match_num":null,"athlete_id":null})", node,
         "ok"},
        {R"({"id":"b","kumite_tournament_id":"t","vr_status":1})", node,
         "invalid type: integer `1`, expected a boolean"},
        {R"({"id":"b","kumite_tournament_id":"t","vr_status":null})", node,
         "invalid type: null, expected a boolean"},
        {R"({"id":"b","kumite_tournament_id":"t"})", node, "missing field `vr_status`"},
        {R"({"kumite_tournament_id":"t"})", node, "missing field `id`"},
        {R"({"match_num":2147483648})", node, "invalid value: integer `2147483648`, expected i32"},
        {R"({"id":"b","kumite_tournament_id":"t","vr_status":true,"match_num":-2147483648})", node, "ok"},
        {R"({"match_num":2.0})", node, "invalid type: floating point `2.0`, expected i32"},
        {R"({"score":1e2})", node, "invalid type: floating point `100.0`, expected i32"},
        {R"({"id":"b","kumite_tournament_id":"t","vr_status":true,"athlete_id":2147483648})", node, "ok"},
        {R"({"match_num":1.5,"athlete_id":"x"})", node, "invalid type: string \"x\", expected i64"},
        {R"(["b","t",null,null,null,null,null,null,null,null,null,null,null,null,null,true])", node, "ok"},
        {R"(["b","t",null,null,null,null,null,null,null,null,null,null,null,null,null,null])", node,
         "invalid type: null, expected a boolean"},
        {R"(["b","t",null,null,null,null,null,null,null,null,null,null,null,null,null])", node,
         "invalid length 15, expected struct KumiteBracket with 16 elements"},
        {"[]", node, "invalid length 0, expected struct KumiteBracket with 16 elements"},
        {R"(["b","t",null,null,null,null,null,null,null,null,null,null,null,null,null,true,0])", node,
         "invalid length 17, expected fewer elements in array"},
        {R"(["b","t",null,null,null,null,null,null,null,null,null,null,null,null,null,true,0])", node_held,
         "invalid length 17, expected 16 elements in sequence"},
        {kumite_node, node, "ok"},
        {R"({"extra":{"deep":[1,2,{"x":null}]},"id":"b","kumite_tournament_id":"t","vr_status":false})", node,
         "ok"},
        {R"(["s",2,"k",8.5,null,true])", score, "ok"},
        {R"(["s",2,"k",8.5,null])", score,
         "invalid length 5, expected struct KataBracketScore with 6 elements"},
        {R"(["s",2,"k",8.5,null,true,1])", score, "invalid length 7, expected fewer elements in array"},
        {R"(["s",2,"k",8.5,null,true,1])", score_held, "invalid length 7, expected 6 elements in sequence"},
        {R"({"id":"s","jury":1,"kata_bracket_id":"k","locked":1})", score,
         "invalid type: integer `1`, expected a boolean"},
        {R"({"id":"s","jury":1,"kata_bracket_id":"k"})", score, "missing field `locked`"},
        {R"({"id":null})", score, "invalid type: null, expected a string"},
        {R"({"id":"s","jury":1,"kata_bracket_id":"k","tech":9,"locked":true})", score, "ok"},
        {R"({"id":"s","jury":1,"kata_bracket_id":"k","tech":"9","locked":true})", score,
         "invalid type: string \"9\", expected f32"},
        {R"("x")", score, "invalid type: string \"x\", expected struct KataBracketScore"},
        {R"({"id":"p","kumite_bracket_id":"b","score":3})", point,
         "invalid type: integer `3`, expected a string"},
        {R"({"id":"p","kumite_bracket_id":"b","score":"ippon","created_at":"2024-05-01T09:30:00.5"})", point,
         "missing field `time`"},
        {R"({"id":"p","kumite_bracket_id":"b","score":"ippon","time":1,"created_at":"2024-05-01T09:30:00.5Z"})",
         point, "trailing input"},
        {R"(["g","s",1,"ippon","2024-05-01T09:30:00"])", group_score, "ok"},
        {R"(["g","s",1,"ippon"])", group_score,
         "invalid length 4, expected struct KumiteGroupScore with 5 elements"},
        {R"(["g","s",1,"ippon","2024-05-01T09:30:00",6])", group_score,
         "invalid length 6, expected fewer elements in array"},
        {R"(["g","s",1,"ippon","2024-05-01T09:30:00",6])", group_score_held,
         "invalid length 6, expected 5 elements in sequence"},
        {R"({"time":2147483648})", group_score, "invalid value: integer `2147483648`, expected i32"},
        {R"({"time":12.0})", group_score, "invalid type: floating point `12.0`, expected i32"},
        {R"({"id":"g","kumite_group_side_id":"s","time":1,"score":"yuko","created_at":"2024-05-01 09:30:00"})",
         group_score, "input contains invalid characters"},
    });
}

// Texts that are not date-times fail with the parser's own four messages, unlike the JSON type
// faults, which say what was expected.
TEST(JsonErrors, date_time_texts_give_the_four_parser_messages) {
    auto date = reader<DateTime>("date-time");
    // Blanks around the numbers are allowed, but a blank cannot replace the T, and T must be upper
    // case. A blank after the seconds ends the value, so " .5" is trailing input and not a
    // fraction, just like an offset or a Z. Seconds are required, and a dot needs at least one
    // figure after it. Days are checked against the month and year: 29 February passes in 2024 and
    // fails in 2023. Second 60 is accepted and 61 is not, and a year of twenty figures is out of
    // range, not a character fault.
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

// Figures past the ninth are cut, not rounded: .123456789999 gives 123456789 and not 123456790. A
// shorter fraction is scaled up to nanoseconds, so .5 becomes 500000000.
TEST(JsonErrors, a_date_time_fraction_keeps_its_first_nine_figures) {
    auto value = parse_json_datetime("2024-05-01T09:30:00.123456789999");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->nanosecond, 123456789u);
    EXPECT_EQ(parse_json_datetime("2024-05-01T09:30:00.5")->nanosecond, 500000000u);
    // A signed year may have more than four figures, and a minus carries into the number, so -0044
    // is read as -44.
    auto far = parse_json_datetime("+12345-01-02T03:04:05");
    ASSERT_TRUE(far);
    EXPECT_EQ(far->year, 12345);
    EXPECT_EQ(parse_json_datetime("-0044-03-15T12:00:00")->year, -44);
}

// The error is a plain string that puts the argument and command names in front of the reader's
// message. A change in a field message above therefore changes these texts as well.
TEST(JsonErrors, command_arguments_are_wrapped_in_the_dispatcher_text) {
    auto args = Json::parse(R"({"eventClassId": 1.5, "overwrite": true, "note": null})");
    EXPECT_EQ(read_argument<std::int64_t>(args, "get_event_class", "eventClassId").error(),
              "invalid args `eventClassId` for command `get_event_class`: "
              "invalid type: floating point `1.5`, expected i64");
    // There is no "data" key in args, so the inner message names the command and the key a second
    // time instead of giving a type fault.
    EXPECT_EQ(read_argument<std::int64_t>(args, "init_jury_panel", "data").error(),
              "invalid args `data` for command `init_jury_panel`: "
              "command init_jury_panel missing required key data");
    EXPECT_EQ(read_argument<bool>(args, "save_event_class_brackets", "overwrite").value(), true);
    // For an optional argument, a missing key and an explicit null both count as absent and
    // neither is an error, whereas the required argument above fails when its key is missing.
    EXPECT_EQ(read_argument<std::optional<std::string>>(args, "c", "missing").value(), std::nullopt);
    EXPECT_EQ(read_argument<std::optional<std::string>>(args, "c", "note").value(), std::nullopt);
}

}  // namespace
}  // namespace quorvanel::models
