/*
 * Writes the live-feed messages as JSON and turns the two request bodies into jury messages. Both
 * writers append to a caller's string through one shared variant writer, and the overloads
 * returning a string wrap them.
 */
#include "venue/messages.hpp"

namespace quorvanel::venue {

void to_json(std::string& out, const JuryMessage& message) {
    models::write_tagged_variant(out, "type", JuryMessage::names, message.value);
    if (message.panel == 0 || !std::holds_alternative<InitJuryPanel>(message.value)) return;
    // The panel's number goes last, inside the object just written.
    out.pop_back();
    // With panel 7 the text ending in `}` now ends in `,"panel":7}`. The leading comma is valid
    // because the tag already stands in the object.
    out += R"(,"panel":)";
    out += std::to_string(message.panel);
    out += '}';
}

void to_json(std::string& out, const PanelMessage& message) {
    models::write_tagged_variant(out, "message_type", PanelMessage::names, message.value);
}

void to_json_as_sent(std::string& out, const PanelMessage& message, std::int64_t desk_now_ms) {
    const auto* timer = std::get_if<panel::SetTimerData>(&message.value);
    // Anything but a timer message, and a timer message already carrying a time, is written
    // unchanged.
    if (!timer || timer->now) return to_json(out, message);
    // The stamp goes on a copy, so the same message can leave again with a later time.
    to_json(out, PanelMessage{panel::SetTimerData{.data = timer->data, .now = desk_now_ms}});
}

std::string to_json(const JuryMessage& message) {
    std::string out;
    out.reserve(128);
    to_json(out, message);
    return out;
}

std::string to_json(const PanelMessage& message) {
    std::string out;
    out.reserve(256);
    to_json(out, message);
    return out;
}

JuryMessage update_score_message(const ScoreUpdate& body) {
    // A device's post is final for that jury until the operator unlocks it.
    return JuryMessage{jury::UpdateScore{.score = body.score, .jury = body.jury, .locked = true},
                       body.panel.value_or(0)};
}

JuryMessage req_jury_panel_message(const PanelStateReq& body) {
    return JuryMessage{jury::ReqJuryPanel{.jury = body.jury}};
}

}  // namespace quorvanel::venue
