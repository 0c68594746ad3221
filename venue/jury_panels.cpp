#include "venue/jury_panels.hpp"

#include <utility>
#include <variant>

namespace quorvanel::venue {

namespace {

// Who performs, as far as a panel's identity goes: a team stays the same team when a member is
// switched on or off.
std::string performer_of(const Participant& participant) {
    if (const auto* single = std::get_if<models::SingleParticipant>(&participant.value))
        return "single:" + single->name + '\n' + single->school + '\n' + single->contingent;
    return "team:" + std::get<models::TeamParticipant>(participant.value).name;
}

}  // namespace

void JuryPanels::send(const runtime::Sender<JuryMessage>& feed, JuryMessage message) {
    std::lock_guard lock(mutex_);
    if (const auto* init = std::get_if<InitJuryPanel>(&message.value);
        init && init->jury >= FIRST_JURY && init->jury <= LAST_JURY) {
        auto& entry = by_jury_[static_cast<std::size_t>(init->jury)];
        auto performer = performer_of(init->participant);
        if (!entry || entry->shown.color != init->color || entry->performer != performer)
            entry = Entry{ShownPanel{next_++, init->color}, std::move(performer)};
        message.panel = entry->shown.number;
    }
    // Nobody listening is ordinary: a device that connects later asks for its panel.
    static_cast<void>(feed.send(std::move(message)));
}

std::optional<ShownPanel> JuryPanels::current(std::int32_t jury) const {
    if (jury < FIRST_JURY || jury > LAST_JURY) return std::nullopt;
    std::lock_guard lock(mutex_);
    const auto& entry = by_jury_[static_cast<std::size_t>(jury)];
    if (!entry) return std::nullopt;
    return entry->shown;
}

}  // namespace quorvanel::venue
