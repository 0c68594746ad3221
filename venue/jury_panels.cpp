#include "venue/jury_panels.hpp"

#include <random>
#include <utility>
#include <variant>

namespace quorvanel::venue {

namespace {

// A random first number below 2^52: the pages read numbers as doubles, exact up to 2^53, and a run
// counts up from there for longer than any competition lasts.
std::uint64_t random_panel_base() {
    std::random_device system;
    const std::uint64_t high = system();
    const std::uint64_t low = system();
    return (((high << 32) | low) & ((std::uint64_t{1} << 52) - 1)) + 1;
}

}  // namespace

JuryPanels::JuryPanels() : next_(random_panel_base()) {}

void JuryPanels::send(const runtime::Sender<JuryMessage>& feed, JuryMessage message, PanelTarget target) {
    std::lock_guard lock(mutex_);
    if (const auto* init = std::get_if<InitJuryPanel>(&message.value);
        init && init->jury >= FIRST_JURY && init->jury <= LAST_JURY) {
        // Another match: every panel of the one before is stale now, before this one goes out.
        if (!target.match.empty() && target.match != match_) {
            match_ = target.match;
            for (auto& other : by_jury_)
                if (other && other->shown.target.match != match_) other.reset();
        }
        auto& entry = by_jury_[static_cast<std::size_t>(init->jury)];
        if (!entry || entry->shown.color != init->color || entry->shown.target != target)
            entry = Entry{ShownPanel{next_++, init->color, std::move(target)}, {}};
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

bool JuryPanels::send_while_shown(const runtime::Sender<JuryMessage>& feed, std::int32_t jury,
                                  std::string_view bracket, JuryMessage message) {
    if (jury < FIRST_JURY || jury > LAST_JURY) return false;
    std::lock_guard lock(mutex_);
    const auto& entry = by_jury_[static_cast<std::size_t>(jury)];
    if (!entry || entry->shown.target.bracket != bracket) return false;
    static_cast<void>(feed.send(std::move(message)));
    return true;
}

std::expected<ShownPanel, Refusal> JuryPanels::decide(const ScoreClaim& claim, const Store& store) {
    std::lock_guard lock(mutex_);
    if (claim.jury < FIRST_JURY || claim.jury > LAST_JURY)
        return std::unexpected(Refusal{NOT_TAKEN, "no such jury"});
    auto& entry = by_jury_[static_cast<std::size_t>(claim.jury)];
    // A page that names no panel scores what its jury is shown now, as it always did.
    if (claim.panel && (!entry || entry->shown.number != *claim.panel))
        return std::unexpected(Refusal{STALE_PANEL, "the panel changed"});
    if (!entry || entry->shown.target.bracket.empty())
        return std::unexpected(Refusal{NOT_TAKEN, "no match is open"});
    if (claim.seq && !claim.device.empty()) {
        auto last = entry->stored.find(claim.device);
        if (last != entry->stored.end() && *claim.seq <= last->second)
            return std::unexpected(Refusal{NOT_TAKEN, "a newer score was sent"});
    }
    if (auto stored = store(entry->shown); !stored) return std::unexpected(std::move(stored).error());
    if (claim.seq && !claim.device.empty()) {
        if (entry->stored.size() >= DEVICES_PER_PANEL && !entry->stored.contains(claim.device))
            entry->stored.erase(entry->stored.begin());
        entry->stored[claim.device] = *claim.seq;
    }
    return entry->shown;
}

}  // namespace quorvanel::venue
