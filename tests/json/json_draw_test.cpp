// A class's downloaded draw of each kind read from its JSON, and its pools, teams and medals
// written back byte for byte; the partial draw and the jury-panel input likewise.

#include <gtest/gtest.h>

#include <string>

#include "models/json/json_draw.hpp"

namespace quorvanel::models::json_draw_test {
namespace {

// Canonical texts: compact, keys in declaration order, so reading and writing again gives them back.
const std::string event_class =
    R"({"id":11,"event_id":7,"name":"Team Kumite \"A\"","type_":"kumite","category":"group",)"
    R"("sub_category":"regular","botb":false,"checksum":"cs","drawn_at":"2025-04-04T02:47:00",)"
    R"("referchange_mode":"multiple","downloaded_at":null,"tournament_system":"referchange"})";

// The same member text sits in the team and, further down, as the left side's athlete, so a change
// here shows up in the kata draw, the group draw and the top-level teams at once.
const std::string member_ana = R"({"id":7,"athlete_id":1001,"athlete_name":"Ana","athlete_nickname":"An",)"
                               R"("athlete_school":"Hill","performs":true,"team_id":3})";
// The athlete id 4000000000 lies above the 32-bit signed limit of 2147483647, so a reader narrowed
// to 32 bits would fail on this member. The nickname is an empty string and must come back as ""
// and not as null.
const std::string member_ben =
    R"({"id":8,"athlete_id":4000000000,"athlete_name":"Ben","athlete_nickname":"",)"
    R"("athlete_school":"Hill","performs":false,"team_id":3})";
// Built by joining the two members above, which have to stay defined first: strings at namespace
// scope in one source file are initialised from top to bottom. The team's own keys come before
// "members", and the byte comparison holds the writer to that order.
const std::string team = R"({"id":3,"contingent_id":4,"name":"North A","contingent_name":"North",)"
                         R"("event_class_id":11,"members":[)" +
                         member_ana + "," + member_ben + "]}";

const std::string medal =
    R"({"id":"0190a1b2-0000-7000-8000-000000000001","awardee_id":3,"event_class_id":11,)"
    R"("category":"group","type_":1,"athlete_name":"North A","athlete_nickname":null,)"
    R"("athlete_school":null,"athlete_contingent":"North"})";

// Two nodes cover both extremes: k1 has a team, one filled score and one score of nulls, while k0
// has nulls, an empty list and no team. The number texts matter too. 27.0 must keep its ".0", and
// 8.1 must come back as 8.1 although the nearest float, widened to double, is about 8.1000004.
const std::string kata_pools =
    R"([{"id":"kt1","event_class_id":11,"pool":0,"finalized":false,"checksum":"abc","brackets":[)"
    R"({"id":"k1","kata_tournament_id":"kt1","kata":"Unsu","match_num":null,"status":"winner",)"
    R"("total_score":27.0,"parent_id":"k0","lft_uuid":null,"rgt_uuid":null,"type_":"team","athlete_id":null,)"
    R"("athlete_name":null,"athlete_nickname":null,"athlete_school":null,"athlete_contingent":null,)"
    R"("contingent_team_id":3,"scoring_mode":"number","scores":[)"
    R"({"id":"s1","jury":1,"kata_bracket_id":"k1","tech":8.1,"atlh":9.55,"locked":true},)"
    R"({"id":"s2","jury":2,"kata_bracket_id":"k1","tech":null,"atlh":null,"locked":false}],"team":)" +
    team +
    R"(},{"id":"k0","kata_tournament_id":"kt1","kata":null,"match_num":1,"status":null,"total_score":null,)"
    R"("parent_id":null,"lft_uuid":"k1","rgt_uuid":"k2","type_":"athlete","athlete_id":null,"athlete_name":null,)"
    R"("athlete_nickname":null,"athlete_school":null,"athlete_contingent":null,"contingent_team_id":null,)"
    R"("scoring_mode":null,"scores":[],"team":null}]}])";

// The athlete id is the largest signed 64-bit value and the score is negative, so both limits of
// the number handling are met. The text has to end with the closing brace of the node, because the
// partial draw test cuts off that one character to append "scores".
const std::string kumite_node =
    R"({"id":"b1","kumite_tournament_id":"t1","match_num":null,"status":"hantai","c1":"c2","c2":null,)"
    R"("score":-3,"parent_id":"b0","lft_uuid":null,"rgt_uuid":null,"athlete_id":9223372036854775807,)"
    R"("athlete_name":"Ken","athlete_nickname":null,"athlete_school":"Dojo","athlete_contingent":"East",)"
    R"("vr_status":false})";
const std::string kumite_pools =
    R"([{"id":"t1","event_class_id":11,"pool":10000,"finalized":true,"checksum":"xyz","brackets":[)" +
    kumite_node +
    R"(]},{"id":"t2","event_class_id":11,"pool":1,"finalized":false,"checksum":"q","brackets":[]}])";

// The fraction widths in these texts are part of the check: .250 here, .000001 in the bout,
// .123456789 in the group node and none on whole seconds. The writer has to give back three, six,
// nine or no figures to match.
const std::string side_score = R"({"id":"p1","kumite_group_side_id":"s1","time":89000,"score":"ippon",)"
                               R"("created_at":"2024-05-01T09:30:00.250"})";
const std::string left_side =
    R"({"id":"s1","athlete_team_id":7,"status":"winner","c1":null,"c2":null,)"
    R"("score":3,"created_at":"2024-05-01T09:29:00","updated_at":null,"athlete_team":)" +
    member_ana + R"(,"scores":[)" + side_score + "]}";
const std::string right_side = R"({"id":"s2","athlete_team_id":8,"status":null,"c1":"c1","c2":null,)"
                               R"("score":null,"created_at":null,"updated_at":null,"athlete_team":)" +
                               member_ben + R"(,"scores":[]})";
const std::string bout = R"({"id":"m1","kumite_group_bracket_id":"g0","match_num":1,"lft_side_id":"s1",)"
                         R"("rgt_side_id":"s2","created_at":"2024-05-01T09:28:00.000001","updated_at":null,)"
                         R"("lft_side":)" +
                         left_side + R"(,"rgt_side":)" + right_side + "}";
// The root g0 has a bout and a null team, while its child g1 has a team and no bouts. The root
// also names g2, which is not in the list, so a link to an absent node must not stop the read.
const std::string group_pools =
    R"([{"id":"t3","event_class_id":11,"pool":0,"finalized":false,"checksum":"g","brackets":[)"
    R"({"id":"g0","team_id":null,"kumite_tournament_id":"t3","match_num":1,"status":null,"score":null,)"
    R"("parent_id":null,"lft_uuid":"g1","rgt_uuid":"g2","created_at":"2024-05-01T09:00:00",)"
    R"("updated_at":"2024-05-01T09:30:00.123456789","vr_status":true,"team":null,"matches":[)" +
    bout +
    R"(]},{"id":"g1","team_id":3,"kumite_tournament_id":"t3","match_num":null,"status":"winner","score":1,)"
    R"("parent_id":"g0","lft_uuid":null,"rgt_uuid":null,"created_at":"2024-05-01T09:00:00","updated_at":null,)"
    R"("vr_status":false,"team":)" +
    team + R"(,"matches":[]}]}])";

// The arguments are spliced in as raw JSON, so teams can be a list, "[]" or "null". The kind is
// put between quotes without escaping and goes beside the pools as a "type" and "data" pair.
std::string draw(const std::string& kind, const std::string& pools, const std::string& teams) {
    return R"({"event_class":)" + event_class + R"(,"data":{"type":")" + kind + R"(","data":)" + pools +
           R"(},"teams":)" + teams + R"(,"medals":[)" + medal + "]}";
}

// Pools must be the list type that belongs to the kind. A failed ASSERT leaves this function and
// not the calling test, so the remaining kinds are still tried.
template <class Pools>
void expect_draw_written_back(const std::string& kind, const std::string& pools) {
    auto read = read_json<SaveEventClassBrackets>(Json::parse(draw(kind, pools, "[" + team + "]")));
    ASSERT_TRUE(read) << read.error().message;
    // Checked before std::get, which would throw on another alternative and hide which kind was
    // read wrongly.
    ASSERT_TRUE(std::holds_alternative<Pools>(read->data.pools)) << kind;
    EXPECT_EQ(write_json(std::get<Pools>(read->data.pools)), pools);
    // Reads the pools a second time without the surrounding draw, to show that passing through the
    // "type" and "data" pair changes no value.
    auto again = read_json<Pools>(Json::parse(pools));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, std::get<Pools>(read->data.pools));
    EXPECT_EQ(write_json(read->event_class), event_class);
    EXPECT_EQ(write_json(read->teams), "[" + team + "]");
    EXPECT_EQ(write_json(read->medals), "[" + medal + "]");
}

TEST(JsonDraw, a_draw_of_each_kind_is_written_back_byte_for_byte) {
    expect_draw_written_back<std::vector<KataData>>("Kata", kata_pools);
    expect_draw_written_back<std::vector<KumiteData>>("Kumite", kumite_pools);
    expect_draw_written_back<std::vector<KumiteGroupData>>("KumiteGroup", group_pools);
}

TEST(JsonDraw, draw_values_land_in_their_fields) {
    // A null "teams" leaves the optional empty, whereas the kata draw further down passes an empty
    // list.
    auto read = read_json<SaveEventClassBrackets>(Json::parse(draw("KumiteGroup", group_pools, "null")));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_FALSE(read->teams.has_value());
    const auto& pool = std::get<std::vector<KumiteGroupData>>(read->data.pools).at(0);
    EXPECT_EQ(pool.tournament.checksum, "g");
    const auto& match = pool.brackets.at(0).matches.at(0);
    EXPECT_EQ(match.lft_side.athlete_team.athlete_name, "Ana");
    EXPECT_EQ(match.lft_side.scores.at(0).created_at.nanosecond, 250'000'000u);
    EXPECT_EQ(match.rgt_side.side.c1, "c1");
    EXPECT_FALSE(pool.brackets.at(0).team.has_value());
    EXPECT_EQ(pool.brackets.at(1).team->members.at(1).athlete_id, 4000000000);

    auto kata = read_json<SaveEventClassBrackets>(Json::parse(draw("Kata", kata_pools, "[]")));
    ASSERT_TRUE(kata) << kata.error().message;
    const auto& node = std::get<std::vector<KataData>>(kata->data.pools).at(0).brackets.at(0);
    EXPECT_EQ(node.bracket.total_score, 27.0f);
    // Exact comparison works because the value read and the literal 8.1f must be the same nearest
    // float; comparing with the double 8.1 would fail.
    EXPECT_EQ(node.scores.at(0).tech, 8.1f);
    EXPECT_EQ(node.scores.at(1).tech, std::nullopt);
    EXPECT_EQ(node.team->team.contingent_name, "North");
}

TEST(JsonDraw, the_array_form_of_the_draw_reads_the_same_as_the_object_form) {
    // "data" stands before "type" here, so the reader has to find the tag wherever it is among the
    // keys.
    auto object =
        read_json<EventClassData>(Json::parse(R"({"data":)" + kumite_pools + R"(,"type":"Kumite"})"));
    auto array = read_json<EventClassData>(Json::parse(R"(["Kumite",)" + kumite_pools + "]"));
    auto tag_object =
        read_json<EventClassData>(Json::parse(R"({"type":{"Kumite":null},"data":)" + kumite_pools + "}"));
    ASSERT_TRUE(object && array && tag_object);
    EXPECT_EQ(*object, *array);
    EXPECT_EQ(*object, *tag_object);
}

TEST(JsonDraw, a_partial_draw_carries_kumite_nodes_with_their_points) {
    const std::string point = R"({"id":"h1","kumite_bracket_id":"b1","score":"wazaari","time":1500,)"
                              R"("created_at":"2025-04-04T09:30:00.250"})";
    // Drops the node's closing brace, adds the "scores" list and closes it again, which puts the
    // added key after the node's own keys, where the writer is expected to place it.
    const std::string partial_pools = R"([{"id":"t1","event_class_id":11,"pool":0,"finalized":false,)"
                                      R"("checksum":"xyz","brackets":[)" +
                                      kumite_node.substr(0, kumite_node.size() - 1) + R"(,"scores":[)" +
                                      point + "]}]}]";
    // The partial draw names its kind by the single key around the pools, {"Kumite":[...]}, and
    // has neither teams nor medals.
    auto read = read_json<PartialSaveEventClassBrackets>(
        Json::parse(R"({"event_class":)" + event_class + R"(,"data":{"Kumite":)" + partial_pools + "}}"));
    ASSERT_TRUE(read) << read.error().message;
    const auto& pools = std::get<std::vector<PartialKumiteData>>(read->data.pools);
    EXPECT_EQ(write_json(pools), partial_pools);
    EXPECT_EQ(pools.at(0).brackets.at(0).scores.at(0).time, 1500);

    auto kata = read_json<PartialSaveEventClassBrackets>(
        Json::parse(R"([)" + event_class + R"(,{"Kata":)" + kata_pools + "}]"));
    ASSERT_TRUE(kata) << kata.error().message;
    EXPECT_EQ(write_json(std::get<std::vector<KataData>>(kata->data.pools)), kata_pools);
}

TEST(JsonDraw, a_team_kumite_bout_is_read_on_its_own_and_written_back) {
    // The error of read_argument is streamed directly as text, unlike that of read_json, which
    // holds its text in a message member.
    auto read = read_argument<KumiteGroupMatchData>(Json::parse(R"({"data":)" + bout + "}"),
                                                    "add_kumite_group_match", "data");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(write_json(*read), bout);
    KumiteGroupSideData copy = read->lft_side;  // a copy owns everything it holds
    read->lft_side.scores.clear();
    EXPECT_EQ(copy.scores.size(), 1u);
}

TEST(JsonDraw, the_jury_panel_message_leads_with_its_type) {
    InitJuryPanel panel{0,     2,           "aka", Participant{TeamParticipant{"North A", {"Ana", "Ben"}}},
                        false, std::nullopt};
    // The missing kata is written as an explicit null, and the participant has a "type" of its own
    // ahead of its fields.
    EXPECT_EQ(
        write_init_jury_panel_message(panel),
        R"({"type":"InitJuryPanel","score":0,"jury":2,"color":"aka","participant":{"type":"TeamParticipant",)"
        R"("name":"North A","members":["Ana","Ben"]},"locked":false,"kata":null})");
    auto back = read_json<InitJuryPanel>(Json::parse(write_json(panel)));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, panel);

    InitJuryPanel single{7, 1, "ao", Participant{SingleParticipant{"Aiko", "Hill", "North"}}, true, "Heian"};
    EXPECT_EQ(read_json<InitJuryPanel>(Json::parse(write_json(single))).value(), single);
    // In array form the values go by position: score, jury, color, participant, locked, kata. The
    // nested participant array starts with its tag, followed by name, school and contingent.
    auto from_array = read_json<InitJuryPanel>(
        Json::parse(R"([7,1,"ao",["SingleParticipant","Aiko","Hill","North"],true,"Heian"])"));
    EXPECT_EQ(from_array.value(), single);
}

}  // namespace
}  // namespace quorvanel::models::json_draw_test
