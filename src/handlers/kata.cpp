/*
 * Carries out the operator's kata commands: each handler loads the named node, lets the kata model
 * functions change it and reports the outcome to the windows and jury devices. Writes run inside
 * session.transaction, where a failing TRY leaves the lambda with an error and so gives up the
 * whole command. Adding or removing a mark also records a write owed to the online service and
 * settles the side's total, so the three are stored together or not at all. Messages about stored
 * data are queued until the commit, while the panel commands work on AppState and send at once.
 */
#include "src/handlers/kata.hpp"

#include <cmath>

#include "models/brackets/kata_engine.hpp"
#include "models/brackets/kata_totals.hpp"
#include "models/db/expected.hpp"
#include "models/json/json_payloads.hpp"
#include "models/json/json_records.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/events.hpp"
#include "models/tables/kata_bracket_scores.hpp"
#include "models/tables/kata_brackets.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "models/tables/owed_pushes.hpp"
#include "src/handlers/bracket_events.hpp"
#include "venue/jury_scores.hpp"
#include "venue/messages.hpp"

namespace quorvanel::app {

namespace {

namespace kb = models::kata_brackets;
namespace kbs = models::kata_bracket_scores;

// Event name shared by a changed side, a decided match and an emptied one, so a listener has to
// tell them apart by the node in the payload.
constexpr auto KATA_STATUS_UPDATED = "kata-status-updated";

// The jury numbers a kata choice is announced to, whether the class uses five juries or seven.
constexpr std::int32_t JURY_NUMBERS = 7;

// What a jury device is sent is checked as a device's own posts are: a jury of the panel, a score in
// range. Anything else would reach every device as given.
[[nodiscard]] std::expected<std::int32_t, std::string> read_in_range(const nlohmann::json& value,
                                                                     std::int32_t low, std::int32_t high,
                                                                     std::string_view what) {
    // A value that is no 32-bit integer keeps read_arg's own error; only a number that was read
    // but lies outside the bounds gets the range message. Both bounds are allowed: for 1 to 7, 7
    // passes and 8 is refused with "a jury from 1 to 7".
    auto number = read_arg<std::int32_t>(value);
    if (!number || (*number >= low && *number <= high)) return number;
    return std::unexpected(
        models::invalid_value(value, fmt::format("{} from {} to {}", what, low, high)).message);
}
}  // namespace

// Stands outside the unnamed namespace because the header offers it to other sources; the score
// reader below is used here only.
std::expected<std::int32_t, std::string> read_jury(const nlohmann::json& value) {
    return read_in_range(value, venue::FIRST_JURY, venue::LAST_JURY, "a jury");
}

namespace {

// Reads whole tenths as the jury feed carries them, so 8.5 points arrive as 85.
[[nodiscard]] std::expected<std::int32_t, std::string> read_jury_score(const nlohmann::json& value) {
    return read_in_range(value, venue::LOWEST_SCORE, venue::HIGHEST_SCORE, "a score in tenths");
}

// A message to every connected jury device. With no device connected the message is lost, which is
// ordinary: a device that connects later asks for its panel.
void send_to_juries(const AppState& state, JuryMessage message) {
    // Goes through the panel object instead of straight to the channel, as the panel messages of
    // init_jury_panel do, and does not wait for any transaction.
    state.jury_panels->send(state.jury_out, std::move(message));
}

// The same, once the command's writes are committed.
void send_to_juries_after_commit(DbSession& session, JuryMessage message) {
    // The callback owns a copy of the channel handle and the message itself, since it runs after
    // the caller's locals are gone. It is mutable so that the message can be moved out when sent.
    // The result of the send is dropped because a feed without receivers is no error.
    session.after_commit([jury_out = session.state().jury_out, message = std::move(message)]() mutable {
        (void)jury_out.send(std::move(message));
    });
}

// The changed side to the open windows, once committed; none while the start window is closed.
void announce_side(DbSession& session, const models::KataBracket& node) {
    // The node is turned into JSON here and not at the commit, so call this only once the node
    // holds its final values; a later change to it would not reach the window.
    if (!main_window_open(session)) return;
    session.emit_text(KATA_STATUS_UPDATED, JsonText{models::write_json(node)});
}

// The side's total after a change of its marks, announced when it changed.
[[nodiscard]] std::expected<void, AppError> settle_total(DbSession& session, models::KataBracket& side,
                                                         std::optional<std::int32_t> juries) {
    // settle_kata_total answers whether the total changed, which keeps a mark that leaves the
    // total as it was from causing a window event. An empty `juries` is handed on as it is.
    if (TRY(kb::settle_kata_total(session.db(), side, juries))) announce_side(session, side);
    return {};
}

// A total the operator's window gives: the rule's for a side whose total follows its marks, else
// `given` (the flags, or a side that has no marks to follow).
[[nodiscard]] std::expected<void, AppError> store_given_total(DbSession& session, std::string_view bracket_id,
                                                              std::optional<float> given,
                                                              std::optional<std::int32_t> juries) {
    // Example: 25.0 given for a side that has marks and whose total follows them is ignored, and
    // the total is worked out from the marks again. The same 25.0 for a side without marks is
    // stored. Both conditions must hold for the marks to win.
    auto& db = session.db();
    auto node = TRY(kb::find_kata_bracket(db, bracket_id));
    if (TRY(kb::kata_total_follows_marks(db, node)) && !TRY(kb::list_kata_bracket_scores(db, node)).empty()) {
        TRY(kb::settle_kata_total(db, node, juries));
    } else {
        TRY(kb::store_kata_total(db, node, given));
    }
    // Announced even when the total did not change, unlike in settle_total, so a window that
    // showed the typed value is brought back to the stored one.
    announce_side(session, node);
    return {};
}

}  // namespace

std::expected<JsonText, AppError> update_score(DbSession& session, std::string bracket_id, std::int32_t jury,
                                               float score, std::optional<std::int32_t> juries) {
    // Mark, owed write and total share one transaction: if settling the total fails, the mark and
    // its owed write are undone too, and the queued jury message is not sent. The answer is the
    // stored mark, not the side.
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kata_bracket(db, bracket_id));
        auto mark = TRY(kbs::upsert_kata_bracket_score(db, node, jury, score));
        TRY(kb::owe_kata_mark(db, mark));
        // Every phone of the jury that still shows this side once committed shows what the desk
        // now holds.
        session.after_commit([panels = session.state().jury_panels, jury_out = session.state().jury_out,
                              bracket = node.id, jury,
                              update = venue::jury::UpdateScore{
                                  static_cast<std::int32_t>(std::lround(score * 10.0F)), jury, mark.locked}] {
            // The side is compared when this runs, after the commit, so a panel that has moved on
            // to another side by then is not overwritten. The score was turned from points to
            // tenths by rounding (8.5 becomes 85), because many tenths have no exact float value
            // and cutting off the fraction could lose one.
            panels->send_while_shown(jury_out, jury, bracket, JuryMessage{update});
        });
        TRY(settle_total(session, node, juries));
        return JsonText{models::write_json(mark)};
    });
}

std::expected<JsonText, AppError> delete_score(DbSession& session, std::string bracket_id, std::int32_t jury,
                                               std::optional<std::int32_t> juries) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kata_bracket(db, bracket_id));
        // The deleted mark is handed back because the owed deletion and the command's answer still
        // need its data after the row is gone. The total is settled last, so that it counts only
        // the marks that remain.
        auto mark = TRY(kbs::delete_kata_bracket_score(db, node, jury));
        TRY(kb::owe_kata_mark_deletion(db, mark));
        TRY(settle_total(session, node, juries));
        return JsonText{models::write_json(mark)};
    });
}

std::expected<void, AppError> update_total_score(DbSession& session, std::string bracket_id,
                                                 float total_score, std::optional<std::int32_t> juries) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        // The given number is only a proposal; store_given_total decides whether it or the marks
        // set the total.
        return store_given_total(session, bracket_id, total_score, juries);
    });
}

std::expected<void, AppError> delete_total_score(DbSession& session, std::string bracket_id,
                                                 std::optional<std::int32_t> juries) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        // An empty total clears the stored one only where the marks do not decide. A side whose
        // total follows its existing marks gets that total worked out again instead.
        return store_given_total(session, bracket_id, std::nullopt, juries);
    });
}

std::expected<JsonText, AppError> list_owed_pushes(DbSession& session) {
    // Only reads, so no transaction is opened and nothing is marked as sent; a push stays in the
    // list until settle_owed_push removes it.
    const auto pushes = TRY(models::owed_pushes::list_owed_pushes(session.db()));
    std::string out = "[";
    for (const auto& push : pushes) {
        // The opening bracket makes the size 1, so the comma is skipped for the first object only;
        // an empty list comes out as [].
        if (out.size() > 1) out += ',';
        out += R"({"address":)";
        models::write_json_string(out, push.address);
        out += R"(,"method":)";
        models::write_json_string(out, push.method);
        out += R"(,"body":)";
        models::append_json(out, push.body);
        out += R"(,"turn":)";
        models::append_integer(out, push.turn);
        out += '}';
    }
    out += ']';
    return JsonText{std::move(out)};
}

std::expected<bool, AppError> settle_owed_push(DbSession& session, std::string address, std::int64_t turn) {
    return session.transaction([&]() -> std::expected<bool, AppError> {
        // Address and turn must come from the same entry of list_owed_pushes. The turn tells the
        // write that was sent from a newer one to the same address, which must stay owed.
        return TRY(models::owed_pushes::settle_owed_push(session.db(), address, turn));
    });
}

std::expected<void, AppError> update_kata(DbSession& session, std::string bracket_id, std::string kata) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kata_bracket(db, bracket_id));
        TRY(kb::save_bracket_kata(db, node, kata));
        // One message per jury number, each with its own copy of the kata name. They are only
        // queued here, so if the transaction fails no device shows a kata that was not stored.
        for (std::int32_t jury = 1; jury <= JURY_NUMBERS; ++jury)
            send_to_juries_after_commit(session, JuryMessage{venue::jury::SetKata{jury, kata}});
        return {};
    });
}

std::expected<void, AppError> update_performs(DbSession& session, std::int32_t athlete_team_id,
                                              bool performs) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        // Loading the member first makes an unknown id fail before anything is written. No window
        // event or jury message follows this change.
        auto member = TRY(models::find_athlete_team(db, athlete_team_id));
        TRY(models::set_athlete_team_performs(db, member, performs));
        return {};
    });
}

std::expected<void, AppError> set_kata_scoring_method(DbSession& session, std::string bracket_id,
                                                      std::string mode, std::optional<std::int32_t> juries) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto node = TRY(kb::find_kata_bracket(db, bracket_id));
        // The mode is saved before the sides are loaded and totalled, and in the same transaction,
        // so a failure while totalling also takes back the new mode.
        TRY(kb::save_kata_scoring_mode(db, node, mode));
        // Leaving the flags, a side with marks totals them again; a side without keeps its flags
        // until the operator scores it. Entering the flags changes no total: the operator counts them.
        if (mode == "flag") return {};
        // Kept out of TRY because one error is acceptable here: a node without sides still keeps
        // its new mode and the command succeeds. Any other error ends the command and undoes the
        // mode.
        auto sides = kb::find_kata_match_sides(db, node);
        if (!sides && sides.error().is_not_found()) return {};  // a node without sides has no totals
        if (!sides) return std::unexpected(AppError::query(std::move(sides).error()));
        // Pointers let the loop work on the loaded sides themselves and not on copies. A side
        // without marks is skipped, since settling it could replace the flags it holds.
        for (auto* side : {&sides->first, &sides->second})
            if (!TRY(kb::list_kata_bracket_scores(db, *side)).empty())
                TRY(settle_total(session, *side, juries));
        return {};
    });
}

std::expected<void, AppError> init_jury_panel(const AppState& state, models::InitJuryPanel data,
                                              std::optional<std::string> match_id,
                                              std::optional<std::string> bracket_id,
                                              std::optional<std::int32_t> juries) {
    // Copied before `data` is moved into the message below. It records what the device is about to
    // show, for the comparison with the stored seat.
    const venue::jury::UpdateScore shown{data.score, data.jury, data.locked};
    auto bracket = std::move(bracket_id).value_or("");
    // The panel goes out first and the stored seat follows, so that a correction lands on the new
    // panel and is not overwritten by it. `bracket` is copied into the target here because the
    // follow-up call still needs it.
    state.jury_panels->send(
        state.jury_out, JuryMessage{std::move(data)},
        venue::PanelTarget{std::move(match_id).value_or(""), bracket, juries.value_or(0)});
    // The window's panel comes from its copy of the match; what is stored follows where it differs.
    venue::follow_with_stored_seat(*state.db, state.jury_panels, state.jury_out, std::move(bracket), shown);
    return {};
}

std::expected<void, AppError> set_scoring_ready(const AppState& state, bool ready) {
    // Changes only the state held in memory; nothing is stored or sent to the devices from here.
    state.jury_panels->set_scoring_ready(ready);
    return {};
}

std::expected<void, AppError> update_jury_panel_score(const AppState& state, std::int32_t jury,
                                                      std::int32_t score, bool locked) {
    // The score is already in tenths, unlike the points update_score takes, and is passed on
    // without conversion or storing. The range checks sit in the command registration, so a direct
    // C++ caller must keep to the ranges itself.
    send_to_juries(state, JuryMessage{venue::jury::UpdateScore{score, jury, locked}});
    return {};
}

std::expected<void, AppError> toggle_jury_lock(DbSession& session, std::string score_id, bool locked) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        // The mark is found by its own id, not by side and jury, so the jury number for the
        // message comes from the stored row. A score without a stored mark cannot be locked this
        // way: the lookup fails and no message is queued.
        auto mark = TRY(kbs::find_kata_bracket_score(db, score_id));
        TRY(kbs::set_kata_score_lock(db, mark, locked));
        send_to_juries_after_commit(session, JuryMessage{venue::jury::SetJuryLocked{mark.jury, mark.locked}});
        return {};
    });
}

std::expected<JsonText, AppError> update_kata_status(DbSession& session, std::string bracket_id,
                                                     std::string status) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto side = TRY(kb::find_kata_bracket(db, bracket_id));
        // The id names the side, but the outcome holds the match node above it, and that node is
        // what the window and the caller receive.
        auto outcome = TRY(kb::apply_kata_status(db, side, status));
        // With the main window closed the extra loading is skipped, while the decision is stored
        // and answered all the same. With it open, the announcements read inside the transaction,
        // so an error in one of them undoes the decision.
        if (main_window_open(session)) {
            const auto match = TRY(kb::find_kata_bracket_with_team(db, outcome.bracket));
            session.emit_text(KATA_STATUS_UPDATED, JsonText{models::write_json(match)});
            for (auto& pool : outcome.created) {
                auto nodes = TRY(models::kata_tournaments::load_kata_tournament_brackets(db, pool));
                // Taken before the pool is moved into the composite; the order in which arguments
                // are evaluated is not fixed, so reading it within the call could meet a
                // moved-from pool.
                const auto class_id = pool.event_class_id;
                TRY(announce_pool(session,
                                  models::KataTournamentWithBrackets{std::move(pool), std::move(nodes)},
                                  class_id));
            }
            // The check also guards front(), which must not be called on an empty list. One
            // announcement is made, for the class of the first medal.
            if (!outcome.medals.empty()) TRY(announce_medals(session, outcome.medals.front().event_class_id));
        }
        return JsonText{models::write_json(outcome.bracket)};
    });
}

std::expected<void, AppError> cancel_kata_status(DbSession& session, std::string bracket_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto match = TRY(kb::find_kata_bracket(db, bracket_id));
        auto outcome = TRY(kb::revert_kata_status(db, match));
        // The undo has already run at this point, so returning early skips only the announcements;
        // the transaction still commits.
        if (!outcome.changed || !main_window_open(session)) return {};
        announce_side(session, outcome.bracket);
        for (auto& pool : outcome.deleted) {
            // Copied first because the pool is moved away in the next call.
            const auto class_id = pool.event_class_id;
            TRY(announce_deleted_pool(session, std::move(pool), class_id));
        }
        if (!outcome.medals.empty()) TRY(announce_medals(session, outcome.medals.front().event_class_id));
        return {};
    });
}

std::expected<models::KataBracketInformation, AppError> get_kata_bracket_information(DbSession& session,
                                                                                     std::string bracket_id) {
    auto& db = session.db();
    auto match = TRY(kb::find_kata_bracket(db, bracket_id));
    auto pool = TRY(kb::find_kata_bracket_tournament(db, match));
    // Here a node without sides is an error, unlike in set_kata_scoring_method, since the page
    // cannot be filled without both.
    auto [aka, ao] = TRY(kb::find_kata_match_sides(db, match));
    const bool cancelable = TRY(kb::kata_cancelable(db, match));
    auto event_class = TRY(models::load_event_class(db, pool));
    auto event = TRY(models::find_event_of_event_class(db, event_class));
    const auto next = TRY(kb::find_next_kata_match(db, match));
    const auto previous = TRY(kb::find_previous_kata_match(db, match));
    // At most two matches are asked for.
    auto upcomings = TRY(kb::list_upcoming_kata_matches(db, match, 2));
    auto aka_scores = TRY(kb::list_kata_bracket_scores(db, aka));
    auto aka_team = TRY(kb::find_kata_bracket_team(db, aka));
    auto ao_scores = TRY(kb::list_kata_bracket_scores(db, ao));
    auto ao_team = TRY(kb::find_kata_bracket_team(db, ao));
    models::KataBracketInformation info;
    info.event = std::move(event);
    // Every lookup that takes the match or a side comes before this point, because the moves here
    // empty them. A new query belongs above.
    info.bracket = {std::move(match),
                    {std::move(aka), std::move(aka_scores), std::move(aka_team)},
                    {std::move(ao), std::move(ao_scores), std::move(ao_team)}};
    info.upcomings = std::move(upcomings);
    info.event_class = std::move(event_class);
    info.tournament = std::move(pool);
    // At either end of the order there is no neighbour, and the id keeps its default.
    if (next) info.next_id = next->id;
    if (previous) info.prev_id = previous->id;
    info.cancelable = cancelable;
    return info;
}

namespace {

// The panel's jury count the window scores with; a page that does not say leaves it to the seats.
auto juries_key() {
    // One shared key keeps the argument's name and optional type the same in every command that
    // settles a total.
    return key<std::optional<std::int32_t>>("juries");
}

}  // namespace

// Keys are matched to handler parameters by position, so their order and types must follow the
// signature. `database` goes with handlers that take a DbSession, `state` with those that take the
// AppState.
void register_kata_commands(CommandTable& table) {
    table.add("update_kata_status", command(update_kata_status, database, key<std::string>("bracketId"),
                                            key<std::string>("status")));
    table.add("cancel_kata_status", command(cancel_kata_status, database, key<std::string>("bracketId")));
    table.add("get_kata_bracket_information",
              command(get_kata_bracket_information, database, key<std::string>("bracketId")));
    table.add("update_score", command(update_score, database, key<std::string>("bracketId"),
                                      key<std::int32_t>("jury"), key<float>("score"), juries_key()));
    table.add("delete_score", command(delete_score, database, key<std::string>("bracketId"),
                                      key<std::int32_t>("jury"), juries_key()));
    table.add("update_total_score", command(update_total_score, database, key<std::string>("bracketId"),
                                            key<float>("totalScore"), juries_key()));
    table.add("delete_total_score",
              command(delete_total_score, database, key<std::string>("bracketId"), juries_key()));
    table.add("list_owed_pushes", command(list_owed_pushes, database));
    table.add("settle_owed_push",
              command(settle_owed_push, database, key<std::string>("address"), key<std::int64_t>("turn")));
    table.add("update_kata",
              command(update_kata, database, key<std::string>("bracketId"), key<std::string>("kata")));
    table.add("update_performs",
              command(update_performs, database, key<std::int32_t>("athleteTeamId"), key<bool>("performs")));
    table.add("set_kata_scoring_method",
              command(set_kata_scoring_method, database, key<std::string>("bracketId"),
                      key<std::string>("mode"), juries_key()));
    table.add("init_jury_panel", command(init_jury_panel, state, key<models::InitJuryPanel>("data"),
                                         key<std::optional<std::string>>("matchId"),
                                         key<std::optional<std::string>>("bracketId"),
                                         key<std::optional<std::int32_t>>("juries")));
    table.add("set_scoring_ready", command(set_scoring_ready, state, key<bool>("ready")));
    // The two readers replace the plain integer reading, so a number out of range is refused
    // before the handler runs.
    table.add("update_jury_panel_score",
              command(update_jury_panel_score, state, key<std::int32_t>("jury", &read_jury),
                      key<std::int32_t>("score", &read_jury_score), key<bool>("locked")));
    table.add("toggle_jury_lock",
              command(toggle_jury_lock, database, key<std::string>("scoreId"), key<bool>("locked")));
}

}  // namespace quorvanel::app
