#include "venue/relays/device_relays.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "models/json/json_read.hpp"
#include "runtime/log.hpp"
#include "venue/jury_scores.hpp"

namespace quorvanel::venue {

namespace {

using namespace std::chrono_literals;
using models::Json;

constexpr auto SCORE_STORED = "jury-score-stored";
constexpr std::string_view CONTROLLER = "controller";
// How often a waiting relay looks whether it must stop; the panel relay also looks this often for a
// switch of the followed store, which is pushed within that time.
constexpr auto RELAY_POLL = 20ms;
// How often held scores are offered again to the controller window.
constexpr auto HELD_SCORE_RETRY = 10ms;
constexpr std::size_t HELD_SCORES = 256;

template <class T>
void send_ignoring_failure(const runtime::Sender<T>& channel, T message) {
    static_cast<void>(channel.send(std::move(message)));
}

// A text key of the store, or the fallback when it is missing or not text.
std::string text_or(shell::StateStores* stores, std::string_view store, std::string_view key,
                    std::string_view fallback) {
    if (!stores) return std::string(fallback);
    auto value = stores->get(store, key);
    if (!value || !value->is_string()) return std::string(fallback);
    return value->get<std::string>();
}

[[nodiscard]] std::expected<Json, std::string> whole_state(shell::StateStores* stores,
                                                           std::string_view store) {
    if (!stores) return std::unexpected(std::string("no stores"));
    auto state = stores->state(store);
    if (!state) return std::unexpected(state.error().message);
    return std::move(*state);
}

Json panel_meta_default(bool with_tatami) {
    Json meta = {{"eventClass", ""}, {"tournament", ""}, {"match", ""}};
    if (with_tatami) meta["tatami"] = "";
    return meta;
}

models::Participant participant_of(const KataBracketStateParticipant& p, bool single) {
    if (single)
        return {
            models::SingleParticipant{p.name.value_or(""), p.school.value_or(""), p.contingent.value_or("")}};
    std::vector<std::string> members;
    if (p.members)
        for (const auto& member : *p.members) members.push_back(member.name.value_or(""));
    return {models::TeamParticipant{p.name.value_or(""), std::move(members)}};
}

// The five watched stores and the message each change becomes; a match store that cannot be read
// sends nothing (and reports the failure), the other two send their defaults.
struct WatchedStore {
    std::string_view name;
    PanelMessage (*message)(Json);
    bool has_default;
};

constexpr std::array<WatchedStore, PANEL_STORES> WATCHED = {{
    {"timerPanel", [](Json s) { return PanelMessage{venue::panel::SetTimerData{.data = std::move(s)}}; },
     true},
    {"panelMeta", [](Json s) { return PanelMessage{venue::panel::SetPanelMeta{std::move(s)}}; }, true},
    {"kumiteMatch", [](Json s) { return PanelMessage{venue::panel::SetKumiteData{std::move(s)}}; }, false},
    {"kataMatch", [](Json s) { return PanelMessage{venue::panel::SetKataData{std::move(s)}}; }, false},
    {"kumiteGroupMatch", [](Json s) { return PanelMessage{venue::panel::SetKumiteGroupData{std::move(s)}}; },
     false},
}};

// The match store a followed name selects: "kumiteMatch" or "kumiteGroupMatch" exactly, anything
// else "kataMatch".
const WatchedStore& followed_match(std::string_view followed) {
    const bool named = followed == "kumiteMatch" || followed == "kumiteGroupMatch";
    return *std::ranges::find(WATCHED, named ? followed : std::string_view("kataMatch"), &WatchedStore::name);
}

Json default_of(std::string_view store) {
    return store == "timerPanel" ? timer_panel_or_default(nullptr) : panel_meta_default(true);
}

}  // namespace

std::shared_ptr<shell::StateStores> stores_of(const shell::App& app) {
    auto held = app.try_state<std::shared_ptr<shell::StateStores>>();
    return held ? *held : nullptr;
}

void manage_stores(shell::App& app, std::shared_ptr<shell::StateStores> stores) {
    app.manage(std::move(stores));
}

std::optional<JuryMessage> jury_panel_answer(shell::StateStores* stores, std::int32_t jury) {
    // A device can ask for its panel as often as it likes while none can be answered: each reason is
    // counted, and written once a minute at most.
    static runtime::CountedLine no_stores, unreadable, no_kata_side, no_entry;
    auto log = runtime::logger("venue::relays");
    auto side = text_or(stores, "kataMatch", "active", "aka");
    bool single = text_or(stores, "kataMatch", "type", "single") == "single";
    if (!stores) {
        if (auto left_out = no_stores.admit())
            log->info("the stores are not available{}", runtime::left_out_text(*left_out));
        return std::nullopt;
    }
    auto raw = stores->get("kataMatch", side);
    if (!raw) {
        if (auto left_out = unreadable.admit())
            log->info("side {} of the kata match cannot be read: {}{}", side, raw.error().message,
                      runtime::left_out_text(*left_out));
        return std::nullopt;
    }
    auto state = models::read_json<KataBracketState>(*raw);
    if (!state) {
        if (auto left_out = no_kata_side.admit())
            log->info("side {} of the kata match is no kata side: {}{}", side, state.error().message,
                      runtime::left_out_text(*left_out));
        return std::nullopt;
    }
    // A device with a number the side has no entry for gets no answer; the relay goes on.
    if (jury < 1 || static_cast<std::size_t>(jury) > state->scores.size()) {
        if (auto left_out = no_entry.admit())
            log->info("no score entry for jury {} on side {}{}", jury, side,
                      runtime::left_out_text(*left_out));
        return std::nullopt;
    }
    const auto& entry = state->scores[static_cast<std::size_t>(jury - 1)];
    return JuryMessage{models::InitJuryPanel{entry.value.value_or(DEFAULT_DEVICE_SCORE), jury, side,
                                             participant_of(state->participant, single), entry.locked,
                                             state->kata}};
}

void HeldScores::send(shell::App& app, std::string payload) {
    // Every window receives it; the control window is the one that listens.
    bool taken = false;
    for (const auto& window : app.windows()) {
        const bool heard = window->emit(SCORE_STORED, payload);
        if (window->label() == CONTROLLER) taken = heard;
    }
    if (taken) return;
    // Each is a score already stored, which the control window has yet to show: none replaces
    // another. The bound only matters for a window that never listens.
    if (held_.size() >= HELD_SCORES) held_.erase(held_.begin());
    held_.push_back(std::move(payload));
}

void HeldScores::retry(shell::App& app) {
    if (held_.empty()) return;
    auto controller = app.window(CONTROLLER);
    if (!controller) {
        held_.clear();
        return;
    }
    // Only the controller again: the other windows had theirs when the score came.
    while (!held_.empty() && controller->emit(SCORE_STORED, held_.front())) held_.erase(held_.begin());
}

std::optional<PanelTarget> panel_target(shell::StateStores* stores, std::string_view side) {
    if (!stores) return std::nullopt;
    auto node = stores->get("kataMatch", side);
    auto match = stores->get("kataMatch", "matchId");
    auto juries = stores->get("panelConfig", "juryCount");
    if (!node || !node->is_object() || !match || !match->is_string()) return std::nullopt;
    auto bracket = node->find("bracketId");
    if (bracket == node->end() || !bracket->is_string()) return std::nullopt;
    return PanelTarget{match->get<std::string>(), bracket->get<std::string>(),
                       juries && juries->is_number_integer() ? juries->get<std::int32_t>() : 0};
}

void handle_jury_message(shell::App& app, const Feeds& feeds, const std::shared_ptr<DbLock>& db,
                         const JuryMessage& message, HeldScores& held) {
    if (const auto* stored = std::get_if<venue::jury::ScoreStored>(&message.value)) {
        // Stored already, for the side of the panel it was given for: the window totals it and
        // pushes it online, or has it as soon as a page of it listens. The server takes no score
        // without the window; one closed since the decision leaves the score stored, untotalled.
        if (!app.window(CONTROLLER)) {
            runtime::logger("venue::relays")
                ->warn("a stored score of jury {} found no scoring window to total it", stored->jury);
            return;
        }
        held.send(app, stored->payload);
    } else if (const auto* request = std::get_if<venue::jury::ReqJuryPanel>(&message.value)) {
        auto stores = stores_of(app);
        if (auto answer = jury_panel_answer(stores.get(), request->jury)) {
            const auto& init = std::get<InitJuryPanel>(answer->value);
            auto target = panel_target(stores.get(), init.color).value_or(PanelTarget{});
            const auto shown = venue::jury::UpdateScore{init.score, init.jury, init.locked};
            feeds.jury_panels->send(feeds.jury_out, std::move(*answer), target);
            if (db) follow_with_stored_seat(*db, feeds.jury_panels, feeds.jury_out, target.bracket, shown);
        }
    } else {
        runtime::logger("venue::relays")
            ->info("a jury message that is neither a stored score nor a panel request was dropped");
    }
}

Json timer_panel_or_default(shell::StateStores* stores) {
    if (auto state = whole_state(stores, "timerPanel")) return std::move(*state);
    return Json{{"hidden", false}, {"end", nullptr}, {"startTime", 180000}, {"remainingTime", 180000}};
}

void push_followed_match(const runtime::Sender<PanelMessage>& panel_out, shell::StateStores* stores,
                         std::string_view followed) {
    const WatchedStore& match = followed_match(followed);
    if (auto state = whole_state(stores, match.name))
        send_ignoring_failure(panel_out, match.message(std::move(*state)));
}

void PanelWatchers::ensure(shell::StateStores* stores, const runtime::Sender<PanelMessage>& panel_out) {
    if (!stores) return;
    for (std::size_t i = 0; i < WATCHED.size(); ++i) {
        if (registered_[i].load()) continue;
        const WatchedStore& watched = WATCHED[i];
        auto id = stores->watch(watched.name, [stores, watched, panel_out](const shell::StoreChange&) {
            // Read afresh: the push carries the store as it is now, not as this change left it.
            auto state = whole_state(stores, watched.name);
            if (!state && !watched.has_default) return;
            send_ignoring_failure(panel_out,
                                  watched.message(state ? std::move(*state) : default_of(watched.name)));
        });
        // A failed registration is tried again with the next panel message.
        if (id) registered_[i] = true;
    }
}

void handle_panel_message(shell::App& app, const runtime::Sender<PanelMessage>& panel_out,
                          const FollowedStore& followed, const PanelMessage& message,
                          PanelWatchers& watchers) {
    auto followed_name = followed.name();
    auto stores = stores_of(app);
    watchers.ensure(stores.get(), panel_out);
    if (!std::holds_alternative<venue::panel::ReqData>(message.value)) return;
    auto meta = whole_state(stores.get(), "panelMeta");
    auto timer = timer_panel_or_default(stores.get());
    send_ignoring_failure(
        panel_out,
        PanelMessage{venue::panel::SetPanelMeta{meta ? std::move(*meta) : panel_meta_default(false)}});
    send_ignoring_failure(panel_out, PanelMessage{venue::panel::SetTimerData{.data = std::move(timer)}});
    push_followed_match(panel_out, stores.get(), followed_name);
}

void push_after_switch(shell::App& app, const runtime::Sender<PanelMessage>& panel_out,
                       FollowedStore& followed) {
    if (!followed.take_push_request()) return;
    auto stores = stores_of(app);
    send_ignoring_failure(
        panel_out, PanelMessage{venue::panel::SetTimerData{.data = timer_panel_or_default(stores.get())}});
    push_followed_match(panel_out, stores.get(), followed.name());
}

namespace {

// The thread's edge: work whose handling throws is logged and the relay goes on.
template <class F>
void guarded(F&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        runtime::logger("venue::relays")->error("a relay message failed: {}", e.what());
    } catch (...) {
        runtime::logger("venue::relays")->error("a relay message failed with an unknown exception");
    }
}

}  // namespace

Relays::Relays(shell::App& app, const Feeds& feeds, std::shared_ptr<FollowedStore> followed,
               std::shared_ptr<DbLock> db) {
    // Ready belongs to the window whose tables said so: once it is gone, an operator window opened
    // again at once must not inherit it before the relay's next look at the windows, or a score is
    // taken while no table of the new page listens and never reaches its table.
    app.on_window_event(
        [panels = feeds.jury_panels](shell::App&, shell::Window& window, shell::WindowEvent& event) {
            if (event.kind != shell::WindowEvent::Kind::Destroyed || window.label() != CONTROLLER) return;
            panels->set_scoring_ready(false);
            panels->set_scoring_window(false);
        });
    // `between` runs after each message or wait and says how long to wait for the next.
    auto relay = [this, &app](auto channel, auto handle, auto between) {
        return std::thread([this, &app, channel = std::move(channel), handle, between] {
            auto rx = channel.subscribe();
            std::chrono::milliseconds pause = RELAY_POLL;
            while (!stopping_) {
                auto message = rx.recv_for(pause);
                // A lag lost the oldest messages; the relay goes on with what is held.
                if (message) guarded([&] { handle(app, *message); });
                guarded([&] { pause = between(app); });
            }
        });
    };
    jury_ = relay(
        feeds.jury_in,
        [this, feeds, db](shell::App& a, const JuryMessage& m) {
            handle_jury_message(a, feeds, db, m, held_scores_);
        },
        [this, panels = feeds.jury_panels](shell::App& a) {
            // The venue server refuses scores while no scoring window would take them.
            const bool open = a.window(CONTROLLER) != nullptr;
            if (!open) panels->set_scoring_ready(false);
            panels->set_scoring_window(open);
            held_scores_.retry(a);
            return held_scores_.empty() ? RELAY_POLL : HELD_SCORE_RETRY;
        });
    panel_ = relay(
        feeds.panel_in,
        [this, out = feeds.panel_out, followed](shell::App& a, const PanelMessage& m) {
            handle_panel_message(a, out, *followed, m, watchers_);
        },
        [out = feeds.panel_out, followed](shell::App& a) {
            push_after_switch(a, out, *followed);
            return RELAY_POLL;
        });
}

Relays::~Relays() {
    stopping_ = true;
    if (jury_.joinable()) jury_.join();
    if (panel_.joinable()) panel_.join();
}

}  // namespace quorvanel::venue
