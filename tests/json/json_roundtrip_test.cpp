// Every record written and read back equals itself, and its written keys come in the documented
// order (the key sequence of the text, not only the values).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/json/json_records.hpp"
#include "tests/json_support.hpp"

namespace quorvanel::models::json_roundtrip_test {
namespace {

using test::at;
using test::bare_kata_node;
using test::bare_kumite_node;
using test::written_keys;

// Writes records as JSON text, reads them back and checks that the value, the text and the key
// sequence all survive. Sample records go through one helper, each with the keys its text must
// show. Some texts are then pinned as literals, since a writer and a reader sharing the same
// mistake would still round-trip. The last test covers the narrowing of athlete ids to the 32-bit
// ids of medals.
template <class T>
void expect_round_trip(const T& value, const std::vector<std::string>& keys) {
    std::string text = write_json(value);
    auto back = read_json<T>(Json::parse(text));
    // A failed ASSERT returns from this helper only, so the calling test goes on with its next
    // record; it also keeps *back from being used when the read gave no value.
    ASSERT_TRUE(back) << back.error().message << " in " << text;
    EXPECT_EQ(*back, value) << text;
    // Equal values can still have different texts, as -0.0 and 0.0 do, so the second text is
    // compared as well.
    EXPECT_EQ(write_json(*back), text);
    // Objects are read by key name, so a changed key order would pass the value check above.
    EXPECT_EQ(written_keys(text), keys) << text;
}

// The quotes in the name must be escaped on writing and restored on reading, and the absent
// updated_at must still appear among the keys.
const Event event{7, "Open \"Cup\"", "default", "2023", at("2024-05-01T09:30:00"), std::nullopt};

const EventClass event_class{11,
                             7,
                             "Kata U12",
                             "kata",
                             "single",
                             "regular",
                             true,
                             "abc",
                             std::nullopt,
                             "single",
                             at("2025-04-04T02:47:00.250"),
                             "referchange"};

// The athlete id 4000000000 is above 2147483647, so it needs a 64-bit field, while
// contingent_team_id takes the lowest 32-bit value. That value is spelled as a subtraction because
// 2147483648 does not fit a 32-bit int.
const KataBracket stored_kata_node{
    "k1",       "kt1",  "Heian", 3,        "winner", 9.55f,           "k0",    "k2", "k3", "athlete",
    4000000000, "Aiko", "A",     "School", "North",  -2147483647 - 1, "number"};

// match_num is -1 and athlete_id is -5: negative numbers must pass through unchanged.
const KumiteBracket stored_kumite_node{"b1", "t1", -1, "hantai", "c1",         std::nullopt, 2,      "b0",
                                       "b2", "b3", -5, "Ken",    std::nullopt, "Dojo",       "East", false};

const AthleteTeam member{7, 1001, "Ana", "An", "Hill", true, 3};

TEST(JsonRoundTrip, table_records_read_back_equal_with_keys_in_order) {
    expect_round_trip(event, {"id", "name", "tournament_system", "game_rule", "created_at", "updated_at"});
    expect_round_trip(event_class,
                      {"id", "event_id", "name", "type_", "category", "sub_category", "botb", "checksum",
                       "drawn_at", "referchange_mode", "downloaded_at", "tournament_system"});
    const std::vector<std::string> pool_keys = {"id", "event_class_id", "pool", "finalized", "checksum"};
    expect_round_trip(KataTournament{{"kt1", 11, 10000, true, "x"}}, pool_keys);
    expect_round_trip(KumiteTournament{{"t1", 11, 0, false, "y"}}, pool_keys);
    expect_round_trip(stored_kata_node,
                      {"id", "kata_tournament_id", "kata", "match_num", "status", "total_score", "parent_id",
                       "lft_uuid", "rgt_uuid", "type_", "athlete_id", "athlete_name", "athlete_nickname",
                       "athlete_school", "athlete_contingent", "contingent_team_id", "scoring_mode"});
    // The expected keys come from the filled node's text, whose order the check above has pinned,
    // so a key dropped for an absent value would fail here.
    expect_round_trip(bare_kata_node("k", "team"), written_keys(write_json(stored_kata_node)));
    expect_round_trip(KataBracketScore{"s1", 2, "k1", 8.1f, std::nullopt, true},
                      {"id", "jury", "kata_bracket_id", "tech", "atlh", "locked"});
    expect_round_trip(stored_kumite_node,
                      {"id", "kumite_tournament_id", "match_num", "status", "c1", "c2", "score", "parent_id",
                       "lft_uuid", "rgt_uuid", "athlete_id", "athlete_name", "athlete_nickname",
                       "athlete_school", "athlete_contingent", "vr_status"});
    expect_round_trip(KumiteScoreHistory{"p1", "b1", "ippon", 89000, at("2025-04-04T02:47:00.000001")},
                      {"id", "kumite_bracket_id", "score", "time", "created_at"});
    expect_round_trip(member, {"id", "athlete_id", "athlete_name", "athlete_nickname", "athlete_school",
                               "performs", "team_id"});
    expect_round_trip(MedalAwardee{"m1", 42, 11, "single", 1, "Ana", std::nullopt, "Hill", "North"},
                      {"id", "awardee_id", "event_class_id", "category", "type_", "athlete_name",
                       "athlete_nickname", "athlete_school", "athlete_contingent"});
    // All nine fraction figures must come back, which a date-time cut to microseconds would not
    // manage.
    expect_round_trip(KumiteGroupScore{"g1", "s1", -3, "yuko", at("2024-05-01T09:30:00.123456789")},
                      {"id", "kumite_group_side_id", "time", "score", "created_at"});
}

TEST(JsonRoundTrip, table_records_write_their_documented_text) {
    EXPECT_EQ(write_json(Event{7, "Cup", "default", "2023", at("2024-05-01T09:30:00"), std::nullopt}),
              R"({"id":7,"name":"Cup","tournament_system":"default","game_rule":"2023",)"
              R"("created_at":"2024-05-01T09:30:00","updated_at":null})");
    auto node = bare_kumite_node("b");
    node.score = -2;
    EXPECT_EQ(write_json(node),
              R"({"id":"b","kumite_tournament_id":"t1","match_num":null,"status":null,"c1":null,"c2":null,)"
              R"("score":-2,"parent_id":null,"lft_uuid":null,"rgt_uuid":null,"athlete_id":null,)"
              R"("athlete_name":null,"athlete_nickname":null,"athlete_school":null,)"
              R"("athlete_contingent":null,"vr_status":true})");
    // NaN has no JSON form and becomes null, which reads back as an absent value. It does not even
    // equal itself, so this case is checked as text and not through expect_round_trip.
    EXPECT_EQ(write_json(KataBracketScore{"s", 1, "k", 9.0f, std::numeric_limits<float>::quiet_NaN(), false}),
              R"({"id":"s","jury":1,"kata_bracket_id":"k","tech":9.0,"atlh":null,"locked":false})");
    EXPECT_EQ(write_json(KumiteScoreHistory{"p", "b", "wazaari", 1500, at("2025-04-04T09:30:00.250")}),
              R"({"id":"p","kumite_bracket_id":"b","score":"wazaari","time":1500,)"
              R"("created_at":"2025-04-04T09:30:00.250"})");
}

// 2147483647 is the largest id that fits; one more gives an error naming the id instead of
// wrapping to a negative number. Negative ids such as -7 pass, as only the 32-bit range matters.
TEST(JsonRoundTrip, awardee_ids_beyond_32_bits_are_refused) {
    EXPECT_EQ(awardee_id_from_athlete_id(2147483647).value(), 2147483647);
    EXPECT_EQ(awardee_id_from_athlete_id(-7).value(), -7);
    EXPECT_EQ(awardee_id_from_athlete_id(2147483648).error(),
              "athlete id 2147483648 does not fit the 32-bit awardee id of a medal");
}

}  // namespace
}  // namespace quorvanel::models::json_roundtrip_test
