// Exact error texts of the JSON readers: each row is a JSON input, the reader it is given to and the
// message the interface must see.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/json/json_draw.hpp"

namespace quorvanel::models::json_errors_test {
namespace {

// Hides the type being read behind a function, so rows for different record types can share one
// table.
struct Reader {
    std::string name;
    std::function<std::string(const Json&)> run;  // the error text, or "ok" when the read succeeds
};

// A successful read is reduced to "ok" and its value dropped, so such rows prove acceptance and
// not what was stored. The source is captured by value because the function outlives this call. It
// changes the wording for overlong arrays: eight values for an AthleteTeam give "expected fewer
// elements in array" when parsed and "expected 7 elements in sequence" when held.
template <class T>
Reader reader(std::string name, Source source = Source::parsed) {
    return {std::move(name), [source](const Json& value) {
                auto result = read_json<T>(value, source);
                return result ? std::string("ok") : result.error().message;
            }};
}

struct Case {
    std::string input;
    Reader reader;
    // Just the pointer is kept, which is fine for the string literals used in the tables. The
    // c_str() of a temporary string would dangle by the time the row is checked.
    const char* message;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The reader's
// name and the input are printed on failure because the line reported is the same for the whole
// table.
void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Inputs have to be well-formed JSON: the tables test how a parsed value is read, not how
        // text is parsed.
        auto value = Json::parse(c.input);
        EXPECT_EQ(c.reader.run(value), c.message) << c.reader.name << " given " << c.input;
    }
}

// Two wordings are kept apart here. A value of the wrong kind is an "invalid type", while an
// integer that has the right kind but does not fit the field is an "invalid value".
TEST(JsonErrors, field_types_accept_only_their_own_kind_of_value) {
    // Both ends of the range are tried: 2147483647 passes and 2147483648 does not. A number
    // written with a point or an exponent counts as floating point even when it is whole, so 2.0
    // is refused, and 1e2 is refused and shown as `100.0`. Nothing is converted from strings or
    // booleans.
    auto i32 = reader<std::int32_t>("i32");
    // The value one above the signed 64-bit maximum must still be reported as the integer
    // 9223372036854775808, so the parsed number has to keep its digits and not turn into a
    // floating point value.
    auto i64 = reader<std::int64_t>("i64");
    // The float reader is the lenient one: whole numbers such as 95 and -3 are taken, and 1e300
    // passes although it is far beyond the largest float, about 3.4e38. Quoted numbers and null
    // are still refused.
    auto f32 = reader<float>("f32");
    // A number is not turned into text. Where a string is the offending value, the message shows
    // it in quotes with its quotes, backslashes and line breaks escaped, as the row with a"b\c and
    // a line break pins down.
    auto text = reader<std::string>("text");
    // The numbers 1 and 0 and the string "true" are refused; nothing but a JSON boolean will do.
    auto flag = reader<bool>("boolean");
    // A value that is not a string is turned down before any date parsing, with its own
    // expectation text. The messages for bad date strings have a test of their own further down.
    auto date = reader<DateTime>("date-time");
    // Null is accepted as "no value", and anything else goes to the inner reader. That is why the
    // message for 2.5 speaks of i32 and does not mention that the field is optional.
    auto maybe_i32 = reader<std::optional<std::int32_t>>("optional i32");
    // Null does not stand for an empty list. A bad element fails the whole list with the element's
    // own message and no index: [1, 2.0] reports just the `2.0`.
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

// Pieces of draw content, pasted into the rows below.
const std::string pool = R"("id":"p","event_class_id":1,"pool":0,"finalized":false,"checksum":"c")";
// The pieces named after keys or members have no braces, so a row can add further keys before
// closing the object. This one holds the smallest set a kata node needs; the keys it leaves out,
// such as match_num and athlete_id, are optional.
const std::string kata_node_members = R"("id":"k","kata_tournament_id":"p","type_":"athlete")";
// An AthleteTeam in array form, seven values by position: id, athlete_id, athlete_name,
// athlete_nickname, athlete_school, performs, team_id. Rows that need a wrong length spell the
// array out with an extra 8 at the end.
const std::string member_array = R"([7,1001,"a","b","c",true,3])";
// The team's own keys without "members", which the rows add in good and bad forms.
const std::string team_keys =
    R"("id":3,"contingent_id":4,"name":"T","contingent_name":"C","event_class_id":1)";
// This already contains athlete_team_id. The row that appends "athlete_team_id":2.0 therefore has
// the key twice, and the expected message shows that the later value is the one read.
const std::string side_keys = R"("id":"s","athlete_team_id":7)";
// A complete side that reads without error, so a failure in a bout row comes from the bout's keys
// and not from the side. It is joined from the pieces above and must stay below them.
const std::string side = "{" + side_keys + R"(,"athlete_team":)" + member_array + R"(,"scores":[]})";
const std::string bout_keys =
    R"("id":"m","kumite_group_bracket_id":"g","match_num":1,"lft_side_id":"s","rgt_side_id":"s")";
// created_at is part of the smallest valid group node, while updated_at and match_num may be left
// out.
const std::string group_node_members =
    R"("id":"g","kumite_tournament_id":"p","created_at":"2024-05-01T09:30:00","vr_status":true)";
// Has 17 values where a KumiteBracket takes 16: the sixteenth, true, fills vr_status, and the
// trailing 0 is one too many. The same text is used in both this test and the draw test, where the
// expected wording depends on the route by which it is reached.
const std::string long_kumite_node =
    R"(["b","p",null,null,null,null,null,null,null,null,null,null,null,null,null,true,0])";

// A composite record adds keys of its own, such as scores, brackets or members, to a plain base
// record. The rows fix the order of checking: the added keys are settled first, and the base is
// read after that. When both parts are faulty, the fault in the added keys is the one reported.
// Composite records also have no array form, so [] is a type error for them.
TEST(JsonErrors, composite_records_settle_their_own_keys_before_their_base) {
    // The row with "id":5 and "scores":"x" has two faults, and the expected message is about "x"
    // because scores belongs to the composite part. The team may be absent or null, but [] is
    // refused since a team is itself a composite. Ids take negative numbers: -1 and -2147483648
    // both pass.
    auto kata_scores = reader<KataBracketScores>("KataBracketScores");
    // {"pool":0} lacks both brackets and several base keys, and brackets is reported. Unknown keys
    // are passed over without complaint, so the misspelt "eventclass_id" shows up as a missing
    // `event_class_id`, and "foo" has no effect. A fault inside a node, such as absent scores,
    // comes out unchanged, with no path to the node.
    auto kata_data = reader<KataData>("KataData");
    // The two rows without an id show the order step by step: with scores absent the message names
    // scores, and once scores is given as [] it names id.
    auto with_scores = reader<KumiteBracketWithScores>("KumiteBracketWithScores");
    // The nodes of a KumiteData are plain KumiteBracket records, so they may be arrays, and a node
    // of 17 values fails on its length. In a PartialKumiteData the nodes are composites with
    // scores, so even an array of the right 16 values fails on its type.
    auto kumite_data = reader<KumiteData>("KumiteData");
    auto partial_kumite = reader<PartialKumiteData>("PartialKumiteData");
    // Three steps can be seen here: the left side, then the right side, then the bout's own keys.
    // The first bout row lacks both lft_side and kumite_group_bracket_id and reports lft_side.
    // With both sides present, the next row gets as far as the missing kumite_group_bracket_id.
    auto bout = reader<KumiteGroupMatchData>("KumiteGroupMatchData");
    // The athlete is required, so null is an error, but it is a plain record and may come as an
    // array. The scores are plain too, and one list may mix object and array forms. Their arrays
    // need five values: four and six are refused with different messages.
    auto bout_side = reader<KumiteGroupSideData>("KumiteGroupSideData");
    // A null or absent team is fine, while matches must be a list and cannot be null. The row with
    // "team":{"members":[]} reports the missing `id` of the team, whose members were in order. The
    // row whose created_at ends in Z fails with the date parser's own text, "trailing input".
    auto group_node = reader<KumiteGroupBracketData>("KumiteGroupBracketData");
    auto group_data = reader<KumiteGroupData>("KumiteGroupData");
    // The first row that lacks both members and contingent_name names members; with members given
    // as [], contingent_name is named. Listing the same member twice is accepted, since the reader
    // does not look for duplicates. An unknown key is ignored whatever it contains.
    auto team = reader<ContingentTeamMembers>("ContingentTeamMembers");
    check_cases({
        {"{" + kata_node_members + R"(,"scores":[]})", kata_scores, "ok"},
        {"{" + kata_node_members + R"(,"scores":[],"team":null})", kata_scores, "ok"},
        {"{" + kata_node_members + R"(,"scores":[],"team":[]})", kata_scores,
         "invalid type: sequence, expected struct ContingentTeamMembers"},
        {R"({"kata_tournament_id":"p","type_":"athlete"})", kata_scores, "missing field `scores`"},
        {R"({"id":"k","kata_tournament_id":"p","scores":[]})", kata_scores, "missing field `type_`"},
        {"{" + kata_node_members + R"(,"scores":null})", kata_scores,
         "invalid type: null, expected a sequence"},
        {R"({"id":5,"kata_tournament_id":"p","type_":"athlete","scores":"x"})", kata_scores,
         "invalid type: string \"x\", expected a sequence"},
        {"{" + kata_node_members + R"(,"scores":[],"total_score":"9.5"})", kata_scores,
         "invalid type: string \"9.5\", expected f32"},
        {"{" + kata_node_members + R"(,"scores":[],"match_num":2147483648})", kata_scores,
         "invalid value: integer `2147483648`, expected i32"},
        {"{" + kata_node_members + R"(,"scores":[],"athlete_id":-1,"contingent_team_id":-2147483648})",
         kata_scores, "ok"},
        {"{" + kata_node_members + R"(,"scores":[["s",2,"k",8.5,null,true,1]]})", kata_scores,
         "invalid length 7, expected fewer elements in array"},
        {"{" + pool + R"(,"brackets":[]})", kata_data, "ok"},
        {R"({"pool":0})", kata_data, "missing field `brackets`"},
        {"[]", kata_data, "invalid type: sequence, expected struct KataData"},
        {R"({"id":"p","event_class_id":1,"pool":0,"finalized":0,"checksum":"c","brackets":[]})", kata_data,
         "invalid type: integer `0`, expected a boolean"},
        {R"({"id":"p","eventclass_id":1,"pool":0,"finalized":false,"checksum":"c","brackets":[],"foo":1})",
         kata_data, "missing field `event_class_id`"},
        {"{" + pool + R"(,"brackets":[[]]})", kata_data,
         "invalid type: sequence, expected struct KataBracketScores"},
        {"{" + pool + R"(,"brackets":[{)" + kata_node_members + "}]}", kata_data, "missing field `scores`"},
        {"[]", with_scores, "invalid type: sequence, expected struct KumiteBracketWithScores"},
        {R"({"kumite_tournament_id":"p","vr_status":true})", with_scores, "missing field `scores`"},
        {R"({"kumite_tournament_id":"p","vr_status":true,"scores":[]})", with_scores, "missing field `id`"},
        {R"({"id":"p","event_class_id":1,"pool":2147483648,"finalized":false,"checksum":"c","brackets":[]})",
         kumite_data, "invalid value: integer `2147483648`, expected i32"},
        {"{" + pool + R"(,"brackets":[)" + long_kumite_node + "]}", kumite_data,
         "invalid length 17, expected fewer elements in array"},
        {"{" + pool +
             R"(,"brackets":[["b","p",null,null,null,null,null,null,null,null,null,null,null,null,null,true]]})",
         partial_kumite, "invalid type: sequence, expected struct KumiteBracketWithScores"},
        {R"({"id":"m","match_num":1,"lft_side_id":"s","rgt_side_id":"s","rgt_side":)" + side + "}", bout,
         "missing field `lft_side`"},
        {R"({"id":"m","match_num":1,"lft_side_id":"s","rgt_side_id":"s","lft_side":)" + side +
             R"(,"rgt_side":)" + side + "}",
         bout, "missing field `kumite_group_bracket_id`"},
        {"{" + bout_keys + R"(,"lft_side":)" + side + "}", bout, "missing field `rgt_side`"},
        {"{" + bout_keys + R"(,"lft_side":[],"rgt_side":)" + side + "}", bout,
         "invalid type: sequence, expected struct KumiteGroupSideData"},
        {R"({"id":"m","kumite_group_bracket_id":"g","match_num":1,"lft_side_id":null,"rgt_side_id":"s","lft_side":)" +
             side + R"(,"rgt_side":)" + side + "}",
         bout, "invalid type: null, expected a string"},
        {"{" + bout_keys + R"(,"lft_side":)" + side + R"(,"rgt_side":)" + side + "}", bout, "ok"},
        {"{" + side_keys + R"(,"athlete_team":null,"scores":[]})", bout_side,
         "invalid type: null, expected struct AthleteTeam"},
        {"{" + side_keys + R"(,"athlete_team":)" + member_array +
             R"(,"scores":[{"id":"x","kumite_group_side_id":"s","time":1,"score":"ippon","created_at":"2024-05-01T09:30:00"},["y","s",2,"yuko","2024-05-01T09:30:00.250"]]})",
         bout_side, "ok"},
        {"{" + side_keys + R"(,"athlete_team":)" + member_array + R"(,"scores":[["y","s",2,"yuko"]]})",
         bout_side, "invalid length 4, expected struct KumiteGroupScore with 5 elements"},
        {"{" + side_keys + R"(,"athlete_team":)" + member_array +
             R"(,"scores":[["y","s",2,"yuko","2024-05-01T09:30:00",1]]})",
         bout_side, "invalid length 6, expected fewer elements in array"},
        {"{" + side_keys + R"(,"athlete_team":)" + member_array + R"(,"scores":[],"athlete_team_id":2.0})",
         bout_side, "invalid type: floating point `2.0`, expected i32"},
        {"{" + group_node_members + R"(,"matches":[]})", group_node, "ok"},
        {"{" + group_node_members + R"(,"team":null,"matches":[]})", group_node, "ok"},
        {"{" + group_node_members + "}", group_node, "missing field `matches`"},
        {"{" + group_node_members + R"(,"matches":null})", group_node,
         "invalid type: null, expected a sequence"},
        {R"({"id":"g","kumite_tournament_id":"p","vr_status":true,"matches":[]})", group_node,
         "missing field `created_at`"},
        {R"({"id":"g","kumite_tournament_id":"p","created_at":"2024-05-01T09:30:00","vr_status":0,"matches":[]})",
         group_node, "invalid type: integer `0`, expected a boolean"},
        {R"({"id":"g","kumite_tournament_id":"p","created_at":"2024-05-01T09:30:00Z","vr_status":true,"matches":[]})",
         group_node, "trailing input"},
        {"{" + group_node_members + R"(,"matches":[],"team":{"members":[]}})", group_node,
         "missing field `id`"},
        {"{" + group_node_members + R"(,"matches":[[]]})", group_node,
         "invalid type: sequence, expected struct KumiteGroupMatchData"},
        {"[]", group_data, "invalid type: sequence, expected struct KumiteGroupData"},
        {"{" + pool + R"(,"brackets":[5]})", group_data,
         "invalid type: integer `5`, expected struct KumiteGroupBracketData"},
        {"[]", team, "invalid type: sequence, expected struct ContingentTeamMembers"},
        {R"({"id":3,"contingent_id":4,"name":"T","event_class_id":1})", team, "missing field `members`"},
        {R"({"id":3,"contingent_id":4,"name":"T","event_class_id":1,"members":[]})", team,
         "missing field `contingent_name`"},
        {"{" + team_keys + R"(,"members":{}})", team, "invalid type: map, expected a sequence"},
        {"{" + team_keys + R"(,"members":[],"other":[1,{"x":2}]})", team, "ok"},
        {"{" + team_keys + R"(,"members":[)" + member_array + "," + member_array + "]}", team, "ok"},
        {R"({"id":2147483648,"contingent_id":4,"name":"T","contingent_name":"C","event_class_id":1,"members":[]})",
         team, "invalid value: integer `2147483648`, expected i32"},
        {"{" + team_keys + R"(,"members":[[7,1001,"a","b","c",true,3,8]]})", team,
         "invalid length 8, expected fewer elements in array"},
    });
}

// Three ways of marking the kind are compared: a "type" beside "data", a single key around the
// content, and records that embed either one. An unknown kind has to be reported before its
// content is looked at, because the content cannot be read without knowing the kind.
TEST(JsonErrors, draw_enumerations_report_their_tag_before_their_content) {
    // With {"data":5,"type":"Foo"} the data comes first and is wrong, yet the message names `Foo`.
    // The tag may also be a map with one kind as key and null as value. In array form the tag
    // comes first, and the wording changes: 2 as a tag gives "expected string or map" in the
    // object and "expected variant identifier" in the array. Kind names are case-sensitive, so
    // "kumite" is unknown.
    auto draw = reader<EventClassData>("EventClassData");
    // Takes a map with exactly one key, so {} and a map with two kinds get the same message. A
    // bare "Kata" names a known kind without content and is refused as a unit variant, while
    // "Judo" fails on the name first. KumiteGroup is not a kind of the partial draw, and the
    // message lists the two that are.
    auto partial = reader<PartialEventClassData>("PartialEventClassData");
    // teams may be left out of the object, but the array form goes by position and needs four
    // values, so a null must hold its place: without it the length is 3 and the read fails. In the
    // row with "medals":null and no data, the bad medals value is reported, since present keys are
    // read before missing ones are looked for.
    auto save = reader<SaveEventClassBrackets>("SaveEventClassBrackets");
    // Has two fields, event_class and data. In array form a bare "Kata" in second place fails as a
    // unit variant, just as it does when read alone.
    auto partial_save = reader<PartialSaveEventClassBrackets>("PartialSaveEventClassBrackets");
    // The line breaks and indentation fall between JSON tokens, so they do not affect the parse.
    // drawn_at and downloaded_at are left out because they are optional.
    const std::string event_class = R"({"id":1,"event_id":2,"name":"n","type_":"kata","category":"single",
        "sub_category":"regular","botb":false,"checksum":"c","referchange_mode":"single","tournament_system":"t"})";
    // The content of a draw is read in full, and one bad node fails all of it. In the row with two
    // Kata pools the first is valid and empty, and the second has a node with just an id, which
    // gives the missing `scores`.
    check_cases({
        {R"({"type":"Kata","data":[]})", draw, "ok"},
        {R"({"data":[],"type":"Kata","note":1})", draw, "ok"},
        {R"({"type":{"Kata":null},"data":[]})", draw, "ok"},
        {R"(["Kata",[]])", draw, "ok"},
        {R"({"data":5,"type":"Foo"})", draw,
         "unknown variant `Foo`, expected one of `Kumite`, `KumiteGroup`, `Kata`"},
        {R"({"data":[],"type":"kumite"})", draw,
         "unknown variant `kumite`, expected one of `Kumite`, `KumiteGroup`, `Kata`"},
        {R"({"data":5,"type":"Kata"})", draw, "invalid type: integer `5`, expected a sequence"},
        {R"({"type":"Kata"})", draw, "missing field `data`"},
        {R"({"data":[]})", draw, "missing field `type`"},
        {"{}", draw, "missing field `type`"},
        {R"({"type":{"Kata":1},"data":[]})", draw, "invalid type: integer `1`, expected unit"},
        {R"({"type":{"Kata":null,"Kumite":null},"data":[]})", draw,
         "invalid value: map, expected map with a single key"},
        {R"({"type":{},"data":[]})", draw, "invalid value: map, expected map with a single key"},
        {R"({"type":{"Judo":null},"data":[]})", draw,
         "unknown variant `Judo`, expected one of `Kumite`, `KumiteGroup`, `Kata`"},
        {R"({"type":2,"data":[]})", draw, "invalid type: integer `2`, expected string or map"},
        {R"({"type":"Kata","data":[[]]})", draw, "invalid type: sequence, expected struct KataData"},
        {R"({"type":"Kumite","data":[null]})", draw, "invalid type: null, expected struct KumiteData"},
        {R"({"type":"KumiteGroup","data":[1]})", draw,
         "invalid type: integer `1`, expected struct KumiteGroupData"},
        {R"(["Kata"])", draw, "invalid length 1, expected adjacently tagged enum EventClassData"},
        {"[]", draw, "invalid length 0, expected adjacently tagged enum EventClassData"},
        {R"(["Kata",[],1])", draw, "invalid length 3, expected fewer elements in array"},
        {R"([2,[]])", draw, "invalid type: integer `2`, expected variant identifier"},
        {R"(["kata",[]])", draw, "unknown variant `kata`, expected one of `Kumite`, `KumiteGroup`, `Kata`"},
        {"7", draw, "invalid type: integer `7`, expected adjacently tagged enum EventClassData"},
        // Below "data" of the object form everything is held content; in the array form it is not.
        {R"({"type":"Kumite","data":[{)" + pool + R"(,"brackets":[)" + long_kumite_node + "]}]}", draw,
         "invalid length 17, expected 16 elements in sequence"},
        {R"(["Kumite",[{)" + pool + R"(,"brackets":[)" + long_kumite_node + "]}]]", draw,
         "invalid length 17, expected fewer elements in array"},
        {R"({"type":"Kata","data":[{)" + pool + R"(,"brackets":[{)" + kata_node_members +
             R"(,"scores":[],"team":{)" + team_keys + R"(,"members":[[7,1001,"a","b","c",true,3,8]]}}]}]})",
         draw, "invalid length 8, expected 7 elements in sequence"},
        {R"({"type":"Kata","data":[{)" + pool + R"(,"brackets":[{)" + kata_node_members +
             R"(,"scores":[["s",2,"k",8.5,null,true,1]]}]}]})",
         draw, "invalid length 7, expected 6 elements in sequence"},
        {R"({"type":"Kata","data":[{)" + pool + R"(,"brackets":[]},{)" + pool +
             R"(,"brackets":[{"id":"k"}]}]})",
         draw, "missing field `scores`"},
        {R"({"Kata":[]})", partial, "ok"},
        {R"({"Kumite":[{)" + pool + R"(,"brackets":[]}]})", partial, "ok"},
        {R"({"KumiteGroup":[]})", partial, "unknown variant `KumiteGroup`, expected `Kumite` or `Kata`"},
        {"{}", partial, "invalid value: map, expected map with a single key"},
        {R"({"Kata":[],"Kumite":[]})", partial, "invalid value: map, expected map with a single key"},
        {R"({"Kata":null})", partial, "invalid type: null, expected a sequence"},
        {R"({"Kata":{}})", partial, "invalid type: map, expected a sequence"},
        {R"({"Kumite":[[]]})", partial, "invalid type: sequence, expected struct PartialKumiteData"},
        {R"({"Kata":[1]})", partial, "invalid type: integer `1`, expected struct KataData"},
        {R"("Kata")", partial, "invalid type: unit variant, expected newtype variant"},
        {R"("Judo")", partial, "unknown variant `Judo`, expected `Kumite` or `Kata`"},
        {"5", partial, "invalid type: integer `5`, expected string or map"},
        {R"({"event_class":)" + event_class + R"(,"data":{"type":"Kata","data":[]},"medals":[]})", save,
         "ok"},
        {R"({"event_class":)" + event_class +
             R"(,"data":{"type":"Kata","data":[]},"teams":null,"medals":[]})",
         save, "ok"},
        {R"({"event_class":)" + event_class + R"(,"data":{"type":"Kata","data":[]},"teams":{},"medals":[]})",
         save, "invalid type: map, expected a sequence"},
        {R"({"event_class":)" + event_class + R"(,"data":7,"medals":[]})", save,
         "invalid type: integer `7`, expected adjacently tagged enum EventClassData"},
        {R"({"event_class":)" + event_class + R"(,"data":["Kata",[]]})", save, "missing field `medals`"},
        {R"({"medals":[]})", save, "missing field `event_class`"},
        {R"({"event_class":)" + event_class + R"(,"medals":null})", save,
         "invalid type: null, expected a sequence"},
        {R"([)" + event_class + R"(,["Kata",[]],null,[]])", save, "ok"},
        {R"([)" + event_class + R"(,["Kata",[]],[]])", save,
         "invalid length 3, expected struct SaveEventClassBrackets with 4 elements"},
        {"5", save, "invalid type: integer `5`, expected struct SaveEventClassBrackets"},
        {R"({"event_class":)" + event_class + R"(,"data":{"Kata":[]}})", partial_save, "ok"},
        {R"([)" + event_class + R"(,"Kata"])", partial_save,
         "invalid type: unit variant, expected newtype variant"},
        {R"({"data":{"Kata":[]}})", partial_save, "missing field `event_class`"},
        {R"([)" + event_class + R"(])", partial_save,
         "invalid length 1, expected struct PartialSaveEventClassBrackets with 2 elements"},
    });
}

TEST(JsonErrors, jury_panel_and_its_participant) {
    // Present keys are checked before missing ones: {"score":0,"jury":2147483648} reports the
    // number although color and later fields are absent. Among missing fields the first in field
    // order is named, so {"jury":1} gives `score`. kata may be left out of the object, but it
    // counts in the array, where five values are too few and seven too many.
    auto panel = reader<InitJuryPanel>("InitJuryPanel");
    // The tag sits among the participant's own fields, and it decides which fields are needed. In
    // array form the tag comes first and is not counted: ["SingleParticipant","A"] has length 1
    // where 3 are expected. Too many values give the "elements in sequence" wording here, even
    // though the reader was given a parsed value. An empty array has no tag and so reports `type`
    // as missing.
    auto participant = reader<Participant>("Participant");
    // A complete participant, used both inside the panel rows and alone, so that the failing panel
    // rows that contain it fail on the panel's own fields.
    const std::string single = R"({"type":"SingleParticipant","name":"A","school":"S","contingent":"C"})";
    check_cases({
        {R"({"score":0,"jury":1,"color":"aka","participant":)" + single + R"(,"locked":false})", panel, "ok"},
        {R"({"score":0,"jury":1,"color":"aka","participant":)" + single + R"(,"locked":false,"kata":null})",
         panel, "ok"},
        {R"({"score":0,"jury":2147483648})", panel, "invalid value: integer `2147483648`, expected i32"},
        {R"({"score":1.5})", panel, "invalid type: floating point `1.5`, expected i32"},
        {R"({"jury":1})", panel, "missing field `score`"},
        {R"({"score":0,"jury":1,"color":"aka","participant":)" + single + "}", panel,
         "missing field `locked`"},
        {R"([0,1,"aka",)" + single + R"(,true])", panel,
         "invalid length 5, expected struct InitJuryPanel with 6 elements"},
        {R"([0,1,"aka",)" + single + R"(,true,"Heian",1])", panel,
         "invalid length 7, expected fewer elements in array"},
        {R"({"score":0,"jury":1,"color":"aka","participant":null,"locked":false})", panel,
         "invalid type: null, expected internally tagged enum Participant"},
        {single, participant, "ok"},
        {R"({"type":"TeamParticipant","name":"T","members":[]})", participant, "ok"},
        {R"({"type":"TeamParticipant","name":"T","members":["a",2]})", participant,
         "invalid type: integer `2`, expected a string"},
        {R"({"name":"T","members":[]})", participant, "missing field `type`"},
        {R"({"type":"Single","name":"T"})", participant,
         "unknown variant `Single`, expected `SingleParticipant` or `TeamParticipant`"},
        {R"({"type":1,"name":"T"})", participant, "invalid type: integer `1`, expected variant identifier"},
        {R"({"type":"SingleParticipant","school":"S"})", participant, "missing field `name`"},
        {R"({"type":"SingleParticipant","name":"A","school":"S"})", participant,
         "missing field `contingent`"},
        {R"({"type":"TeamParticipant","name":"T"})", participant, "missing field `members`"},
        {R"(["SingleParticipant","A","S","C"])", participant, "ok"},
        {R"(["SingleParticipant","A"])", participant,
         "invalid length 1, expected struct variant Participant::SingleParticipant with 3 elements"},
        {R"(["TeamParticipant","T"])", participant,
         "invalid length 1, expected struct variant Participant::TeamParticipant with 2 elements"},
        {R"(["SingleParticipant","A","S","C","D"])", participant,
         "invalid length 4, expected 3 elements in sequence"},
        {R"(["TeamParticipant","T",[],1])", participant, "invalid length 3, expected 2 elements in sequence"},
        {"[]", participant, "missing field `type`"},
        {R"([3,"A"])", participant, "invalid type: integer `3`, expected variant identifier"},
        {R"(["Other"])", participant,
         "unknown variant `Other`, expected `SingleParticipant` or `TeamParticipant`"},
        {"null", participant, "invalid type: null, expected internally tagged enum Participant"},
        {R"("SingleParticipant")", participant,
         "invalid type: string \"SingleParticipant\", expected internally tagged enum Participant"},
    });
}

// A KumiteBracket with every key; rows below replace or drop keys of it.
const char* const full_kumite_node = R"({"id":"b1","kumite_tournament_id":"t1","match_num":1,"status":null,
    "c1":null,"c2":null,"score":0,"parent_id":null,"lft_uuid":null,"rgt_uuid":null,"athlete_id":5,
    "athlete_name":"A","athlete_nickname":null,"athlete_school":null,"athlete_contingent":null,
    "vr_status":true})";

// Keys that are present are read in order of their names, not in the order of the text or the
// record. {"match_num":1.5,"athlete_id":"x"} has two bad values and reports "x", since athlete_id
// sorts before match_num. Missing fields are looked for after that, in the record's own order:
// {"name":"n"} names `id` and not created_at, which sorts earlier.
TEST(JsonErrors, table_records_report_the_first_fault_in_key_order) {
    // The sixth field is optional in the object, but the array needs a null in its place.
    // {"id":1.0} reports the type of the id and not the absent fields, because a bad value takes
    // precedence over a missing one.
    auto event = reader<Event>("Event");
    // The key is "type_" with its underscore. A plain "type" is an unknown key and is ignored, so
    // the row that uses it ends in the missing `type_`.
    auto event_class = reader<EventClass>("EventClass");
    // type_ is a 32-bit integer in a medal, although it is a string in an event class, and 1.0 is
    // refused as elsewhere. The athlete texts may be left out.
    auto medal = reader<MedalAwardee>("MedalAwardee");
    auto athlete = reader<AthleteTeam>("AthleteTeam");
    // Same type and same eight-value input as the parsed reader above; the change of source alone
    // accounts for the different message. The held readers below serve the same purpose for their
    // own lengths of 16, 6 and 5.
    auto athlete_held = reader<AthleteTeam>("AthleteTeam (held)", Source::held);
    // athlete_id is 64 bits wide and takes 2147483648, while match_num is 32 bits wide and refuses
    // it. For the optional fields an absent key and a null mean the same. vr_status is required,
    // and null is refused for it in both the object and the array form.
    auto node = reader<KumiteBracket>("KumiteBracket");
    auto node_held = reader<KumiteBracket>("KumiteBracket (held)", Source::held);
    // A mark may be a whole number, such as 9, or null, but not a quoted number. The array needs
    // six values even when the marks are null.
    auto score = reader<KataBracketScore>("KataBracketScore");
    auto score_held = reader<KataBracketScore>("KataBracketScore (held)", Source::held);
    // score is a text here, such as "ippon", whereas the score of a KumiteBracket is a number. In
    // the row with "score":3 the wrong type is reported ahead of the missing time and created_at.
    auto point = reader<KumiteScoreHistory>("KumiteScoreHistory");
    // None of the five fields is optional, so an array of four values is short whichever value was
    // dropped. The message for a short array names the record and its size, and the one for a long
    // array does not.
    auto group_score = reader<KumiteGroupScore>("KumiteGroupScore");
    auto group_score_held = reader<KumiteGroupScore>("KumiteGroupScore (held)", Source::held);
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
        {full_kumite_node, node, "ok"},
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

// The parser works from left to right and stops at the first problem. A character that cannot
// stand at its place gives "input contains invalid characters", text left after a full date and
// time gives "trailing input", text that ends too soon gives "premature end of input", and a
// well-formed number that is no valid date or time part gives "input is out of range".
TEST(JsonErrors, date_time_texts_give_the_four_parser_messages) {
    // Leading zeros are optional, and blanks around the numbers are allowed. The separator must
    // still be a capital T: a blank or a small t in its place is refused. A fraction has to follow
    // the seconds directly, so "00 .5" leaves trailing input, and a point with no figure after it
    // is a premature end. Zone marks such as Z or +02:00 are left over as trailing input.
    auto date = reader<DateTime>("date-time");
    // The range rows follow the calendar: 29 February passes in 2024 and fails in 2023. Second 60
    // is accepted as a leap second and 61 is not, and hour 24 is refused. A year with too many
    // digits for a number counts as out of range, not as a bad character.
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
    // Twelve figures are given and the last three are cut off, not rounded: rounding would give
    // 123456790. A shorter fraction is filled up with zeros on the right, so .5 becomes 500000000
    // nanoseconds.
    auto value = parse_json_datetime("2024-05-01T09:30:00.123456789999");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->nanosecond, 123456789u);
    EXPECT_EQ(parse_json_datetime("2024-05-01T09:30:00.5")->nanosecond, 500000000u);
    // A year of more than four digits is written with a sign, and the sign is not part of the
    // four-digit padding: "-0044" reads as the year -44.
    auto far = parse_json_datetime("+12345-01-02T03:04:05");
    ASSERT_TRUE(far);
    EXPECT_EQ(far->year, 12345);
    EXPECT_EQ(parse_json_datetime("-0044-03-15T12:00:00")->year, -44);
}

// The list of names has three forms: a single name stands alone, two are joined by "or", and three
// or more follow "one of" with commas. The names keep the order in which they are passed.
TEST(JsonErrors, unknown_variants_list_one_two_or_several_names) {
    EXPECT_EQ(unknown_variant("X", {"Only"}).message, "unknown variant `X`, expected `Only`");
    EXPECT_EQ(unknown_variant("X", {"Kumite", "Kata"}).message,
              "unknown variant `X`, expected `Kumite` or `Kata`");
    EXPECT_EQ(unknown_variant("X", {"A", "B", "C", "D"}).message,
              "unknown variant `X`, expected one of `A`, `B`, `C`, `D`");
}

TEST(JsonErrors, command_arguments_are_wrapped_in_the_dispatcher_text) {
    // One argument object serves all the reads below. It has a value of the wrong type, a good
    // value and a null, and it lacks the keys "data" and "missing".
    auto args = Json::parse(R"({"eventClassId": 1.5, "overwrite": true, "note": null})");
    // The wrapper names the argument and the command, then appends the reader's own message
    // unchanged, so the texts tested above also reach the caller through this route.
    EXPECT_EQ(read_argument<std::int64_t>(args, "get_event_class", "eventClassId").error(),
              "invalid args `eventClassId` for command `get_event_class`: "
              "invalid type: floating point `1.5`, expected i64");
    // A required key that is absent gets a different ending, which repeats the command and the key
    // in place of a reader message.
    EXPECT_EQ(read_argument<std::int64_t>(args, "init_jury_panel", "data").error(),
              "invalid args `data` for command `init_jury_panel`: "
              "command init_jury_panel missing required key data");
    EXPECT_EQ(read_argument<bool>(args, "save_event_class_brackets", "overwrite").value(), true);
    // For an optional argument an absent key is not an error: it gives the same empty value as the
    // explicit null in the next check. The missing key text is thus limited to arguments that need
    // a value.
    EXPECT_EQ(read_argument<std::optional<std::string>>(args, "c", "missing").value(), std::nullopt);
    EXPECT_EQ(read_argument<std::optional<std::string>>(args, "c", "note").value(), std::nullopt);
}

}  // namespace
}  // namespace quorvanel::models::json_errors_test
