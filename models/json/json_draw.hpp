#pragma once
// Command inputs: a class's downloaded draw (`SaveEventClassBrackets`, the argument "data" of
// save_event_class_brackets), a part of one (`PartialSaveEventClassBrackets`, of
// partial_save_event_class_brackets) and what one jury device shows (`InitJuryPanel`, of
// init_jury_panel), with the enumerations inside them. Read with read_json<T> or, from a call's
// argument object, read_argument<T>(args, command, "data").
//
// The enumerations are read by hand, since each has its own tagging:
// - `EventClassData`: adjacently tagged, {"type": "Kata", "data": [...]} or ["Kata", [...]]. In a
//   parsed object "data" sorts before "type", so the content is held until the tag is known and
//   everything below it is read as held content.
// - `PartialEventClassData`: externally tagged, {"Kata": [...]}.
// - `Participant`: internally tagged by "type", {"type": "SingleParticipant", "name": ...}, or an
//   array of the tag and the body's members in order. Written the same way.

#include <string>
#include <variant>
#include <vector>

#include "models/json/json_composites.hpp"

namespace quorvanel::models {

// The whole draw of a class: one list of pools, by kind of class.
struct EventClassData {
    std::variant<std::vector<KumiteData>, std::vector<KumiteGroupData>, std::vector<KataData>> pools;
    bool operator==(const EventClassData&) const = default;
};

// Pools to merge into a stored draw; there is no team-kumite form.
struct PartialEventClassData {
    std::variant<std::vector<PartialKumiteData>, std::vector<KataData>> pools;
    bool operator==(const PartialEventClassData&) const = default;
};

struct SaveEventClassBrackets {
    EventClass event_class;
    EventClassData data;
    std::optional<std::vector<ContingentTeamMembers>> teams;  // null or missing: no teams
    std::vector<MedalAwardee> medals;
    bool operator==(const SaveEventClassBrackets&) const = default;
};

struct PartialSaveEventClassBrackets {
    EventClass event_class;
    PartialEventClassData data;
    bool operator==(const PartialSaveEventClassBrackets&) const = default;
};

struct SingleParticipant {
    std::string name;
    std::string school;
    std::string contingent;
    bool operator==(const SingleParticipant&) const = default;
};

struct TeamParticipant {
    std::string name;
    std::vector<std::string> members;  // the athletes' names
    bool operator==(const TeamParticipant&) const = default;
};

// The performer shown on a jury device.
struct Participant {
    std::variant<SingleParticipant, TeamParticipant> value;
    bool operator==(const Participant&) const = default;
};

struct InitJuryPanel {
    std::int32_t score = 0;
    std::int32_t jury = 0;
    std::string color;
    Participant participant;
    bool locked = false;
    std::optional<std::string> kata;
    bool operator==(const InitJuryPanel&) const = default;
};

// The jury feed's message for a panel: one object, "type" with "InitJuryPanel", then the panel's
// members.
[[nodiscard]] std::string write_init_jury_panel_message(const InitJuryPanel& panel);

template <>
struct JsonReader<EventClassData> {
    static JsonResult<EventClassData> read(const Json& value, Source source);
};
template <>
struct JsonReader<PartialEventClassData> {
    static JsonResult<PartialEventClassData> read(const Json& value, Source source);
};
template <>
struct JsonReader<Participant> {
    static JsonResult<Participant> read(const Json& value, Source source);
};
template <>
struct JsonWriter<Participant> {
    static void write(std::string& out, const Participant& value);
};

template <>
struct JsonFields<SaveEventClassBrackets> {
    static constexpr std::string_view expected = "struct SaveEventClassBrackets";
    static constexpr auto fields = std::tuple{
        field("event_class", &SaveEventClassBrackets::event_class),
        field("data", &SaveEventClassBrackets::data),
        field("teams", &SaveEventClassBrackets::teams),
        field("medals", &SaveEventClassBrackets::medals),
    };
};

template <>
struct JsonFields<PartialSaveEventClassBrackets> {
    static constexpr std::string_view expected = "struct PartialSaveEventClassBrackets";
    static constexpr auto fields = std::tuple{
        field("event_class", &PartialSaveEventClassBrackets::event_class),
        field("data", &PartialSaveEventClassBrackets::data),
    };
};

template <>
struct JsonFields<SingleParticipant> {
    static constexpr std::string_view expected = "struct variant Participant::SingleParticipant";
    static constexpr auto fields = std::tuple{
        field("name", &SingleParticipant::name),
        field("school", &SingleParticipant::school),
        field("contingent", &SingleParticipant::contingent),
    };
};

template <>
struct JsonFields<TeamParticipant> {
    static constexpr std::string_view expected = "struct variant Participant::TeamParticipant";
    static constexpr auto fields = std::tuple{
        field("name", &TeamParticipant::name),
        field("members", &TeamParticipant::members),
    };
};

template <>
struct JsonFields<InitJuryPanel> {
    static constexpr std::string_view expected = "struct InitJuryPanel";
    static constexpr auto fields = std::tuple{
        field("score", &InitJuryPanel::score),   field("jury", &InitJuryPanel::jury),
        field("color", &InitJuryPanel::color),   field("participant", &InitJuryPanel::participant),
        field("locked", &InitJuryPanel::locked), field("kata", &InitJuryPanel::kata),
    };
};

}  // namespace quorvanel::models
