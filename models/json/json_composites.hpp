/*
 * Defines aggregates that hold a base record by value beside its children, and gives each a
 * JsonFields specialization that maps its members to JSON keys. In a table, `base` points to the
 * member whose keys are flattened, `fields` pairs the record's own keys with member pointers, and
 * `expected` is the name used when a value is refused. Composites nest: KataData reaches
 * ContingentTeamMembers through KataBracketScores, and each level uses its own table. A member
 * added to a struct therefore has no key until its table names it too. Structs used by value must
 * be declared before the structs that hold them.
 */
#pragma once
// Composite records: a table record together with its children, as the draw carries them in and
// the commands, window events and the web server hand them out. In JSON each is one object whose
// first keys are those of its base record (flattened: never wrapped in a member of their own),
// followed by its own members. They have no array form; a value that is not an object is refused
// naming the record ("invalid type: sequence, expected struct KataData").
//
// Read and written with the generic readers and writers: read_json<KataData>(value),
// write_json(bracket_with_team). Records only written (the node-with-sides and upcoming forms) are
// never read; they have field tables all the same, so their keys are said once.

#include <optional>
#include <vector>

#include "models/json/json_records.hpp"

namespace quorvanel::models {

// --- read and written ----------------------------------------------------------------------------

struct ContingentTeamMembers {
    // The base record: its keys stand beside "members", not under a "team" key.
    ContingentTeam team;
    std::vector<AthleteTeam> members;
    bool operator==(const ContingentTeamMembers&) const = default;
};

// An empty `team` means that no team is held, which is different from a team whose `members` list
// is empty.
struct KataBracketScores {
    KataBracket bracket;
    std::vector<KataBracketScore> scores;
    std::optional<ContingentTeamMembers> team;
    bool operator==(const KataBracketScores&) const = default;
};

// One kata pool: the tournament's own keys, then "brackets", whose elements bring their scores and
// team with them.
struct KataData {
    KataTournament tournament;
    std::vector<KataBracketScores> brackets;
    bool operator==(const KataData&) const = default;
};

// Serves both as the bracket element of PartialKumiteData and as either side of
// KumiteBracketWithSides, so a key added here shows up in both.
struct KumiteBracketWithScores {
    KumiteBracket bracket;
    std::vector<KumiteScoreHistory> scores;
    bool operator==(const KumiteBracketWithScores&) const = default;
};

// The brackets are plain KumiteBracket records, so this form has no place for score history;
// PartialKumiteData is the one that carries it.
struct KumiteData {
    KumiteTournament tournament;
    std::vector<KumiteBracket> brackets;
    bool operator==(const KumiteData&) const = default;
};

// Has the same base and the same "brackets" key as KumiteData, but its elements also hold
// "scores". The two types are not interchangeable when read.
struct PartialKumiteData {
    KumiteTournament tournament;
    std::vector<KumiteBracketWithScores> brackets;
    bool operator==(const PartialKumiteData&) const = default;
};

// Two records meet here but only `side` is flattened. The athlete keeps a key of its own, so its
// keys cannot run into those of the side.
struct KumiteGroupSideData {
    KumiteGroupSide side;
    AthleteTeam athlete_team;
    std::vector<KumiteGroupScore> scores;
    bool operator==(const KumiteGroupSideData&) const = default;
};

// Both sides are held by value, so a match cannot be represented with one side absent; an optional
// would be needed for that.
struct KumiteGroupMatchData {
    KumiteGroupMatch match;
    KumiteGroupSideData lft_side;
    KumiteGroupSideData rgt_side;
    bool operator==(const KumiteGroupMatchData&) const = default;
};

// The deepest of the kumite records: bracket, then matches, then two sides per match, then the
// scores of each side.
struct KumiteGroupBracketData {
    KumiteGroupBracket bracket;
    std::optional<ContingentTeamMembers> team;
    std::vector<KumiteGroupMatchData> matches;
    bool operator==(const KumiteGroupBracketData&) const = default;
};

// Shares its KumiteTournament base with KumiteData; what tells the two apart is the bracket
// element, which here carries a team and matches.
struct KumiteGroupData {
    KumiteTournament tournament;
    std::vector<KumiteGroupBracketData> brackets;
    bool operator==(const KumiteGroupData&) const = default;
};

// --- written only --------------------------------------------------------------------------------

struct KataBracketWithTeam {
    // Flattened as in KataBracketScores; this record is that one without "scores".
    KataBracket bracket;
    std::optional<ContingentTeamMembers> team;
    bool operator==(const KataBracketWithTeam&) const = default;
};

// A match node with both sides; a record of this kind is only built with both sides present.
struct KataBracketWithSides {
    // The node itself. Its keys lie at the top level, while the two sides repeat the same bracket
    // keys inside "aka" and "ao".
    KataBracket bracket;
    KataBracketScores aka;
    KataBracketScores ao;
};

// The sides carry a team but no scores, unlike those of KataBracketWithSides.
struct KataUpcomingBracket {
    KataBracket bracket;
    KataBracketWithTeam aka;
    KataBracketWithTeam ao;
};

// The sides bring their score history; the node at the top level is a plain bracket and has none.
struct KumiteBracketWithSides {
    KumiteBracket bracket;
    KumiteBracketWithScores aka;
    KumiteBracketWithScores ao;
};

// All three members are the same type, so swapping them compiles without complaint; the field
// table's member pointers decide which one is flattened.
struct KumiteUpcomingBracket {
    KumiteBracket bracket;
    KumiteBracket aka;
    KumiteBracket ao;
};

// Like KataData in shape and keys, but its brackets have no "scores".
struct KataTournamentWithBrackets {
    KataTournament tournament;
    std::vector<KataBracketWithTeam> brackets;
};

// The brackets are bare records here, with neither "team" nor "matches"; KumiteGroupData is the
// fuller form.
struct KumiteGroupTournamentWithBrackets {
    KumiteTournament tournament;
    std::vector<KumiteGroupBracket> brackets;
};

// A group bracket and its team without the matches, for when KumiteGroupBracketData would hold
// more than is needed.
struct KumiteGroupBracketWithTeam {
    KumiteGroupBracket bracket;
    std::optional<ContingentTeamMembers> team;
};

// The base is itself a composite, so flattening happens twice: the keys of KumiteGroupBracket,
// then "team" and "matches", then "aka" and "ao", all in one object.
struct KumiteGroupBracketWithSides {
    KumiteGroupBracketData bracket;  // its node keys, "team" and "matches" come first
    KumiteGroupBracketData aka;
    KumiteGroupBracketData ao;
};

// The team is optional, so an awardee without one still forms a complete record.
struct MedalAwardeeWithTeam {
    MedalAwardee awardee;
    std::optional<ContingentTeamMembers> team;
};

// --- field tables --------------------------------------------------------------------------------

template <>
struct JsonFields<ContingentTeamMembers> {
    static constexpr std::string_view expected = "struct ContingentTeamMembers";
    // A pointer to member, not a value: the same table serves any instance. The struct has to be
    // complete at this point.
    static constexpr auto base = &ContingentTeamMembers::team;
    static constexpr auto fields = std::tuple{field("members", &ContingentTeamMembers::members)};
};

template <>
struct JsonFields<KataBracketScores> {
    static constexpr std::string_view expected = "struct KataBracketScores";
    static constexpr auto base = &KataBracketScores::bracket;
    // The order of this tuple is the order of the record's own keys, after those of the bracket. A
    // name here must not repeat a key of the base, because both land in one object.
    static constexpr auto fields =
        std::tuple{field("scores", &KataBracketScores::scores), field("team", &KataBracketScores::team)};
};

template <>
struct JsonFields<KataData> {
    static constexpr std::string_view expected = "struct KataData";
    static constexpr auto base = &KataData::tournament;
    static constexpr auto fields = std::tuple{field("brackets", &KataData::brackets)};
};

template <>
struct JsonFields<KumiteBracketWithScores> {
    static constexpr std::string_view expected = "struct KumiteBracketWithScores";
    // Gives the bracket's keys first, then "scores", wherever this record is nested.
    static constexpr auto base = &KumiteBracketWithScores::bracket;
    static constexpr auto fields = std::tuple{field("scores", &KumiteBracketWithScores::scores)};
};

template <>
struct JsonFields<KumiteData> {
    static constexpr std::string_view expected = "struct KumiteData";
    static constexpr auto base = &KumiteData::tournament;
    static constexpr auto fields = std::tuple{field("brackets", &KumiteData::brackets)};
};

template <>
struct JsonFields<PartialKumiteData> {
    // Names the partial type, so a refusal here can be told from one of KumiteData although the
    // keys agree.
    static constexpr std::string_view expected = "struct PartialKumiteData";
    static constexpr auto base = &PartialKumiteData::tournament;
    static constexpr auto fields = std::tuple{field("brackets", &PartialKumiteData::brackets)};
};

template <>
struct JsonFields<KumiteGroupSideData> {
    static constexpr std::string_view expected = "struct KumiteGroupSideData";
    static constexpr auto base = &KumiteGroupSideData::side;
    // "athlete_team" is an ordinary field with an object as its value; moving it to `base` would
    // change the JSON shape.
    static constexpr auto fields = std::tuple{field("athlete_team", &KumiteGroupSideData::athlete_team),
                                              field("scores", &KumiteGroupSideData::scores)};
};

template <>
struct JsonFields<KumiteGroupMatchData> {
    static constexpr std::string_view expected = "struct KumiteGroupMatchData";
    static constexpr auto base = &KumiteGroupMatchData::match;
    // The keys match the member names, "lft_side" and "rgt_side", not the "aka" and "ao" of the
    // bracket records.
    static constexpr auto fields = std::tuple{field("lft_side", &KumiteGroupMatchData::lft_side),
                                              field("rgt_side", &KumiteGroupMatchData::rgt_side)};
};

template <>
struct JsonFields<KumiteGroupBracketData> {
    static constexpr std::string_view expected = "struct KumiteGroupBracketData";
    static constexpr auto base = &KumiteGroupBracketData::bracket;
    // This table is also the base of KumiteGroupBracketWithSides, so a key added here appears
    // there at the top level and within both sides.
    static constexpr auto fields = std::tuple{field("team", &KumiteGroupBracketData::team),
                                              field("matches", &KumiteGroupBracketData::matches)};
};

template <>
struct JsonFields<KumiteGroupData> {
    static constexpr std::string_view expected = "struct KumiteGroupData";
    static constexpr auto base = &KumiteGroupData::tournament;
    static constexpr auto fields = std::tuple{field("brackets", &KumiteGroupData::brackets)};
};

template <>
struct JsonFields<KataBracketWithTeam> {
    static constexpr std::string_view expected = "struct KataBracketWithTeam";
    static constexpr auto base = &KataBracketWithTeam::bracket;
    static constexpr auto fields = std::tuple{field("team", &KataBracketWithTeam::team)};
};

template <>
struct JsonFields<KataBracketWithSides> {
    static constexpr std::string_view expected = "struct KataBracketWithSides";
    // Points to the node, not to a side; each side flattens its own bracket inside its own object.
    static constexpr auto base = &KataBracketWithSides::bracket;
    static constexpr auto fields =
        std::tuple{field("aka", &KataBracketWithSides::aka), field("ao", &KataBracketWithSides::ao)};
};

template <>
struct JsonFields<KataUpcomingBracket> {
    static constexpr std::string_view expected = "struct KataUpcomingBracket";
    static constexpr auto base = &KataUpcomingBracket::bracket;
    static constexpr auto fields =
        std::tuple{field("aka", &KataUpcomingBracket::aka), field("ao", &KataUpcomingBracket::ao)};
};

template <>
struct JsonFields<KumiteBracketWithSides> {
    static constexpr std::string_view expected = "struct KumiteBracketWithSides";
    static constexpr auto base = &KumiteBracketWithSides::bracket;
    static constexpr auto fields =
        std::tuple{field("aka", &KumiteBracketWithSides::aka), field("ao", &KumiteBracketWithSides::ao)};
};

template <>
struct JsonFields<KumiteUpcomingBracket> {
    static constexpr std::string_view expected = "struct KumiteUpcomingBracket";
    static constexpr auto base = &KumiteUpcomingBracket::bracket;
    static constexpr auto fields =
        std::tuple{field("aka", &KumiteUpcomingBracket::aka), field("ao", &KumiteUpcomingBracket::ao)};
};

template <>
struct JsonFields<KataTournamentWithBrackets> {
    static constexpr std::string_view expected = "struct KataTournamentWithBrackets";
    static constexpr auto base = &KataTournamentWithBrackets::tournament;
    static constexpr auto fields = std::tuple{field("brackets", &KataTournamentWithBrackets::brackets)};
};

template <>
struct JsonFields<KumiteGroupTournamentWithBrackets> {
    static constexpr std::string_view expected = "struct KumiteGroupTournamentWithBrackets";
    static constexpr auto base = &KumiteGroupTournamentWithBrackets::tournament;
    static constexpr auto fields =
        std::tuple{field("brackets", &KumiteGroupTournamentWithBrackets::brackets)};
};

template <>
struct JsonFields<KumiteGroupBracketWithTeam> {
    static constexpr std::string_view expected = "struct KumiteGroupBracketWithTeam";
    static constexpr auto base = &KumiteGroupBracketWithTeam::bracket;
    static constexpr auto fields = std::tuple{field("team", &KumiteGroupBracketWithTeam::team)};
};

template <>
struct JsonFields<KumiteGroupBracketWithSides> {
    static constexpr std::string_view expected = "struct KumiteGroupBracketWithSides";
    // Leads to the table of KumiteGroupBracketData, whose own base leads on to KumiteGroupBracket.
    // "aka" and "ao" must therefore differ from the keys of both.
    static constexpr auto base = &KumiteGroupBracketWithSides::bracket;
    static constexpr auto fields = std::tuple{field("aka", &KumiteGroupBracketWithSides::aka),
                                              field("ao", &KumiteGroupBracketWithSides::ao)};
};

template <>
struct JsonFields<MedalAwardeeWithTeam> {
    static constexpr std::string_view expected = "struct MedalAwardeeWithTeam";
    // The awardee's keys come first and "team" follows as a nested object with the team's keys and
    // "members".
    static constexpr auto base = &MedalAwardeeWithTeam::awardee;
    static constexpr auto fields = std::tuple{field("team", &MedalAwardeeWithTeam::team)};
};

}  // namespace quorvanel::models
