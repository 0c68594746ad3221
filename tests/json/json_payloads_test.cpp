// Written-only answers and event payloads: their members, their order and their tagging.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/json/json_payloads.hpp"
#include "tests/json_support.hpp"

namespace quorvanel::models::json_payloads_test {
namespace {

using test::at;
using test::written_keys;
using Keys = std::vector<std::string>;

// Listed in the order the writer emits them, because the tests compare whole vectors: a moved,
// added or dropped key fails as surely as a renamed one. Members added by a wrapping record follow
// "tournament_system".
const Keys event_class_keys = {"id",       "event_id",         "name",          "type_",
                               "category", "sub_category",     "botb",          "checksum",
                               "drawn_at", "referchange_mode", "downloaded_at", "tournament_system"};
// Both pool kinds are checked against this one list; with brackets attached, "brackets" comes
// after "checksum".
const Keys pool_keys = {"id", "event_class_id", "pool", "finalized", "checksum"};
// The last entry matters to the text searches below: whatever a merged record adds starts right
// after "scoring_mode".
const Keys kata_node_keys = {"id",
                             "kata_tournament_id",
                             "kata",
                             "match_num",
                             "status",
                             "total_score",
                             "parent_id",
                             "lft_uuid",
                             "rgt_uuid",
                             "type_",
                             "athlete_id",
                             "athlete_name",
                             "athlete_nickname",
                             "athlete_school",
                             "athlete_contingent",
                             "contingent_team_id",
                             "scoring_mode"};
// Unlike the kata list, this one has "c1" and "c2" and a single "score", and it ends in
// "vr_status", the key that added members follow.
const Keys kumite_node_keys = {"id",
                               "kumite_tournament_id",
                               "match_num",
                               "status",
                               "c1",
                               "c2",
                               "score",
                               "parent_id",
                               "lft_uuid",
                               "rgt_uuid",
                               "athlete_id",
                               "athlete_name",
                               "athlete_nickname",
                               "athlete_school",
                               "athlete_contingent",
                               "vr_status"};
// A group node names a "team_id" where the other two node lists have athlete columns, and it also
// writes its two timestamps.
const Keys group_node_keys = {
    "id",       "team_id",  "kumite_tournament_id", "match_num",  "status",   "score", "parent_id",
    "lft_uuid", "rgt_uuid", "created_at",           "updated_at", "vr_status"};
const Keys medal_keys = {"id",           "awardee_id",       "event_class_id", "category",          "type_",
                         "athlete_name", "athlete_nickname", "athlete_school", "athlete_contingent"};

// Takes the first list by value, so the shared constants stay unchanged, and appends the second in
// order. Nothing is sorted or merged: a key present in both lists would appear twice, and the
// comparison would then expect it twice.
Keys plus(Keys keys, const Keys& more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

EventClass kata_class() {
    // The values are positional and follow event_class_keys: the first "single" is the category,
    // the second is referchange_mode, and the two nullopt values are drawn_at and downloaded_at.
    // Inserting a member in EventClass shifts everything after it.
    return EventClass{11,    7,   "Kata",       "kata",   "single",     "regular",
                      false, "c", std::nullopt, "single", std::nullopt, "referchange"};
}

KataBracket kata_node(std::string id) {
    // The second argument ends up as the node's "type_", as the full text expected in the stream
    // data test shows.
    return test::bare_kata_node(std::move(id), "team");
}

KumiteBracket kumite_node(std::string id) {
    return test::bare_kumite_node(std::move(id));
}

// Sets the id, the pool id and a fixed creation time, and leaves the rest at its defaults. Two
// calls with the same id therefore write the same text, which lets a test build its expected
// string from a second call.
KumiteGroupBracket group_node(std::string id) {
    KumiteGroupBracket node;
    node.id = std::move(id);
    node.kumite_tournament_id = "t";
    node.created_at = at("2024-05-01T09:00:00");
    return node;
}

// The inner braces fill the team's own five values, id 3 and contingent_id 4 first; the empty pair
// after them is the member list.
const ContingentTeamMembers team{{3, 4, "North A", "North", 11}, {}};
// The awardee id 3 and class id 11 match the team above. The two nullopt values are the nickname
// and school, so "North" lands in athlete_contingent.
const MedalAwardee medal{"m", 3, 11, "group", 2, "North A", std::nullopt, std::nullopt, "North"};

TEST(JsonPayloads, merged_records_write_their_base_keys_first) {
    // An absent team still has its key written, so the key list is the same with or without one.
    EXPECT_EQ(written_keys(write_json(KataBracketWithTeam{kata_node("k"), std::nullopt})),
              plus(kata_node_keys, {"team"}));
    // The sides differ on purpose: aka carries a team and ao has none, so the team text searched
    // for below can come from aka alone.
    auto with_sides = write_json(
        KataBracketWithSides{kata_node("k"), {kata_node("a"), {}, team}, {kata_node("b"), {}, {}}});
    EXPECT_EQ(written_keys(with_sides), plus(kata_node_keys, {"aka", "ao"}));
    EXPECT_NE(with_sides.find(R"("aka":{"id":"a",)"), std::string::npos);
    // Two braces end the expected text: the first closes the team, the second closes aka. This
    // pins "team" as the last member of a side, after "scores".
    EXPECT_NE(with_sides.find(
                  R"("scoring_mode":null,"scores":[],"team":{"id":3,"contingent_id":4,"name":"North A",)"
                  R"("contingent_name":"North","event_class_id":11,"members":[]}})"),
              std::string::npos);
    // written_keys reports the outer object's keys alone, so this list equals that of
    // KataBracketWithSides although the sides here have no team part.
    EXPECT_EQ(written_keys(write_json(
                  KataUpcomingBracket{kata_node("k"), {kata_node("a"), {}}, {kata_node("b"), {}}})),
              plus(kata_node_keys, {"aka", "ao"}));
    EXPECT_EQ(written_keys(write_json(KumiteBracketWithScores{kumite_node("b"), {}})),
              plus(kumite_node_keys, {"scores"}));
    EXPECT_NE(
        write_json(KumiteBracketWithScores{kumite_node("b"), {}}).find(R"("vr_status":true,"scores":[]})"),
        std::string::npos);
    EXPECT_EQ(written_keys(write_json(
                  KumiteBracketWithSides{kumite_node("b"), {kumite_node("a"), {}}, {kumite_node("c"), {}}})),
              plus(kumite_node_keys, {"aka", "ao"}));
    EXPECT_EQ(
        written_keys(write_json(KumiteUpcomingBracket{kumite_node("b"), kumite_node("a"), kumite_node("c")})),
        plus(kumite_node_keys, {"aka", "ao"}));
    // The braces nest by record: the innermost pair fills the five pool values, the next is the
    // KataTournament around them, and the outer one adds the bracket list.
    EXPECT_EQ(written_keys(write_json(KataTournamentWithBrackets{{{"kt", 11, 0, false, "c"}}, {}})),
              plus(pool_keys, {"brackets"}));
    EXPECT_EQ(written_keys(write_json(
                  KumiteGroupTournamentWithBrackets{{{"t", 11, 0, false, "c"}}, {group_node("g")}})),
              plus(pool_keys, {"brackets"}));
    EXPECT_EQ(written_keys(write_json(KumiteGroupBracketWithTeam{group_node("g"), team})),
              plus(group_node_keys, {"team"}));
    KumiteGroupBracketData data{group_node("g"), std::nullopt, {}};
    // The first data is the base and is itself a merged record, so flattening runs through two
    // levels: node keys, then "team" and "matches", then the two sides.
    EXPECT_EQ(written_keys(write_json(KumiteGroupBracketWithSides{data, data, data})),
              plus(group_node_keys, {"team", "matches", "aka", "ao"}));
    EXPECT_EQ(written_keys(write_json(team)),
              (Keys{"id", "contingent_id", "name", "contingent_name", "event_class_id", "members"}));
    auto awardee = write_json(MedalAwardeeWithTeam{medal, std::nullopt});
    EXPECT_EQ(written_keys(awardee), plus(medal_keys, {"team"}));
    // Eight characters reach exactly through the m of the id, so nothing, not even a type tag, may
    // be written before the base's first key.
    EXPECT_EQ(awardee.substr(0, 8), R"({"id":"m)");
    EXPECT_NE(awardee.find(R"("athlete_contingent":"North","team":null})"), std::string::npos);
}

TEST(JsonPayloads, bracket_information_results_list_their_eight_members_in_order) {
    const Event event{7, "Cup", "s", "2023", at("2024-05-01T09:30:00"), std::nullopt};
    KataBracketInformation kata{event,
                                {kata_node("k"), {kata_node("a"), {}, {}}, {kata_node("b"), {}, {}}},
                                {},
                                kata_class(),
                                {{"kt", 11, 0, false, "c"}},
                                std::nullopt,
                                "k0",
                                true};
    auto text = write_json(kata);
    EXPECT_EQ(written_keys(text), (Keys{"event", "bracket", "upcomings", "event_class", "tournament",
                                        "next_id", "prev_id", "cancelable"}));
    EXPECT_NE(text.find(R"("upcomings":[],)"), std::string::npos);
    // The leading comma and the closing brace fix these three as the final members, and next_id is
    // written as null instead of being left out.
    EXPECT_NE(text.find(R"(,"next_id":null,"prev_id":"k0","cancelable":true})"), std::string::npos);

    KumiteBracketInformation kumite{event,
                                    {kumite_node("b"), {kumite_node("a"), {}}, {kumite_node("c"), {}}},
                                    {},
                                    kata_class(),
                                    {{"t", 11, 0, false, "c"}},
                                    std::nullopt,
                                    std::nullopt,
                                    false};
    // Compared with the kata result's keys, so the two kinds must keep the same member names in
    // the same order.
    EXPECT_EQ(written_keys(write_json(kumite)), written_keys(text));

    KumiteGroupBracketData data{group_node("g"), std::nullopt, {}};
    // The group form takes no event, so its list has seven keys and starts at "bracket". The same
    // data serves as the base and both sides, since the nested content is not checked here.
    KumiteGroupBracketInformation group{
        {data, data, data}, {}, kata_class(), {{"t", 11, 0, false, "c"}}, "g2", std::nullopt, false};
    auto group_text = write_json(group);
    EXPECT_EQ(written_keys(group_text), (Keys{"bracket", "upcomings", "event_class", "tournament", "next_id",
                                              "prev_id", "cancelable"}));
    EXPECT_NE(group_text.find(R"("next_id":"g2","prev_id":null)"), std::string::npos);
}

TEST(JsonPayloads, change_notices_carry_the_pool_in_the_form_of_its_kind) {
    auto klass = kata_class();
    auto klass_text = write_json(klass);
    KataTournamentWithBrackets kata{{{"kt", 11, 100, false, "c"}}, {{kata_node("k"), std::nullopt}}};
    // Adjacent literals join before + applies, so the pool's opening is one piece and the node's
    // text is spliced in after it. The pool's keys and its brackets share one object under
    // "tournament".
    EXPECT_EQ(write_json(TournamentChange{kata, klass}),
              R"({"tournament":{"id":"kt","event_class_id":11,"pool":100,"finalized":false,"checksum":"c",)"
              R"("brackets":[)" +
                  write_json(KataBracketWithTeam{kata_node("k"), std::nullopt}) + R"(]},"event_class":)" +
                  klass_text + "}");
    KumiteData kumite{{{"t", 11, 1000, true, "c"}}, {kumite_node("b")}};
    // The expected text reuses write_json(kumite), so this checks that the pool is embedded
    // unchanged, not what its own form looks like.
    EXPECT_EQ(write_json(TournamentChange{kumite, klass}),
              R"({"tournament":)" + write_json(kumite) + R"(,"event_class":)" + klass_text + "}");
    KumiteGroupTournamentWithBrackets group{{{"t", 11, 1000, true, "c"}}, {group_node("g")}};
    EXPECT_EQ(write_json(TournamentChange{group, klass}),
              R"({"tournament":{"id":"t","event_class_id":11,"pool":1000,"finalized":true,"checksum":"c",)"
              R"("brackets":[)" +
                  write_json(group_node("g")) + R"(]},"event_class":)" + klass_text + "}");
    // A deletion carries the bare pool: the object closes after "checksum", with no "brackets"
    // key.
    EXPECT_EQ(write_json(TournamentDeletion{KumiteTournament{{"t", 11, 0, false, "c"}}, klass}),
              R"({"tournament":{"id":"t","event_class_id":11,"pool":0,"finalized":false,"checksum":"c"},)"
              R"("event_class":)" +
                  klass_text + "}");
    // With equal values both pool kinds write identical text, so the pool object itself does not
    // tell a reader which kind was deleted.
    EXPECT_EQ(write_json(TournamentDeletion{KataTournament{{"t", 11, 0, false, "c"}}, klass}),
              write_json(TournamentDeletion{KumiteTournament{{"t", 11, 0, false, "c"}}, klass}));
    auto medals = write_json(MedalAwardeesChange{klass, {{medal, team}}});
    EXPECT_EQ(medals, R"({"event_class":)" + klass_text + R"(,"medals":[)" +
                          write_json(MedalAwardeeWithTeam{medal, team}) + "]}");
}

TEST(JsonPayloads, class_result_bodies_are_tagged_by_kind) {
    // The tag comes first in the same object as the data, and empty lists are written as []. The
    // kumite body below differs by having no "scores".
    EXPECT_EQ(write_json(EventClassFullData{KataFullData{}}),
              R"({"type":"Kata","tournaments":[],"brackets":[],"scores":[],"medals":[]})");
    EXPECT_EQ(write_json(EventClassFullData{KumiteFullData{}}),
              R"({"type":"Kumite","tournaments":[],"brackets":[],"medals":[]})");
    KumiteGroupFullData group{
        {KumiteTournament{{"t", 11, 0, false, "c"}}}, {{group_node("g"), team, {}}}, {medal}};
    // Medals in this body are plain awardees without a "team" key, unlike those in a medals change
    // notice.
    EXPECT_EQ(
        write_json(EventClassFullData{group}),
        R"({"type":"KumiteGroup","tournaments":[{"id":"t","event_class_id":11,"pool":0,"finalized":false,)"
        R"("checksum":"c"}],"brackets":[)" +
            write_json(KumiteGroupBracketData{group_node("g"), team, {}}) + R"(],"medals":[)" +
            write_json(medal) + "]}");

    auto klass = kata_class();
    EXPECT_FALSE(is_kumite_class(klass));
    // The match on type_ is case-sensitive: "Kumite" is refused, while "kumite" together with the
    // category "group" makes a group class.
    klass.type_ = "Kumite";
    EXPECT_FALSE(is_kumite_class(klass));
    klass.type_ = "kumite";
    klass.category = "group";
    EXPECT_TRUE(is_kumite_group_class(klass));

    // The element type is spelled out because the record accepts pools of either kind, and a bare
    // braced list would not say which.
    auto with_pools = write_json(
        EventClassWithTournaments{kata_class(), std::vector<KataTournament>{{{"kt", 11, 0, false, "c"}}}});
    EXPECT_EQ(written_keys(with_pools), plus(event_class_keys, {"tournaments"}));
    EXPECT_NE(with_pools.find(R"("drawn_at":null,)"), std::string::npos);
    EXPECT_NE(
        with_pools.find(
            R"("tournaments":[{"id":"kt","event_class_id":11,"pool":0,"finalized":false,"checksum":"c"}]})"),
        std::string::npos);
    EXPECT_NE(write_json(EventClassWithTournaments{kata_class(), std::vector<KumiteTournament>{}})
                  .find(R"("tournaments":[]})"),
              std::string::npos);
}

TEST(JsonPayloads, web_server_class_data_holds_pools_of_one_shape_and_medals) {
    KataBracket node = kata_node("k");
    // A whole number in a float member keeps its fraction in the text, 27.0 and not 27. The
    // score's 9.1f must likewise come out as 9.1, not as the longer digits it would show when
    // widened to double.
    node.total_score = 27.0f;
    KataBracketScore score{"s", 1, "k", 9.1f, std::nullopt, false};
    EventClassStreamData kata{
        kata_class(),
        {KataStreamTournament{{{"kt", 11, 0, false, "c"}}, {{node, {score}, std::nullopt}}},
         KataStreamTournament{{{"kt2", 11, 1, false, "d"}}, {}}},
        {{medal, std::nullopt}}};
    // Here each pool sits in its own "tournament" object beside its "brackets", not flattened as
    // in EventClassWithTournaments. The second pool shows that one without nodes still writes an
    // empty list.
    EXPECT_EQ(
        write_json(kata),
        R"({"id":11,"event_id":7,"name":"Kata","type_":"kata","category":"single","sub_category":"regular",)"
        R"("botb":false,"checksum":"c","drawn_at":null,"referchange_mode":"single","downloaded_at":null,)"
        R"("tournament_system":"referchange","tournaments":[{"tournament":{"id":"kt","event_class_id":11,)"
        R"("pool":0,"finalized":false,"checksum":"c"},"brackets":[{"id":"k","kata_tournament_id":"kt1",)"
        R"("kata":null,"match_num":null,"status":null,"total_score":27.0,"parent_id":null,"lft_uuid":null,)"
        R"("rgt_uuid":null,"type_":"team","athlete_id":null,"athlete_name":null,"athlete_nickname":null,)"
        R"("athlete_school":null,"athlete_contingent":null,"contingent_team_id":null,"scoring_mode":null,)"
        R"("scores":[{"id":"s","jury":1,"kata_bracket_id":"k","tech":9.1,"atlh":null,"locked":false}],)"
        R"("team":null}]},{"tournament":{"id":"kt2","event_class_id":11,"pool":1,"finalized":false,)"
        R"("checksum":"d"},"brackets":[]}],"medals":[{"id":"m","awardee_id":3,"event_class_id":11,)"
        R"("category":"group","type_":2,"athlete_name":"North A","athlete_nickname":null,)"
        R"("athlete_school":null,"athlete_contingent":"North","team":null}]})");

    KumiteScoreHistory point{"h", "b", "ippon", 1500, at("2025-04-04T09:30:00.250")};
    // The class is still the kata one: the shape of the pools follows the type placed in the list,
    // not the class's type_.
    EventClassStreamData kumite{
        kata_class(),
        {KumiteStreamTournament{{{"t", 11, 0, false, "c"}}, {{kumite_node("b"), {point}}}}},
        {}};
    auto text = write_json(kumite);
    EXPECT_NE(text.find(R"("tournaments":[{"tournament":{"id":"t",)"), std::string::npos);
    // Read the closers from the inside out: scores, node, brackets, pool, tournaments. The empty
    // medal list then ends the object.
    EXPECT_NE(text.find(R"("vr_status":true,"scores":[)" + write_json(point) + "]}]}],\"medals\":[]}"),
              std::string::npos);
    // With no pools at all, both list keys are still written after the class's own keys.
    EXPECT_EQ(written_keys(write_json(EventClassStreamData{kata_class(), {}, {}})),
              plus(event_class_keys, {"tournaments", "medals"}));
}

}  // namespace
}  // namespace quorvanel::models::json_payloads_test
