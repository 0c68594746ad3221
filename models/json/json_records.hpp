/*
 * Pairs each JSON key with a pointer to the struct member it stands for, so one table serves both
 * directions: `read_json<T>` and `write_json` find the entries through `JsonFields<T>`, and each
 * member is then handled by its own type. Adding, renaming or moving an entry therefore changes
 * what is accepted and what is sent at the same time. The tables are compile-time constants and
 * share no mutable state. The function at the end stands apart from them: it guards the narrowing
 * of an athlete id to the 32-bit id a medal holds.
 */
#pragma once
// The JSON forms of the table records: one field table per record, keys in declaration order (the
// order of the array form and of writing). Keys are the field names, `type_` with its underscore.
// Reading and writing are the generic ones of models/json/json_fields.hpp:
//   read_json<EventClass>(value), write_json(event_class)
//
// The tournament, node, bout and side records other than `KumiteBracket` travel only as the
// flattened base of a composite record (models/json/json_composites.hpp), but each has its table here.

#include <cstdint>
#include <expected>
#include <string>

#include "models/json/json_fields.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// In the array form an entry's place is its meaning: element 0 is `id`, element 1 `name`, element
// 2 `tournament_system`. An entry inserted in the middle shifts the ones after it, and arrays made
// for the earlier order no longer line up.
template <>
struct JsonFields<Event> {
    // Worded to stand after "expected " in an error text, as in "invalid type: null, expected
    // struct Event". Changing it changes a message the interface shows.
    static constexpr std::string_view expected = "struct Event";
    // This order does not decide which error an object gives. Its members arrive in ascending byte
    // order, so when both `name` and `created_at` are faulty, `created_at` is reported.
    static constexpr auto fields = std::tuple{
        field("id", &Event::id),
        field("name", &Event::name),
        field("tournament_system", &Event::tournament_system),
        field("game_rule", &Event::game_rule),
        field("created_at", &Event::created_at),
        field("updated_at", &Event::updated_at),
    };
};

template <>
struct JsonFields<EventClass> {
    static constexpr std::string_view expected = "struct EventClass";
    // `tournament_system` is the last entry here, element 11, while `Event` has it as element 2.
    // The same key name does not mean the same place in the array form.
    static constexpr auto fields = std::tuple{
        field("id", &EventClass::id),
        field("event_id", &EventClass::event_id),
        field("name", &EventClass::name),
        field("type_", &EventClass::type_),
        field("category", &EventClass::category),
        field("sub_category", &EventClass::sub_category),
        field("botb", &EventClass::botb),
        field("checksum", &EventClass::checksum),
        field("drawn_at", &EventClass::drawn_at),
        field("referchange_mode", &EventClass::referchange_mode),
        field("downloaded_at", &EventClass::downloaded_at),
        field("tournament_system", &EventClass::tournament_system),
    };
};

// Kata and kumite pools share their five keys.
inline constexpr auto tournament_fields = std::tuple{
    field("id", &Tournament::id),
    field("event_class_id", &Tournament::event_class_id),
    field("pool", &Tournament::pool),
    field("finalized", &Tournament::finalized),
    field("checksum", &Tournament::checksum),
};

// The shared table holds pointers to members of `Tournament`, which can be applied to this record
// because it inherits them. A key meant for one kind of pool alone needs a separate table, since
// an entry added to the shared one reaches both kinds.
template <>
struct JsonFields<KataTournament> {
    static constexpr std::string_view expected = "struct KataTournament";
    static constexpr auto fields = tournament_fields;
};

template <>
struct JsonFields<KumiteTournament> {
    // With the keys shared, this text is what tells the two pool records apart in an error.
    static constexpr std::string_view expected = "struct KumiteTournament";
    static constexpr auto fields = tournament_fields;
};

template <>
struct JsonFields<KataBracket> {
    static constexpr std::string_view expected = "struct KataBracket";
    // `kata` stands before `match_num`, which puts `match_num` at element 3 and `status` at
    // element 4. `KumiteBracket` has them at 2 and 3, so an array made for one kind of node does
    // not fit the other from element 2 on.
    static constexpr auto fields = std::tuple{
        field("id", &KataBracket::id),
        field("kata_tournament_id", &KataBracket::kata_tournament_id),
        field("kata", &KataBracket::kata),
        field("match_num", &KataBracket::match_num),
        field("status", &KataBracket::status),
        field("total_score", &KataBracket::total_score),
        field("parent_id", &KataBracket::parent_id),
        field("lft_uuid", &KataBracket::lft_uuid),
        field("rgt_uuid", &KataBracket::rgt_uuid),
        field("type_", &KataBracket::type_),
        field("athlete_id", &KataBracket::athlete_id),
        field("athlete_name", &KataBracket::athlete_name),
        field("athlete_nickname", &KataBracket::athlete_nickname),
        field("athlete_school", &KataBracket::athlete_school),
        field("athlete_contingent", &KataBracket::athlete_contingent),
        field("contingent_team_id", &KataBracket::contingent_team_id),
        field("scoring_mode", &KataBracket::scoring_mode),
    };
};

template <>
struct JsonFields<KataBracketScore> {
    static constexpr std::string_view expected = "struct KataBracketScore";
    // The key is plain text beside the member pointer, and the compiler does not compare the two.
    // `atlh` has to stay spelled as the other side of the exchange spells it, even if the member
    // is renamed. The bracket reference is element 2 here because `jury` comes before it.
    static constexpr auto fields = std::tuple{
        field("id", &KataBracketScore::id),
        field("jury", &KataBracketScore::jury),
        field("kata_bracket_id", &KataBracketScore::kata_bracket_id),
        field("tech", &KataBracketScore::tech),
        field("atlh", &KataBracketScore::atlh),
        field("locked", &KataBracketScore::locked),
    };
};

template <>
struct JsonFields<KumiteBracket> {
    static constexpr std::string_view expected = "struct KumiteBracket";
    // `parent_id`, `lft_uuid` and `rgt_uuid` keep the same relative order as in the other two
    // bracket tables, but their positions differ from table to table, so code that builds the
    // array form has to count for each record.
    static constexpr auto fields = std::tuple{
        field("id", &KumiteBracket::id),
        field("kumite_tournament_id", &KumiteBracket::kumite_tournament_id),
        field("match_num", &KumiteBracket::match_num),
        field("status", &KumiteBracket::status),
        field("c1", &KumiteBracket::c1),
        field("c2", &KumiteBracket::c2),
        field("score", &KumiteBracket::score),
        field("parent_id", &KumiteBracket::parent_id),
        field("lft_uuid", &KumiteBracket::lft_uuid),
        field("rgt_uuid", &KumiteBracket::rgt_uuid),
        field("athlete_id", &KumiteBracket::athlete_id),
        field("athlete_name", &KumiteBracket::athlete_name),
        field("athlete_nickname", &KumiteBracket::athlete_nickname),
        field("athlete_school", &KumiteBracket::athlete_school),
        field("athlete_contingent", &KumiteBracket::athlete_contingent),
        field("vr_status", &KumiteBracket::vr_status),
    };
};

template <>
struct JsonFields<KumiteScoreHistory> {
    static constexpr std::string_view expected = "struct KumiteScoreHistory";
    // `score` comes before `time` here, and `KumiteGroupScore` has them the other way round. In
    // the object form that makes no difference; in the array form elements 2 and 3 trade meaning
    // between the two records.
    static constexpr auto fields = std::tuple{
        field("id", &KumiteScoreHistory::id),
        field("kumite_bracket_id", &KumiteScoreHistory::kumite_bracket_id),
        field("score", &KumiteScoreHistory::score),
        field("time", &KumiteScoreHistory::time),
        field("created_at", &KumiteScoreHistory::created_at),
    };
};

template <>
struct JsonFields<KumiteGroupBracket> {
    static constexpr std::string_view expected = "struct KumiteGroupBracket";
    // The replacement of null applies to `created_at` alone. `updated_at` is a plain `field`, so a
    // null there is left to the reader of the member's own type.
    static constexpr auto fields = std::tuple{
        field("id", &KumiteGroupBracket::id),
        field("team_id", &KumiteGroupBracket::team_id),
        field("kumite_tournament_id", &KumiteGroupBracket::kumite_tournament_id),
        field("match_num", &KumiteGroupBracket::match_num),
        field("status", &KumiteGroupBracket::status),
        field("score", &KumiteGroupBracket::score),
        field("parent_id", &KumiteGroupBracket::parent_id),
        field("lft_uuid", &KumiteGroupBracket::lft_uuid),
        field("rgt_uuid", &KumiteGroupBracket::rgt_uuid),
        // A downloaded team node the service has no date for comes with null; it is stored with the
        // zero date-time, as the team nodes this program draws itself.
        field_null_as_default("created_at", &KumiteGroupBracket::created_at),
        field("updated_at", &KumiteGroupBracket::updated_at),
        field("vr_status", &KumiteGroupBracket::vr_status),
    };
};

template <>
struct JsonFields<KumiteGroupMatch> {
    static constexpr std::string_view expected = "struct KumiteGroupMatch";
    // `created_at` is a plain `field` here, unlike in `KumiteGroupBracket`, so a null gets no
    // default date-time from this table.
    static constexpr auto fields = std::tuple{
        field("id", &KumiteGroupMatch::id),
        field("kumite_group_bracket_id", &KumiteGroupMatch::kumite_group_bracket_id),
        field("match_num", &KumiteGroupMatch::match_num),
        field("lft_side_id", &KumiteGroupMatch::lft_side_id),
        field("rgt_side_id", &KumiteGroupMatch::rgt_side_id),
        field("created_at", &KumiteGroupMatch::created_at),
        field("updated_at", &KumiteGroupMatch::updated_at),
    };
};

template <>
struct JsonFields<KumiteGroupSide> {
    static constexpr std::string_view expected = "struct KumiteGroupSide";
    // Digits sort before letters, so an object's members are met as `athlete_team_id`, `c1`, `c2`,
    // `created_at`, `id` and so on. A faulty `c2` is therefore reported ahead of a faulty
    // `created_at` or `id`.
    static constexpr auto fields = std::tuple{
        field("id", &KumiteGroupSide::id),
        field("athlete_team_id", &KumiteGroupSide::athlete_team_id),
        field("status", &KumiteGroupSide::status),
        field("c1", &KumiteGroupSide::c1),
        field("c2", &KumiteGroupSide::c2),
        field("score", &KumiteGroupSide::score),
        field("created_at", &KumiteGroupSide::created_at),
        field("updated_at", &KumiteGroupSide::updated_at),
    };
};

template <>
struct JsonFields<KumiteGroupScore> {
    static constexpr std::string_view expected = "struct KumiteGroupScore";
    // Element 2 is `time` and element 3 is `score`. Copying the order of `KumiteScoreHistory`
    // would change the array form and the order in which the keys are written.
    static constexpr auto fields = std::tuple{
        field("id", &KumiteGroupScore::id),
        field("kumite_group_side_id", &KumiteGroupScore::kumite_group_side_id),
        field("time", &KumiteGroupScore::time),
        field("score", &KumiteGroupScore::score),
        field("created_at", &KumiteGroupScore::created_at),
    };
};

template <>
struct JsonFields<ContingentTeam> {
    static constexpr std::string_view expected = "struct ContingentTeam";
    // `name` and `contingent_name` are separate keys with the contingent id and name split around
    // the record's own name. Check the member pointer as well as the key when editing, because the
    // pointer decides where the value lands.
    static constexpr auto fields = std::tuple{
        field("id", &ContingentTeam::id),
        field("contingent_id", &ContingentTeam::contingent_id),
        field("name", &ContingentTeam::name),
        field("contingent_name", &ContingentTeam::contingent_name),
        field("event_class_id", &ContingentTeam::event_class_id),
    };
};

template <>
struct JsonFields<AthleteTeam> {
    static constexpr std::string_view expected = "struct AthleteTeam";
    // A struct member without an entry in its table is neither filled on reading nor present in
    // the written text, so a new member of the record needs an entry here as well.
    static constexpr auto fields = std::tuple{
        field("id", &AthleteTeam::id),
        field("athlete_id", &AthleteTeam::athlete_id),
        field("athlete_name", &AthleteTeam::athlete_name),
        field("athlete_nickname", &AthleteTeam::athlete_nickname),
        field("athlete_school", &AthleteTeam::athlete_school),
        field("performs", &AthleteTeam::performs),
        field("team_id", &AthleteTeam::team_id),
    };
};

template <>
struct JsonFields<MedalAwardee> {
    static constexpr std::string_view expected = "struct MedalAwardee";
    // `category` is element 3 and `type_` element 4, the reverse of `EventClass`, where `type_` is
    // 3 and `category` 4.
    static constexpr auto fields = std::tuple{
        field("id", &MedalAwardee::id),
        field("awardee_id", &MedalAwardee::awardee_id),
        field("event_class_id", &MedalAwardee::event_class_id),
        field("category", &MedalAwardee::category),
        field("type_", &MedalAwardee::type_),
        field("athlete_name", &MedalAwardee::athlete_name),
        field("athlete_nickname", &MedalAwardee::athlete_nickname),
        field("athlete_school", &MedalAwardee::athlete_school),
        field("athlete_contingent", &MedalAwardee::athlete_contingent),
    };
};

// A medal's `awardee_id` is 32-bit while athlete ids are 64-bit. An id that does not fit must fail
// loudly instead of storing someone else's id; the medal engines convert through here.
[[nodiscard]] inline std::expected<std::int32_t, std::string> awardee_id_from_athlete_id(
    std::int64_t athlete_id) {
    // The test runs on the 64-bit value, before any narrowing. 2147483647 passes and 2147483648 is
    // refused; the lower limit, -2147483648, still passes.
    if (athlete_id < INT32_MIN || athlete_id > INT32_MAX) {
        // The refused id is put in the text in full, so the message shows which athlete could not
        // be stored. The failure is returned as a value, and the caller has to check it before
        // using the result.
        return std::unexpected("athlete id " + std::to_string(athlete_id) +
                               " does not fit the 32-bit awardee id of a medal");
    }
    // Both bounds hold here, so the cast keeps the value. Without the test, 4294967297 would wrap
    // to 1, which looks like a valid id.
    return static_cast<std::int32_t>(athlete_id);
}

}  // namespace quorvanel::models
