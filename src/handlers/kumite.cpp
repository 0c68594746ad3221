#include "src/handlers/kumite.hpp"

#include "models/brackets/kumite_engine.hpp"
#include "models/brackets/kumite_points.hpp"
#include "models/db/expected.hpp"
#include "models/json/json_payloads.hpp"
#include "models/json/json_records.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/events.hpp"
#include "models/tables/kumite_lookups.hpp"
#include "models/tables/kumite_score_histories.hpp"
#include "src/handlers/bracket_events.hpp"

namespace quorvanel::app {

namespace {

namespace kmb = models::kumite_brackets;
namespace ksh = models::kumite_score_histories;

constexpr auto KUMITE_STATUS_UPDATED = "kumite-status-updated";

// The changed side to the open windows, once the command's writes are committed; none while the start
// window is closed.
void announce_side(DbSession& session, const models::KumiteBracket& node) {
    if (!main_window_open(session)) return;
    session.emit_text(KUMITE_STATUS_UPDATED, JsonText{models::write_json(node)});
}

}  // namespace

std::expected<JsonText, AppError> add_score(DbSession& session, std::string bracket_id, std::string score,
                                            std::int32_t time) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto node = TRY(kmb::find_kumite_bracket(db, bracket_id));
        auto entry = TRY(kmb::add_kumite_bracket_score(node, db, std::move(score), time));
        announce_side(session, node);
        return JsonText{models::write_json(entry)};
    });
}

std::expected<JsonText, AppError> remove_score(DbSession& session, std::string score_id) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto entry = TRY(ksh::find_kumite_score_history(db, score_id));
        auto node = TRY(kmb::find_kumite_bracket(db, entry.kumite_bracket_id));
        TRY(kmb::remove_kumite_bracket_score(node, db, entry));
        announce_side(session, node);
        return JsonText{models::write_json(entry)};
    });
}

std::expected<JsonText, AppError> update_penalty(DbSession& session, std::string bracket_id,
                                                 std::optional<std::string> penalty) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto node = TRY(kmb::find_kumite_bracket(db, bracket_id));
        TRY(kmb::set_kumite_penalty(db, node, penalty));
        return JsonText{models::write_json(node)};
    });
}

std::expected<void, AppError> update_vr_status(DbSession& session, std::string bracket_id, bool vr_status) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto node = TRY(kmb::find_kumite_bracket(db, bracket_id));
        TRY(kmb::set_kumite_vr_status(db, node, vr_status));
        return {};
    });
}

std::expected<JsonText, AppError> update_status(DbSession& session, std::string bracket_id,
                                                std::string status) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto side = TRY(kmb::find_kumite_bracket(db, bracket_id));
        auto outcome = TRY(kmb::apply_kumite_status(side, db, status));
        if (main_window_open(session)) {
            announce_side(session, outcome.bracket);
            TRY(announce_drawn(
                session, std::move(outcome.created), outcome.medals,
                [&](models::KumiteTournament pool) -> std::expected<models::KumiteData, AppError> {
                    auto nodes = TRY(models::kumite_tournaments::list_kumite_brackets(db, pool.id));
                    return models::KumiteData{std::move(pool), std::move(nodes)};
                }));
        }
        return JsonText{models::write_json(outcome.bracket)};
    });
}

std::expected<void, AppError> cancel_status(DbSession& session, std::string bracket_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto match = TRY(kmb::find_kumite_bracket(db, bracket_id));
        auto outcome = TRY(kmb::revert_kumite_status(match, db));
        if (!outcome.changed || !main_window_open(session)) return {};
        announce_side(session, outcome.bracket);
        return announce_removed(session, std::move(outcome.deleted), outcome.medals);
    });
}

std::expected<models::KumiteBracketInformation, AppError> get_kumite_bracket_information(
    DbSession& session, std::string bracket_id) {
    auto& db = session.db();
    auto match = TRY(kmb::find_kumite_bracket(db, bracket_id));
    auto pool = TRY(kmb::find_kumite_bracket_tournament(db, match));
    auto [aka, ao] = TRY(kmb::find_kumite_match_sides(db, match));
    const bool cancelable = TRY(kmb::kumite_cancelable(db, match));
    auto event_class = TRY(models::load_event_class(db, pool));
    auto event = TRY(models::find_event_of_event_class(db, event_class));
    const auto next = TRY(kmb::find_next_kumite_match(db, match));
    const auto previous = TRY(kmb::find_previous_kumite_match(db, match));
    auto upcomings = TRY(kmb::list_upcoming_kumite_matches(db, match, 2));
    auto aka_scores = TRY(kmb::list_kumite_score_histories(db, aka));
    auto ao_scores = TRY(kmb::list_kumite_score_histories(db, ao));
    models::KumiteBracketInformation info;
    info.event = std::move(event);
    info.bracket = {
        std::move(match), {std::move(aka), std::move(aka_scores)}, {std::move(ao), std::move(ao_scores)}};
    info.upcomings = std::move(upcomings);
    info.event_class = std::move(event_class);
    info.tournament = std::move(pool);
    if (next) info.next_id = next->id;
    if (previous) info.prev_id = previous->id;
    info.cancelable = cancelable;
    return info;
}

std::expected<models::KumiteData, AppError> get_kumite_tournament(DbSession& session,
                                                                  std::string kumite_tournament_id) {
    auto& db = session.db();
    auto pool = TRY(models::kumite_tournaments::find_kumite_tournament(db, kumite_tournament_id));
    auto nodes = TRY(models::kumite_tournaments::list_kumite_brackets(db, pool.id));
    return models::KumiteData{std::move(pool), std::move(nodes)};
}

void register_kumite_commands(CommandTable& table) {
    table.add("update_status",
              command(update_status, database, key<std::string>("bracketId"), key<std::string>("status")));
    table.add("cancel_status", command(cancel_status, database, key<std::string>("bracketId")));
    table.add("get_kumite_bracket_information",
              command(get_kumite_bracket_information, database, key<std::string>("bracketId")));
    table.add("get_kumite_tournament",
              command(get_kumite_tournament, database, key<std::string>("kumiteTournamentId")));
    table.add("add_score", command(add_score, database, key<std::string>("bracketId"),
                                   key<std::string>("score"), key<std::int32_t>("time")));
    table.add("remove_score", command(remove_score, database, key<std::string>("scoreId")));
    table.add("update_penalty", command(update_penalty, database, key<std::string>("bracketId"),
                                        key<std::optional<std::string>>("penalty")));
    table.add("update_vr_status",
              command(update_vr_status, database, key<std::string>("bracketId"), key<bool>("vrStatus")));
}

}  // namespace quorvanel::app
