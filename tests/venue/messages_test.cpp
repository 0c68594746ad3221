// The live feeds' messages written byte for byte, and the two request bodies read from their JSON.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "venue/messages.hpp"

namespace quorvanel::venue::messages_test {
namespace {

// Parses without exceptions: malformed text gives a discarded value instead of a throw, so a slip
// in a literal shows up as a failed comparison further on.
Json parse(const std::string& text) {
    return Json::parse(text, nullptr, false);
}

// One row of the jury table. `text` is already serialised when the row is built, which lets
// messages of different types share one table; `name` is there to identify the row when it fails.
struct Case {
    std::string name;
    std::string text;
    std::string expected;
};

// Whole strings are compared, so a reordered field, an added space or a dropped null fails just as
// a wrong value does.
TEST(Messages, every_jury_message_is_written_tag_first_with_its_fields_in_order) {
    // The empty cases of a panel: no members must still give "members":[] and no kata must give
    // "kata":null, rather than the keys being left out.
    InitJuryPanel team{
        .score = 75,
        .jury = 2,
        .color = "ao",
        .participant = Participant{models::TeamParticipant{.name = "North [A]", .members = {}}},
        .locked = false,
        .kata = std::nullopt};
    InitJuryPanel single{.score = -1,
                         .jury = 7,
                         .color = "aka",
                         .participant = Participant{models::SingleParticipant{
                             .name = "Zoë \"Z\"\nK", .school = "Hill", .contingent = "North"}},
                         .locked = true,
                         .kata = "Unsu"};
    // Neither panel here is given a number, and the expected text has no "panel" key; the panels
    // that relays_test receives do carry one, after "kata".
    std::vector<Case> cases = {
        {"score", to_json(JuryMessage{jury::UpdateScore{.score = 85, .jury = 3, .locked = true}}),
         R"({"type":"UpdateScore","score":85,"jury":3,"locked":true})"},
        {"team panel", to_json(JuryMessage{team}),
         R"({"type":"InitJuryPanel","score":75,"jury":2,"color":"ao","participant":)"
         R"({"type":"TeamParticipant","name":"North [A]","members":[]},"locked":false,"kata":null})"},
        {"single panel", to_json(JuryMessage{single}),
         "{\"type\":\"InitJuryPanel\",\"score\":-1,\"jury\":7,\"color\":\"aka\",\"participant\":"
         "{\"type\":\"SingleParticipant\",\"name\":\"Zo\xc3\xab \\\"Z\\\"\\nK\",\"school\":\"Hill\","
         "\"contingent\":\"North\"},\"locked\":true,\"kata\":\"Unsu\"}"},
        {"request", to_json(JuryMessage{jury::ReqJuryPanel{.jury = 2}}),
         R"({"type":"ReqJuryPanel","jury":2})"},
        {"lock", to_json(JuryMessage{jury::SetJuryLocked{.jury = 4, .locked = false}}),
         R"({"type":"SetJuryLocked","jury":4,"locked":false})"},
        {"no kata", to_json(JuryMessage{jury::SetKata{.jury = 1, .kata = std::nullopt}}),
         R"({"type":"SetKata","jury":1,"kata":null})"},
        {"kata", to_json(JuryMessage{jury::SetKata{.jury = 1, .kata = "Kanku Dai"}}),
         R"({"type":"SetKata","jury":1,"kata":"Kanku Dai"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
    // The command layer's own writer of the panel message gives the same bytes.
    EXPECT_EQ(models::write_init_jury_panel_message(team), to_json(JuryMessage{team}));
}

// These messages are tagged "message_type", not "type" as the jury's are. A message's own fields
// keep a fixed order, but the keys inside an embedded JSON value come out sorted: the timer
// {"b":1,"a":2} is expected as {"a":2,"b":1}.
TEST(Messages, every_panel_message_is_written_tag_first_with_its_fields_in_order) {
    Json state = parse(R"({"startTime":180000,"remainingTime":180000,"hidden":false,"end":null})");
    // Sorting applies at each depth, also to objects inside arrays: the empty key comes first,
    // then "B", "a" and "b", and within the array "x" moves ahead of "y".
    Json nested = parse(R"({"b":{"z":1,"a":[{"y":true,"x":"é"}]},"a":2.5,"B":-3,"":0})");
    std::vector<std::pair<PanelMessage, std::string>> cases = {
        {{panel::ReqData{}}, R"({"message_type":"ReqData"})"},
        {{panel::InitData{.type_ = "kata", .timer = parse(R"({"b":1,"a":2})"), .data = Json()}},
         R"({"message_type":"InitData","type_":"kata","timer":{"a":2,"b":1},"data":null})"},
        {{panel::SetTatamiName{.name = "Tatami 1"}}, R"({"message_type":"SetTatamiName","name":"Tatami 1"})"},
        {{panel::SetPanelMeta{.data = parse(R"({"tournament":"","match":"","eventClass":""})")}},
         R"({"message_type":"SetPanelMeta","data":{"eventClass":"","match":"","tournament":""}})"},
        {{panel::SetTimerData{.data = state}},
         R"({"message_type":"SetTimerData","data":{"end":null,"hidden":false,"remainingTime":180000,)"
         R"("startTime":180000},"now":null})"},
        {{panel::SetTimerData{.data = Json::object(), .now = 1734230000123}},
         R"({"message_type":"SetTimerData","data":{},"now":1734230000123})"},
        {{panel::SetTimer{.end = std::nullopt}}, R"({"message_type":"SetTimer","end":null})"},
        {{panel::SetTimer{.end = 1734230000123}}, R"({"message_type":"SetTimer","end":1734230000123})"},
        {{panel::SetStartTime{.value = 120000}}, R"({"message_type":"SetStartTime","value":120000})"},
        {{panel::SetTimeValue{.value = -5}}, R"({"message_type":"SetTimeValue","value":-5})"},
        {{panel::SetTimerVisibility{.visible = true}},
         R"({"message_type":"SetTimerVisibility","visible":true})"},
        {{panel::SetKumiteData{.data = nested}},
         "{\"message_type\":\"SetKumiteData\",\"data\":{\"\":0,\"B\":-3,\"a\":2.5,\"b\":{\"a\":[{\"x\":"
         "\"\xc3\xa9\","
         "\"y\":true}],\"z\":1}}}"},
        {{panel::SetKumiteSensu{.side = "aka", .value = true}},
         R"({"message_type":"SetKumiteSensu","side":"aka","value":true})"},
        {{panel::SetVr{.side = "ao", .value = false}},
         R"({"message_type":"SetVr","side":"ao","value":false})"},
        {{panel::SetKumitePenalty{.side = "ao", .value = "c2"}},
         R"({"message_type":"SetKumitePenalty","side":"ao","value":"c2"})"},
        {{panel::SetKumiteScore{.side = "aka", .value = 2}},
         R"({"message_type":"SetKumiteScore","side":"aka","value":2})"},
        {{panel::SetStatus{.side = "aka", .value = std::nullopt}},
         R"({"message_type":"SetStatus","side":"aka","value":null})"},
        {{panel::SetKataData{.data = parse(R"([{"b":"\u0001\t"},[],{}])")}},
         R"({"message_type":"SetKataData","data":[{"b":"\u0001\t"},[],{}]})"},
    };
    // The rows have no name, so the expected text itself labels a failure.
    for (const auto& [message, expected] : cases) EXPECT_EQ(to_json(message), expected) << expected;
}

// Plain to_json leaves an unset `now` as null; to_json_as_sent fills it with the clock it is
// handed, and only for SetTimerData. SetTimer also concerns the timer but gains no "now".
TEST(Messages, a_timer_message_leaves_with_the_desk_clock_and_every_other_message_as_written) {
    const std::int64_t desk = 1734230000123;
    std::vector<std::pair<PanelMessage, std::string>> cases = {
        {{panel::SetTimerData{.data = parse(R"({"end":"2026-12-17T17:00:00.000Z"})")}},
         R"({"message_type":"SetTimerData","data":{"end":"2026-12-17T17:00:00.000Z"},"now":1734230000123})"},
        // One stamped already keeps its own clock.
        {{panel::SetTimerData{.data = Json::object(), .now = 5}},
         R"({"message_type":"SetTimerData","data":{},"now":5})"},
        {{panel::SetPanelMeta{.data = Json::object()}}, R"({"message_type":"SetPanelMeta","data":{}})"},
        {{panel::SetTimer{.end = 7}}, R"({"message_type":"SetTimer","end":7})"},
    };
    for (const auto& [message, expected] : cases) {
        // The buffer starts non-empty to pin down that the message is appended: the "x" must
        // survive in front of it.
        std::string out = "x";
        to_json_as_sent(out, message, desk);
        EXPECT_EQ(out, "x" + expected);
    }
}

// Numbers keep their kind: 1.0 keeps its decimal part, -0 is read as an integer and becomes 0, and
// 18446744073709551615, the largest unsigned 64-bit value, is not rounded through a double. 1e300
// is expected without a plus in its exponent.
TEST(Messages, a_store_state_is_written_with_keys_in_byte_order_and_numbers_as_held) {
    // Upper case sorts before lower case, a prefix before its extensions, and non-ASCII after ASCII.
    Json state = parse(R"({"é":1,"z":2,"ab":3,"a":4,"Z":5,"n":[1.0,0.1,1e300,-0,18446744073709551615]})");
    // By first byte the keys run Z (5A), a (61), n (6E), z (7A), é (C3). Bytes compare as
    // unsigned; as signed ones, é would come first.
    EXPECT_EQ(to_json(PanelMessage{panel::SetKataData{.data = state}}),
              "{\"message_type\":\"SetKataData\",\"data\":{\"Z\":5,\"a\":4,\"ab\":3,"
              "\"n\":[1.0,0.1,1e300,0,18446744073709551615],\"z\":2,\"\xc3\xa9\":1}}");
}

// In an object the keys may come in any order and the extra "id" is ignored. An array is read by
// position, score before jury, so [85,3] is a score of 85 from jury 3.
TEST(Messages, the_posted_score_and_panel_request_read_from_an_object_or_an_array) {
    using Score = models::JsonResult<ScoreUpdate>;
    // A default JsonError{} marks rows where only the refusal matters, not its wording. 3000000000
    // is such a row: it is past 2147483647, the largest signed 32-bit value.
    std::vector<std::pair<std::string, Score>> scores = {
        {R"({"jury":3,"score":85})", ScoreUpdate{.score = 85, .jury = 3}},
        {R"({"score":85,"jury":3,"id":"x"})", ScoreUpdate{.score = 85, .jury = 3}},
        {R"([85,3])", ScoreUpdate{.score = 85, .jury = 3}},
        {R"({"jury":3})", std::unexpected(models::missing_field("score"))},
        {R"({"jury":3,"score":3000000000})", std::unexpected(models::JsonError{})},
        {R"({"jury":3,"score":"85"})", std::unexpected(models::JsonError{})},
        {R"([85])", std::unexpected(models::invalid_length(1, "struct ScoreUpdate with 2 elements"))},
        {R"("85")", std::unexpected(models::invalid_type(Json("85"), "struct ScoreUpdate"))},
    };
    for (const auto& [text, expected] : scores) {
        auto read = models::read_json<ScoreUpdate>(parse(text));
        // Must stop the test on a mismatch, because the branches below take the value or the error
        // from both sides without checking again.
        ASSERT_EQ(read.has_value(), expected.has_value()) << text;
        if (read) {
            EXPECT_EQ(*read, *expected) << text;
        } else if (!expected.error().message.empty()) {
            EXPECT_EQ(read.error(), expected.error()) << text;
        }
    }
    // The posted body holds no lock field; update_score_message supplies "locked":true itself.
    EXPECT_EQ(to_json(update_score_message(*models::read_json<ScoreUpdate>(parse("[85,3]")))),
              R"({"type":"UpdateScore","score":85,"jury":3,"locked":true})");

    auto request = models::read_json<PanelStateReq>(parse(R"({"jury":2})"));
    ASSERT_TRUE(request);
    EXPECT_EQ(to_json(req_jury_panel_message(*request)), R"({"type":"ReqJuryPanel","jury":2})");
    // An empty array is refused for its length, 0, and the message says "1 element" in the
    // singular where ScoreUpdate's says "2 elements".
    EXPECT_EQ(models::read_json<PanelStateReq>(parse("[]")).error(),
              models::invalid_length(0, "struct PanelStateReq with 1 element"));
}

}  // namespace
}  // namespace quorvanel::venue::messages_test
