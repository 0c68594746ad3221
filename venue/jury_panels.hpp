#pragma once
// Which panel each jury's device is shown, and the one place where a device's score is decided
// against it. A panel is the side of one match node that the newest "InitJuryPanel" for that jury
// showed, with a number of its own; the device sends the number back with its score. A score for a
// panel that is no longer its jury's current one was given for someone who has performed already,
// and is refused rather than recorded for whoever performs now.
//
// A panel names its match: the side node its scores are stored on and the match node it belongs to.
// A panel sent again for the same side of the same match (a device asking after a reconnect, a
// member switched on or off, the kata chosen) keeps its number, so no score is refused for that
// alone; a panel of another side node (the next round, even for the same athlete) is a new one. The
// first panel of another match makes every panel of the match before it stale at once, before it
// goes out itself: no jury's score can land on the old match once the switch has reached the desk.
// Numbers start from a random base at every start of the program, so a panel of an earlier run is
// never current in this one.
//
// Every "InitJuryPanel" goes out through `send`, which numbers it and puts it on the jury feed under
// the panels' lock, and `decide` runs a score's whole decision under the same lock: the panels a
// score is checked against cannot change between its check and its storing.
//
// A device orders its own posts (`device`, `seq`): of one device's posts for one panel, only one
// newer than the last stored is stored; an older copy that arrives late (a post the page gave up on,
// still queued in a kept-alive connection) is refused and changes nothing.
//
// Use:
//   panels.send(jury_out, JuryMessage{init}, PanelTarget{match, side, 5});   // numbered, then out
//   auto shown = panels.current(3);                                       // or none
//   panels.send_while_shown(jury_out, 3, side_id, JuryMessage{update});    // dropped once moved on
//   auto decided = panels.decide(claim, [&](const ShownPanel& p) { ...store...; });

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/broadcast.hpp"
#include "venue/messages.hpp"

namespace quorvanel::venue {

// What a panel scores: the match node it belongs to, the side node a score is stored on, and how
// many juries the match counts. Empty for a panel that names none, whose scores are refused.
struct PanelTarget {
    std::string match;
    std::string bracket;
    std::int32_t juries = 0;
    bool operator==(const PanelTarget&) const = default;
};

struct ShownPanel {
    std::uint64_t number = 0;
    std::string color;  // "aka" or "ao"
    PanelTarget target;
    bool operator==(const ShownPanel&) const = default;
};

// A device's score as the decision sees it: the jury, the panel it names (none from a page that
// names none: the jury's current panel), and the device's own order of its posts (none: unordered).
struct ScoreClaim {
    std::int32_t jury = 0;
    std::optional<std::uint64_t> panel;
    std::string device;
    std::optional<std::uint64_t> seq;
};

// A score not taken: the status of the answer and a short reason the page shows the juror.
struct Refusal {
    int status;
    std::string reason;
    bool operator==(const Refusal&) const = default;
};

// The refusals' statuses: the panel is gone (the page asks for the current one); the jury's seat
// does not take this post (sending it again does not help); the desk cannot decide now (sending again
// later may).
inline constexpr int STALE_PANEL = 409;
inline constexpr int NOT_TAKEN = 423;
inline constexpr int NOT_NOW = 503;

class JuryPanels {
  public:
    JuryPanels();

    // Puts the message on the feed; an "InitJuryPanel" is numbered first and becomes its jury's
    // current panel, naming `target` (also when no device listens: the next that asks is shown the
    // same). A message for a jury outside the panel's numbers goes out unnumbered.
    void send(const runtime::Sender<JuryMessage>& feed, JuryMessage message, PanelTarget target = {});
    // The jury's current panel, or none before the first was sent or after its match was left.
    [[nodiscard]] std::optional<ShownPanel> current(std::int32_t jury) const;
    // Puts a message about what the side node `bracket` holds for `jury` (its score and lock) on
    // the feed only while the jury's current panel shows that side, checked under the same lock as
    // `send`: a panel of the next match that went out first already carries its own score, and the
    // old side's would replace it on the jury's devices. Answers whether it went out.
    bool send_while_shown(const runtime::Sender<JuryMessage>& feed, std::int32_t jury, std::string_view bracket,
                          JuryMessage message);

    // The whole decision of a device's score: the claim's panel must be its jury's current one
    // (STALE_PANEL), name a match (NOT_TAKEN), and the post be newer than the last stored from its
    // device for that panel (NOT_TAKEN); then `store` runs, still under the lock, and once it has
    // stored the post's order is kept. Answers the panel the score was stored for.
    using Store = std::function<std::expected<void, Refusal>(const ShownPanel&)>;
    [[nodiscard]] std::expected<ShownPanel, Refusal> decide(const ScoreClaim& claim, const Store& store);

    // Whether the desk's scoring window is open: the relays say so, and a score nobody would total
    // or push online is refused.
    void set_scoring_window(bool open) { scoring_window_ = open; }
    [[nodiscard]] bool scoring_window() const { return scoring_window_; }
    // Whether the open window's score tables listen for stored scores and show the match they came
    // for: its page says so once they do, and no longer while a switch redraws them. A score it could
    // not show yet is refused (the phone sends again) rather than shown nowhere. A window that closes
    // is not ready when it opens again.
    void set_scoring_ready(bool ready) { scoring_ready_ = ready; }
    [[nodiscard]] bool scoring_ready() const { return scoring_ready_; }

  private:
    struct Entry {
        ShownPanel shown;
        // The newest post stored from each device for this panel. A jury has a phone or two; the
        // bound only stops a device that makes up ids from growing it.
        std::unordered_map<std::string, std::uint64_t> stored;
    };
    static constexpr std::size_t DEVICES_PER_PANEL = 16;

    mutable std::mutex mutex_;
    std::array<std::optional<Entry>, LAST_JURY + 1> by_jury_{};
    std::string match_;  // the match of the newest panel that named one
    std::uint64_t next_;
    std::atomic<bool> scoring_window_ = false;
    std::atomic<bool> scoring_ready_ = false;
};

}  // namespace quorvanel::venue
