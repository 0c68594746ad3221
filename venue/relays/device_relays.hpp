#pragma once
// The two relays between the venue devices and the rest of the program, and the store reads they
// share with the commands.
//
// Jury relay: every message on `jury_in`. A score the venue server has stored goes to the windows as
// "jury-score-stored" {jury, score, side, bracketId, records} (held until a page of the "controller"
// window listens), for the window to total and push online; a device asking for its panel is
// answered on `jury_out` with an "InitJuryPanel" built from the "kataMatch" store, naming the side
// node and match the store holds. Between messages it tells the panels whether a "controller"
// window is open, without which the server takes no score.
//
// Panel relay: every "ReqData" of a stream page is answered on `panel_out` with the panel meta, the
// timer and the followed match store; a switch of the followed store (the command) is pushed as the
// timer and the newly followed match. The first message also installs one watcher on each of
// "timerPanel", "panelMeta", "kumiteMatch", "kataMatch" and "kumiteGroupMatch", which push every
// later change of its store, whichever match store is followed.
//
// Both run on threads of their own for as long as the `Relays` object lives, on the feeds and the
// followed store they are given; each subscribes when its thread starts.

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "models/json/json_fields.hpp"
#include "shell/core/app.hpp"
#include "shell/stores/state_store.hpp"
#include "venue/state.hpp"

namespace quorvanel::venue {

// The program's stores, registered with the shell by the start-up; null when there are none (no
// Documents folder), in which case every store read fails and the readers' defaults apply.
[[nodiscard]] std::shared_ptr<shell::StateStores> stores_of(const shell::App& app);
void manage_stores(shell::App& app, std::shared_ptr<shell::StateStores> stores);

// What the native side reads of a kata side in "kataMatch".
struct KataBracketStateTeamMember {
    std::optional<std::string> name;
};
struct KataBracketStateParticipant {
    std::optional<std::string> name;
    std::optional<std::string> contingent;
    std::optional<std::string> school;
    std::optional<std::vector<KataBracketStateTeamMember>> members;
};
struct KataBracketStateScore {
    std::optional<std::int32_t> value;  // tenths of a point
    bool locked = false;
};
struct KataBracketState {
    std::vector<KataBracketStateScore> scores;  // jury n at position n-1
    KataBracketStateParticipant participant;
    std::optional<std::string> kata;
};

// The answer to a device's "ReqJuryPanel", or none (logged) when the side cannot be read or the
// jury has no entry in it.
[[nodiscard]] std::optional<JuryMessage> jury_panel_answer(shell::StateStores* stores, std::int32_t jury);

// The match and side node a panel of the store's `side` scores, with the jury count: the store's
// "matchId", the side's "bracketId" and the "juryCount" of "panelConfig"; none when the store does not say.
[[nodiscard]] std::optional<PanelTarget> panel_target(shell::StateStores* stores, std::string_view side);

// Stored scores that came while the controller window was open but no page of it listened (its page
// still loading, or its event stream reconnecting). Each is given to the controller, oldest first,
// as soon as a page of it listens: a window event with no listener would otherwise be gone, and
// with it the score's total and its online push. Nothing is kept once the controller window is closed.
class HeldScores {
  public:
    // The payload to the windows; held when the controller's page did not take it.
    void send(shell::App& app, std::string payload);
    // Tries the held scores again, oldest first.
    void retry(shell::App& app);
    [[nodiscard]] bool empty() const { return held_.empty(); }

  private:
    std::vector<std::string> held_;
};

// A panel request is answered from the window's "kataMatch" at once; the seat's score and lock as the
// database holds them follow (with `db`, and only when they differ), for as long as the jury's panel
// still shows that side: a window's copy that missed a stored score must not leave a device showing
// something else than what is stored.
void handle_jury_message(shell::App& app, const Feeds& feeds, const std::shared_ptr<DbLock>& db,
                         const JuryMessage& message, HeldScores& held);

// The timer state, or {"end":null,"hidden":false,"remainingTime":180000,"startTime":180000}.
[[nodiscard]] nlohmann::json timer_panel_or_default(shell::StateStores* stores);
// "SetKumiteData" with "kumiteMatch" when `followed` is exactly "kumiteMatch", "SetKumiteGroupData"
// with "kumiteGroupMatch" when it is exactly that, else "SetKataData" with "kataMatch"; nothing when
// that store cannot be read.
void push_followed_match(const runtime::Sender<PanelMessage>& panel_out, shell::StateStores* stores,
                         std::string_view followed);

// The stores the stream pages follow: "timerPanel", "panelMeta" and the three match stores.
inline constexpr std::size_t PANEL_STORES = 5;

// Which stores carry their watcher; one per store for the life of the process.
class PanelWatchers {
  public:
    void ensure(shell::StateStores* stores, const runtime::Sender<PanelMessage>& panel_out);

  private:
    std::array<std::atomic<bool>, PANEL_STORES> registered_{};
};

void handle_panel_message(shell::App& app, const runtime::Sender<PanelMessage>& panel_out,
                          const FollowedStore& followed, const PanelMessage& message,
                          PanelWatchers& watchers);
// After a switch of the followed store: the timer and the followed match, pushed by the panel relay,
// the one place that pushes the followed match.
void push_after_switch(shell::App& app, const runtime::Sender<PanelMessage>& panel_out,
                       FollowedStore& followed);

class Relays {
  public:
    Relays(shell::App& app, const Feeds& feeds, std::shared_ptr<FollowedStore> followed,
           std::shared_ptr<DbLock> db = nullptr);
    Relays(const Relays&) = delete;
    Relays& operator=(const Relays&) = delete;
    ~Relays();

  private:
    std::atomic<bool> stopping_ = false;
    PanelWatchers watchers_;
    HeldScores held_scores_;  // the jury relay's own
    std::thread jury_;
    std::thread panel_;
};

}  // namespace quorvanel::venue

namespace quorvanel::models {

template <>
struct JsonFields<venue::KataBracketStateTeamMember> {
    static constexpr std::string_view expected = "struct KataBracketStateTeamMember";
    static constexpr auto fields = std::tuple{field("name", &venue::KataBracketStateTeamMember::name)};
};
template <>
struct JsonFields<venue::KataBracketStateParticipant> {
    static constexpr std::string_view expected = "struct KataBracketStateParticipant";
    static constexpr auto fields =
        std::tuple{field("name", &venue::KataBracketStateParticipant::name),
                   field("contingent", &venue::KataBracketStateParticipant::contingent),
                   field("school", &venue::KataBracketStateParticipant::school),
                   field("members", &venue::KataBracketStateParticipant::members)};
};
template <>
struct JsonFields<venue::KataBracketStateScore> {
    static constexpr std::string_view expected = "struct KataBracketStateScore";
    static constexpr auto fields = std::tuple{field("value", &venue::KataBracketStateScore::value),
                                              field("locked", &venue::KataBracketStateScore::locked)};
};
template <>
struct JsonFields<venue::KataBracketState> {
    static constexpr std::string_view expected = "struct KataBracketState";
    static constexpr auto fields = std::tuple{field("scores", &venue::KataBracketState::scores),
                                              field("participant", &venue::KataBracketState::participant),
                                              field("kata", &venue::KataBracketState::kata)};
};

}  // namespace quorvanel::models
