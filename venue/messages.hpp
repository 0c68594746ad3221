#pragma once
// The messages of the live feeds: jury messages between the jury devices, the kata commands and the
// jury relay, panel messages between the stream pages, the interface's stores and the panel relay.
// Inside the process they are plain values; they become compact JSON only when an event stream
// hands one to a device, so only writers exist for them. The two request bodies that devices post
// (`ScoreUpdate`, `PanelStateReq`) are read with models::read_json.
//
// The JSON is a wire format for the pages served from disk, so every variant stays, also those that
// nothing in this program builds. Each message is one object: the tag ("type" for jury messages,
// "message_type" for panel messages) and the variant name first, then the variant's fields in
// order, every field always present (null when absent). A `data` member is written as held with
// the keys of every object sorted by bytes, at every depth.
//
// Use:
//   std::string text = to_json(JuryMessage{jury::SetKata{.jury = 1, .kata = std::nullopt}});
//   to_json(out, PanelMessage{panel::SetTimerData{.data = state}});   // appends

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "models/json/json_draw.hpp"
#include "models/json/json_fields.hpp"

namespace quorvanel::venue {

using models::InitJuryPanel;
using models::Json;
using models::Participant;

// --- jury messages -------------------------------------------------------------------------------

namespace jury {

struct UpdateScore {
    std::int32_t score = 0;  // tenths of a point
    std::int32_t jury = 0;
    bool locked = false;
    bool operator==(const UpdateScore&) const = default;
};

struct ReqJuryPanel {
    std::int32_t jury = 0;
    bool operator==(const ReqJuryPanel&) const = default;
};

struct SetJuryLocked {
    std::int32_t jury = 0;
    bool locked = false;
    bool operator==(const SetJuryLocked&) const = default;
};

struct SetKata {
    std::int32_t jury = 0;
    std::optional<std::string> kata;
    bool operator==(const SetKata&) const = default;
};

// Inside the process only, from the venue server to the jury relay: a device's score the desk has
// stored, as the payload of the scoring window's event (the side, its node, the jury, the score and
// every row written), which the window totals and pushes online. Never sent to a device.
struct ScoreStored {
    std::int32_t jury = 0;
    std::string payload;
    bool operator==(const ScoreStored&) const = default;
};

}  // namespace jury

// "InitJuryPanel" carries the record whole, its six fields right after the tag.
//
// `panel` names the panel a device is shown, or the one a device's score answers (0 for none).
// An "InitJuryPanel" writes it as its last key, "panel"; the device sends it back with its score,
// so that a score that comes late is refused rather than recorded for whoever performs by then.
// Inside the process an "UpdateScore" from a device carries the number it was checked against.
struct JuryMessage {
    using Variant = std::variant<jury::UpdateScore, InitJuryPanel, jury::ReqJuryPanel, jury::SetJuryLocked,
                                 jury::SetKata, jury::ScoreStored>;
    static constexpr std::array<std::string_view, std::variant_size_v<Variant>> names = {
        "UpdateScore", "InitJuryPanel", "ReqJuryPanel", "SetJuryLocked", "SetKata", "ScoreStored"};
    Variant value;
    std::uint64_t panel = 0;
    bool operator==(const JuryMessage&) const = default;
};

// The jury a message is for or from: every jury message names one.
[[nodiscard]] inline std::int32_t jury_of(const JuryMessage& message) {
    return std::visit([](const auto& value) { return value.jury; }, message.value);
}

// --- panel messages ------------------------------------------------------------------------------

namespace panel {

struct ReqData {
    bool operator==(const ReqData&) const = default;
};

struct InitData {
    std::string type_;
    Json timer;
    Json data;
    bool operator==(const InitData&) const = default;
};

struct SetTatamiName {
    std::string name;
    bool operator==(const SetTatamiName&) const = default;
};

// The five store messages carry a store's whole state.
struct SetPanelMeta {
    Json data;
    bool operator==(const SetPanelMeta&) const = default;
};

// The match timer's store, and the desk's clock as the message left for the device (milliseconds
// since the epoch; null until the venue server hands it out, see `to_json_as_sent`). A page on
// another machine counts the time left as `end` minus `now` from the moment it hears it, on a clock
// of its own that never steps: its own wall clock may be minutes off the desk's.
struct SetTimerData {
    Json data;
    std::optional<std::int64_t> now = std::nullopt;
    bool operator==(const SetTimerData&) const = default;
};

struct SetTimer {
    std::optional<std::int64_t> end;
    bool operator==(const SetTimer&) const = default;
};

struct SetStartTime {
    std::int64_t value = 0;
    bool operator==(const SetStartTime&) const = default;
};

struct SetTimeValue {
    std::int64_t value = 0;
    bool operator==(const SetTimeValue&) const = default;
};

struct SetTimerVisibility {
    bool visible = false;
    bool operator==(const SetTimerVisibility&) const = default;
};

struct SetKumiteData {
    Json data;
    bool operator==(const SetKumiteData&) const = default;
};

struct SetKumiteSensu {
    std::string side;
    bool value = false;
    bool operator==(const SetKumiteSensu&) const = default;
};

struct SetVr {
    std::string side;
    bool value = false;
    bool operator==(const SetVr&) const = default;
};

struct SetKumitePenalty {
    std::string side;
    std::optional<std::string> value;
    bool operator==(const SetKumitePenalty&) const = default;
};

struct SetKumiteScore {
    std::string side;
    std::optional<std::int32_t> value;
    bool operator==(const SetKumiteScore&) const = default;
};

struct SetStatus {
    std::string side;
    std::optional<std::string> value;
    bool operator==(const SetStatus&) const = default;
};

struct SetKataData {
    Json data;
    bool operator==(const SetKataData&) const = default;
};

// The team kumite match's store: the teams, every bout and which bout is on the mat, from which a
// stream page draws the active bout as a kumite match, or the team match's heading alone.
struct SetKumiteGroupData {
    Json data;
    bool operator==(const SetKumiteGroupData&) const = default;
};

}  // namespace panel

struct PanelMessage {
    using Variant =
        std::variant<panel::ReqData, panel::InitData, panel::SetTatamiName, panel::SetPanelMeta,
                     panel::SetTimerData, panel::SetTimer, panel::SetStartTime, panel::SetTimeValue,
                     panel::SetTimerVisibility, panel::SetKumiteData, panel::SetKumiteSensu, panel::SetVr,
                     panel::SetKumitePenalty, panel::SetKumiteScore, panel::SetStatus, panel::SetKataData,
                     panel::SetKumiteGroupData>;
    static constexpr std::array<std::string_view, std::variant_size_v<Variant>> names = {
        "ReqData",          "InitData",          "SetTatamiName",
        "SetPanelMeta",     "SetTimerData",      "SetTimer",
        "SetStartTime",     "SetTimeValue",      "SetTimerVisibility",
        "SetKumiteData",    "SetKumiteSensu",    "SetVr",
        "SetKumitePenalty", "SetKumiteScore",    "SetStatus",
        "SetKataData",      "SetKumiteGroupData"};
    Variant value;
    bool operator==(const PanelMessage&) const = default;
};

// Appends the message's JSON to `out`; cannot fail.
void to_json(std::string& out, const JuryMessage& message);
void to_json(std::string& out, const PanelMessage& message);
// The same, as it leaves for a device at `desk_now_ms` (the desk's wall clock): a timer message
// without a `now` of its own carries that one. Stamped as it leaves rather than as it was made, so a
// message that waited behind a slow connection does not put the page's count behind the hall.
void to_json_as_sent(std::string& out, const PanelMessage& message, std::int64_t desk_now_ms);
[[nodiscard]] std::string to_json(const JuryMessage& message);
[[nodiscard]] std::string to_json(const PanelMessage& message);

// --- request bodies ------------------------------------------------------------------------------

// The juries of a panel (a device's number, and its seat in a side's score table) and the range
// of a jury's score, in tenths of a point.
inline constexpr std::int32_t FIRST_JURY = 1;
inline constexpr std::int32_t LAST_JURY = 7;
inline constexpr std::int32_t LOWEST_SCORE = 0;     // 0.0 points
inline constexpr std::int32_t HIGHEST_SCORE = 100;  // 10.0 points

// PUT "/jury": a device's score, in tenths of a point, the panel it was given for, and the
// device's own order of its posts. `panel` ("panel", a whole number from 1), `device` ("device",
// 1 to 64 letters, digits, '-' or '_', the page's random id) and `seq` ("seq", a whole number,
// larger for each later post of that device) are read beside the record's fields; a page that sends
// no panel scores what its jury is shown, and one that sends no order is not ordered.
struct ScoreUpdate {
    std::int32_t score = 0;
    std::int32_t jury = 0;
    std::optional<std::uint64_t> panel = std::nullopt;
    std::string device = {};
    std::optional<std::uint64_t> seq = std::nullopt;
    bool operator==(const ScoreUpdate&) const = default;
};

// PUT "/jury-panel": a device asks for its panel.
struct PanelStateReq {
    std::int32_t jury = 0;
    bool operator==(const PanelStateReq&) const = default;
};

// The messages the two requests become: "UpdateScore" always locked, "ReqJuryPanel".
[[nodiscard]] JuryMessage update_score_message(const ScoreUpdate& body);
[[nodiscard]] JuryMessage req_jury_panel_message(const PanelStateReq& body);

}  // namespace quorvanel::venue

// The field tables, one per variant body; they are the single statement of each variant's keys.
// Their `expected` texts ("struct variant JuryMessage::UpdateScore") are those a device's refusal
// quotes, which the pages' developers and pinned tests read: they keep that form.
namespace quorvanel::models {

namespace ws = quorvanel::venue;

template <>
struct JsonFields<ws::jury::UpdateScore> {
    static constexpr std::string_view expected = "struct variant JuryMessage::UpdateScore";
    static constexpr auto fields =
        std::tuple{field("score", &ws::jury::UpdateScore::score), field("jury", &ws::jury::UpdateScore::jury),
                   field("locked", &ws::jury::UpdateScore::locked)};
};
template <>
struct JsonFields<ws::jury::ReqJuryPanel> {
    static constexpr std::string_view expected = "struct variant JuryMessage::ReqJuryPanel";
    static constexpr auto fields = std::tuple{field("jury", &ws::jury::ReqJuryPanel::jury)};
};
template <>
struct JsonFields<ws::jury::SetJuryLocked> {
    static constexpr std::string_view expected = "struct variant JuryMessage::SetJuryLocked";
    static constexpr auto fields = std::tuple{field("jury", &ws::jury::SetJuryLocked::jury),
                                              field("locked", &ws::jury::SetJuryLocked::locked)};
};
template <>
struct JsonFields<ws::jury::SetKata> {
    static constexpr std::string_view expected = "struct variant JuryMessage::SetKata";
    static constexpr auto fields =
        std::tuple{field("jury", &ws::jury::SetKata::jury), field("kata", &ws::jury::SetKata::kata)};
};

template <>
struct JsonFields<ws::jury::ScoreStored> {
    static constexpr std::string_view expected = "struct variant JuryMessage::ScoreStored";
    static constexpr auto fields = std::tuple{field("jury", &ws::jury::ScoreStored::jury),
                                              field("payload", &ws::jury::ScoreStored::payload)};
};

template <>
struct JsonFields<ws::panel::ReqData> {
    static constexpr std::string_view expected = "unit variant PanelMessage::ReqData";
    static constexpr auto fields = std::tuple{};
};

template <>
struct JsonFields<ws::panel::InitData> {
    static constexpr std::string_view expected = "struct variant PanelMessage::InitData";
    static constexpr auto fields =
        std::tuple{field("type_", &ws::panel::InitData::type_), field("timer", &ws::panel::InitData::timer),
                   field("data", &ws::panel::InitData::data)};
};
template <>
struct JsonFields<ws::panel::SetTatamiName> {
    static constexpr std::string_view expected = "struct variant PanelMessage::SetTatamiName";
    static constexpr auto fields = std::tuple{field("name", &ws::panel::SetTatamiName::name)};
};

// The store messages differ only in their type; one table form serves them.
template <class T>
struct DataMessageFields {
    static constexpr std::string_view expected = "struct variant PanelMessage";
    static constexpr auto fields = std::tuple{field("data", &T::data)};
};
template <>
struct JsonFields<ws::panel::SetPanelMeta> : DataMessageFields<ws::panel::SetPanelMeta> {};
template <>
struct JsonFields<ws::panel::SetTimerData> {
    static constexpr std::string_view expected = "struct variant PanelMessage::SetTimerData";
    static constexpr auto fields = std::tuple{field("data", &ws::panel::SetTimerData::data),
                                              field("now", &ws::panel::SetTimerData::now)};
};
template <>
struct JsonFields<ws::panel::SetKumiteData> : DataMessageFields<ws::panel::SetKumiteData> {};
template <>
struct JsonFields<ws::panel::SetKataData> : DataMessageFields<ws::panel::SetKataData> {};
template <>
struct JsonFields<ws::panel::SetKumiteGroupData> : DataMessageFields<ws::panel::SetKumiteGroupData> {};

template <>
struct JsonFields<ws::panel::SetTimer> {
    static constexpr std::string_view expected = "struct variant PanelMessage::SetTimer";
    static constexpr auto fields = std::tuple{field("end", &ws::panel::SetTimer::end)};
};

// The kinds of one value field, and of a side with one value.
template <class T>
struct ValueMessageFields {
    static constexpr std::string_view expected = "struct variant PanelMessage";
    static constexpr auto fields = std::tuple{field("value", &T::value)};
};
template <class T>
struct SideValueMessageFields {
    static constexpr std::string_view expected = "struct variant PanelMessage";
    static constexpr auto fields = std::tuple{field("side", &T::side), field("value", &T::value)};
};
template <>
struct JsonFields<ws::panel::SetStartTime> : ValueMessageFields<ws::panel::SetStartTime> {};
template <>
struct JsonFields<ws::panel::SetTimeValue> : ValueMessageFields<ws::panel::SetTimeValue> {};
template <>
struct JsonFields<ws::panel::SetTimerVisibility> {
    static constexpr std::string_view expected = "struct variant PanelMessage::SetTimerVisibility";
    static constexpr auto fields = std::tuple{field("visible", &ws::panel::SetTimerVisibility::visible)};
};
template <>
struct JsonFields<ws::panel::SetKumiteSensu> : SideValueMessageFields<ws::panel::SetKumiteSensu> {};
template <>
struct JsonFields<ws::panel::SetVr> : SideValueMessageFields<ws::panel::SetVr> {};
template <>
struct JsonFields<ws::panel::SetKumitePenalty> : SideValueMessageFields<ws::panel::SetKumitePenalty> {};
template <>
struct JsonFields<ws::panel::SetKumiteScore> : SideValueMessageFields<ws::panel::SetKumiteScore> {};
template <>
struct JsonFields<ws::panel::SetStatus> : SideValueMessageFields<ws::panel::SetStatus> {};

template <>
struct JsonFields<ws::ScoreUpdate> {
    static constexpr std::string_view expected = "struct ScoreUpdate";
    static constexpr auto fields =
        std::tuple{field("score", &ws::ScoreUpdate::score), field("jury", &ws::ScoreUpdate::jury)};
};
template <>
struct JsonFields<ws::PanelStateReq> {
    static constexpr std::string_view expected = "struct PanelStateReq";
    static constexpr auto fields = std::tuple{field("jury", &ws::PanelStateReq::jury)};
};

}  // namespace quorvanel::models
