#pragma once
// Which panel each jury's device is shown: the side and the performer of the newest "InitJuryPanel"
// for that jury, with a number of its own. A device sends the number back with its score; a score
// for a panel that is no longer its jury's current one was given for someone who has performed
// already, and is refused rather than recorded for whoever performs now.
//
// A panel sent again for the same side and performer (a device asking after a reconnect, a reload
// of the match, a member switched on or off, the kata chosen) keeps its number, so no score is
// refused for that alone. Every "InitJuryPanel" goes out through `send`, which numbers it and puts
// it on the jury feed under one lock: the panels a score is checked against change in the order the
// devices receive them.
//
// Use:
//   panels.send(jury_tx, JuryMessage{init});          // numbered, then on the feed
//   auto shown = panels.current(3);                   // {number, color} or none

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/broadcast.hpp"
#include "venue/messages.hpp"
#include "venue/request_body.hpp"

namespace quorvanel::venue {

struct ShownPanel {
    std::uint64_t number = 0;
    std::string color;  // "aka" or "ao"
    bool operator==(const ShownPanel&) const = default;
};

class JuryPanels {
  public:
    // Puts the message on the feed; an "InitJuryPanel" is numbered first and becomes its jury's
    // current panel (also when no device listens: the next that asks is shown the same). A message
    // for a jury outside the panel's numbers goes out unnumbered.
    void send(const runtime::Sender<JuryMessage>& feed, JuryMessage message);
    // The jury's current panel, or none before the first was sent.
    [[nodiscard]] std::optional<ShownPanel> current(std::int32_t jury) const;

  private:
    struct Entry {
        ShownPanel shown;
        std::string performer;  // the participant's kind and name: with the colour, the panel's identity
    };
    mutable std::mutex mutex_;
    std::array<std::optional<Entry>, LAST_JURY + 1> by_jury_{};
    std::uint64_t next_ = 1;
};

}  // namespace quorvanel::venue
