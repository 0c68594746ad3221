#pragma once
// Written-only answers and window-event payloads: the bracket-information results, the change
// notices the start window reloads from, the class result bodies and the event-class data of the
// local web server. Every one is written with write_json(record): compact text, keys in the order
// below, `null` for an absent value. Alternatives held in a std::variant are written untagged (the
// content alone) unless a writer here says otherwise.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "models/json/json_composites.hpp"

namespace quorvanel::models {

// The kind tests behind the result forms are exact: only a type_ of "kumite" is a kumite class,
// and only such a class with category "group" is team kumite.
[[nodiscard]] inline bool is_kumite_class(const EventClass& c) {
    return c.type_ == "kumite";
}
[[nodiscard]] inline bool is_kumite_group_class(const EventClass& c) {
    return is_kumite_class(c) && c.category == "group";
}

// The result of get_kata_bracket_information and get_kumite_bracket_information: a match node with
// its two sides, the next matches of its pool, and its class, pool and neighbours.
template <class WithSides, class Upcoming, class Pool>
struct BracketInformation {
    Event event;
    WithSides bracket;
    std::vector<Upcoming> upcomings;
    EventClass event_class;
    Pool tournament;
    std::optional<std::string> next_id;
    std::optional<std::string> prev_id;
    bool cancelable = false;
};
using KataBracketInformation = BracketInformation<KataBracketWithSides, KataUpcomingBracket, KataTournament>;
using KumiteBracketInformation =
    BracketInformation<KumiteBracketWithSides, KumiteUpcomingBracket, KumiteTournament>;

struct KumiteGroupBracketInformation {
    KumiteGroupBracketWithSides bracket;
    std::vector<KumiteGroupBracketWithSides> upcomings;
    EventClass event_class;
    KumiteTournament tournament;
    std::optional<std::string> next_id;
    std::optional<std::string> prev_id;
    bool cancelable = false;
};

// "change-medal-awardees"
struct MedalAwardeesChange {
    EventClass event_class;
    std::vector<MedalAwardeeWithTeam> medals;
};

// "change-tournament": the changed pool with its nodes, in the form of its kind.
struct TournamentChange {
    std::variant<KataTournamentWithBrackets, KumiteData, KumiteGroupTournamentWithBrackets> tournament;
    EventClass event_class;
};

// "delete-tournament": the removed pool alone; team-kumite pools are kumite pools.
struct TournamentDeletion {
    std::variant<KataTournament, KumiteTournament> tournament;
    EventClass event_class;
};

// The alternatives of the class data for the upload, by kind of class.
struct KumiteFullData {
    std::vector<KumiteTournament> tournaments;
    std::vector<KumiteBracket> brackets;
    std::vector<MedalAwardee> medals;
};
struct KumiteGroupFullData {
    std::vector<KumiteTournament> tournaments;
    std::vector<KumiteGroupBracketData> brackets;
    std::vector<MedalAwardee> medals;
};
struct KataFullData {
    std::vector<KataTournament> tournaments;
    std::vector<KataBracket> brackets;
    std::vector<KataBracketScore> scores;
    std::vector<MedalAwardee> medals;
};

// Everything the database holds about one class; written internally tagged by "type" ("Kumite",
// "KumiteGroup" or "Kata").
struct EventClassFullData {
    std::variant<KumiteFullData, KumiteGroupFullData, KataFullData> data;
};

// A class with its pools: the class's keys, then "tournaments" (kumite pools of a kumite class,
// kata pools otherwise; nothing names which).
struct EventClassWithTournaments {
    EventClass event_class;
    std::variant<std::vector<KumiteTournament>, std::vector<KataTournament>> tournaments;
};

// One pool of the web server's event-class answer.
struct KataStreamTournament {
    KataTournament tournament;
    std::vector<KataBracketScores> brackets;  // built without teams
};
struct KumiteStreamTournament {
    KumiteTournament tournament;
    std::vector<KumiteBracketWithScores> brackets;
};
using StreamTournament = std::variant<KataStreamTournament, KumiteStreamTournament>;

// The answer of GET /event-classes/{event_class_id}: the class's keys, "tournaments", "medals".
struct EventClassStreamData {
    EventClass event_class;
    std::vector<StreamTournament> tournaments;
    std::vector<MedalAwardeeWithTeam> medals;
};

template <>
struct JsonWriter<EventClassFullData> {
    static void write(std::string& out, const EventClassFullData& value);
};

// --- field tables --------------------------------------------------------------------------------

// The members after "bracket" shared by the three bracket-information results.
template <class Information>
inline constexpr auto information_tail_fields = std::tuple{
    field("upcomings", &Information::upcomings),   field("event_class", &Information::event_class),
    field("tournament", &Information::tournament), field("next_id", &Information::next_id),
    field("prev_id", &Information::prev_id),       field("cancelable", &Information::cancelable),
};

template <class WithSides, class Upcoming, class Pool>
struct JsonFields<BracketInformation<WithSides, Upcoming, Pool>> {
    using Information = BracketInformation<WithSides, Upcoming, Pool>;
    static constexpr std::string_view expected = "struct BracketInformation";
    static constexpr auto fields = std::tuple_cat(
        std::tuple{field("event", &Information::event), field("bracket", &Information::bracket)},
        information_tail_fields<Information>);
};

template <>
struct JsonFields<KumiteGroupBracketInformation> {
    static constexpr std::string_view expected = "struct KumiteGroupBracketInformation";
    static constexpr auto fields =
        std::tuple_cat(std::tuple{field("bracket", &KumiteGroupBracketInformation::bracket)},
                       information_tail_fields<KumiteGroupBracketInformation>);
};

template <>
struct JsonFields<MedalAwardeesChange> {
    static constexpr std::string_view expected = "struct MedalAwardeesChange";
    static constexpr auto fields = std::tuple{field("event_class", &MedalAwardeesChange::event_class),
                                              field("medals", &MedalAwardeesChange::medals)};
};

template <>
struct JsonFields<TournamentChange> {
    static constexpr std::string_view expected = "struct TournamentChange";
    static constexpr auto fields = std::tuple{field("tournament", &TournamentChange::tournament),
                                              field("event_class", &TournamentChange::event_class)};
};

template <>
struct JsonFields<TournamentDeletion> {
    static constexpr std::string_view expected = "struct TournamentDeletion";
    static constexpr auto fields = std::tuple{field("tournament", &TournamentDeletion::tournament),
                                              field("event_class", &TournamentDeletion::event_class)};
};

template <>
struct JsonFields<KumiteFullData> {
    static constexpr std::string_view expected = "struct KumiteFullData";
    static constexpr auto fields =
        std::tuple{field("tournaments", &KumiteFullData::tournaments),
                   field("brackets", &KumiteFullData::brackets), field("medals", &KumiteFullData::medals)};
};

template <>
struct JsonFields<KumiteGroupFullData> {
    static constexpr std::string_view expected = "struct KumiteGroupFullData";
    static constexpr auto fields = std::tuple{field("tournaments", &KumiteGroupFullData::tournaments),
                                              field("brackets", &KumiteGroupFullData::brackets),
                                              field("medals", &KumiteGroupFullData::medals)};
};

template <>
struct JsonFields<KataFullData> {
    static constexpr std::string_view expected = "struct KataFullData";
    static constexpr auto fields = std::tuple{
        field("tournaments", &KataFullData::tournaments), field("brackets", &KataFullData::brackets),
        field("scores", &KataFullData::scores), field("medals", &KataFullData::medals)};
};

template <>
struct JsonFields<EventClassWithTournaments> {
    static constexpr std::string_view expected = "struct EventClassWithTournaments";
    static constexpr auto base = &EventClassWithTournaments::event_class;
    static constexpr auto fields = std::tuple{field("tournaments", &EventClassWithTournaments::tournaments)};
};

template <>
struct JsonFields<KataStreamTournament> {
    static constexpr std::string_view expected = "struct KataStreamTournament";
    static constexpr auto fields = std::tuple{field("tournament", &KataStreamTournament::tournament),
                                              field("brackets", &KataStreamTournament::brackets)};
};

template <>
struct JsonFields<KumiteStreamTournament> {
    static constexpr std::string_view expected = "struct KumiteStreamTournament";
    static constexpr auto fields = std::tuple{field("tournament", &KumiteStreamTournament::tournament),
                                              field("brackets", &KumiteStreamTournament::brackets)};
};

template <>
struct JsonFields<EventClassStreamData> {
    static constexpr std::string_view expected = "struct EventClassStreamData";
    static constexpr auto base = &EventClassStreamData::event_class;
    static constexpr auto fields = std::tuple{field("tournaments", &EventClassStreamData::tournaments),
                                              field("medals", &EventClassStreamData::medals)};
};

}  // namespace quorvanel::models
