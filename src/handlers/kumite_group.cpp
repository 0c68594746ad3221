#include "src/handlers/kumite_group.hpp"

#include "models/brackets/kumite_group_engine.hpp"
#include "models/db/expected.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/kumite_group_brackets.hpp"
#include "models/tables/kumite_group_matches.hpp"
#include "models/tables/kumite_group_side.hpp"
#include "runtime/log.hpp"
#include "src/handlers/bracket_events.hpp"

namespace quorvanel::app {

namespace {

namespace kgb = models::kumite_group_brackets;
namespace kgm = models::kumite_group_matches;
namespace kgs = models::kumite_group_side;

constexpr auto KUMITE_GROUP_STATUS_UPDATED = "kumite-group-status-updated";

// The team whose bout count changed, with its team and members, to the open windows once the writes
// are committed. With the start window closed nothing more is read and nothing is sent.
[[nodiscard]] std::expected<void, AppError> announce_team(shell::App& app, DbSession& session,
                                                          const models::KumiteGroupBracket& team) {
    if (!app.window("main")) return {};
    auto full = TRY(kgb::load_full_kumite_group_bracket(session.db(), team.id));
    session.emit_text(KUMITE_GROUP_STATUS_UPDATED, JsonText{models::write_json(full)});
    return {};
}

}  // namespace

std::expected<JsonText, AppError> add_kumite_group_match(DbSession& session,
                                                         models::KumiteGroupMatchData data) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto stored =
            TRY(kgm::create_kumite_group_match(session.db(), data.match, data.lft_side, data.rgt_side));
        return JsonText{models::write_json(stored)};
    });
}

std::expected<void, AppError> remove_kumite_group_match(DbSession& session, std::string match_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        const auto bout = TRY(kgm::find_kumite_group_match(db, match_id));
        TRY(kgm::delete_kumite_group_match(db, bout));
        return {};
    });
}

std::expected<void, AppError> update_kumite_side_status(shell::App& app, DbSession& session,
                                                        std::string side_id, std::string status) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto side = TRY(kgs::find_kumite_group_side(db, side_id));
        const auto team = TRY(kgs::apply_kumite_group_side_status(db, side, std::move(status)));
        runtime::logger("src::handlers")->info("the status of team-kumite side {} is stored", side_id);
        return announce_team(app, session, team);
    });
}

std::expected<void, AppError> cancel_kumite_match_status(shell::App& app, DbSession& session,
                                                         std::string match_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        const auto bout = TRY(kgm::find_kumite_group_match(db, match_id));
        const auto team = TRY(kgm::revert_kumite_group_match_status(db, bout));
        if (!team) return {};
        return announce_team(app, session, *team);
    });
}

std::expected<JsonText, AppError> add_kumite_side_score(DbSession& session, std::string side_id,
                                                        std::int32_t time, std::string score) {
    return session.transaction([&]() -> std::expected<JsonText, AppError> {
        auto& db = session.db();
        auto side = TRY(kgs::find_kumite_group_side(db, side_id));
        auto point = TRY(kgs::insert_kumite_group_side_score(db, side, std::move(score), time));
        return JsonText{models::write_json(point)};
    });
}

std::expected<void, AppError> remove_kumite_side_score(DbSession& session, std::string side_id,
                                                       std::string score_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto side = TRY(kgs::find_kumite_group_side(db, side_id));
        TRY(kgs::delete_kumite_group_side_score(db, side, score_id));
        return {};
    });
}

std::expected<void, AppError> update_kumite_side_penalty(DbSession& session, std::string side_id,
                                                         std::optional<std::string> penalty) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto side = TRY(kgs::find_kumite_group_side(db, side_id));
        TRY(kgs::save_kumite_group_side_penalty(db, side, penalty));
        return {};
    });
}

std::expected<void, AppError> update_kumite_group_status(DbSession& session, std::string bracket_id,
                                                         std::string status) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto side = TRY(kgb::find_kumite_group_bracket(db, bracket_id));
        auto outcome = TRY(kgb::apply_kumite_group_status(side, db, status));
        if (!main_window_open(session)) return {};
        TRY(announce_team(session.app(), session, outcome.bracket));
        return announce_drawn(
            session, std::move(outcome.created), outcome.medals,
            [&](models::KumiteTournament pool)
                -> std::expected<models::KumiteGroupTournamentWithBrackets, AppError> {
                auto nodes = TRY(kgb::list_kumite_group_brackets(db, pool.id));
                return models::KumiteGroupTournamentWithBrackets{std::move(pool), std::move(nodes)};
            });
    });
}

std::expected<void, AppError> cancel_kumite_group_status(DbSession& session, std::string bracket_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        auto match = TRY(kgb::find_kumite_group_bracket(db, bracket_id));
        auto outcome = TRY(kgb::revert_kumite_group_status(match, db));
        if (!outcome.changed || !main_window_open(session)) return {};
        TRY(announce_team(session.app(), session, outcome.bracket));
        return announce_removed(session, std::move(outcome.deleted), outcome.medals);
    });
}

std::expected<models::KumiteGroupBracketInformation, AppError> get_kumite_group_bracket_information(
    DbSession& session, std::string bracket_id) {
    auto& db = session.db();
    auto node = TRY(kgb::find_kumite_group_bracket(db, bracket_id));
    auto pool = TRY(kgb::find_group_bracket_tournament(db, node.kumite_tournament_id));
    auto [aka, ao] = TRY(kgb::find_kumite_group_bracket_children(db, node));
    const bool cancelable = TRY(kgb::kumite_group_cancelable(db, node));
    auto event_class = TRY(models::load_event_class(db, pool));
    const auto next = TRY(kgb::find_next_kumite_group_bracket(db, node));
    const auto previous = TRY(kgb::find_previous_kumite_group_bracket(db, node));
    auto upcomings = TRY(kgb::list_upcoming_kumite_group_brackets(db, node, 2));
    // The bouts of the match node and of both children in one load; a bout that lost a side fails it.
    const std::string ids[] = {node.id, aka.id, ao.id};
    auto bouts = TRY(kgb::load_kumite_group_matches_of_nodes(db, ids));
    auto node_team = TRY(kgb::load_kumite_group_bracket_team(db, node));
    auto aka_team = TRY(kgb::load_kumite_group_bracket_team(db, aka));
    auto ao_team = TRY(kgb::load_kumite_group_bracket_team(db, ao));
    models::KumiteGroupBracketInformation info;
    info.bracket = {{std::move(node), std::move(node_team), std::move(bouts[0])},
                    {std::move(aka), std::move(aka_team), std::move(bouts[1])},
                    {std::move(ao), std::move(ao_team), std::move(bouts[2])}};
    info.upcomings = std::move(upcomings);
    info.event_class = std::move(event_class);
    info.tournament = std::move(pool);
    if (next) info.next_id = next->id;
    if (previous) info.prev_id = previous->id;
    info.cancelable = cancelable;
    return info;
}

void register_kumite_group_commands(CommandTable& table) {
    table.add("update_kumite_group_status",
              command(update_kumite_group_status, database, key<std::string>("bracketId"),
                      key<std::string>("status")));
    table.add("cancel_kumite_group_status",
              command(cancel_kumite_group_status, database, key<std::string>("bracketId")));
    table.add("get_kumite_group_bracket_information",
              command(get_kumite_group_bracket_information, database, key<std::string>("bracketId")));
    table.add("add_kumite_group_match",
              command(add_kumite_group_match, database, key<models::KumiteGroupMatchData>("data")));
    table.add("remove_kumite_group_match",
              command(remove_kumite_group_match, database, key<std::string>("matchId")));
    table.add("update_kumite_side_status", command(update_kumite_side_status, handle, database,
                                                   key<std::string>("sideId"), key<std::string>("status")));
    table.add("cancel_kumite_match_status",
              command(cancel_kumite_match_status, handle, database, key<std::string>("matchId")));
    table.add("add_kumite_side_score", command(add_kumite_side_score, database, key<std::string>("sideId"),
                                               key<std::int32_t>("time"), key<std::string>("score")));
    table.add("remove_kumite_side_score", command(remove_kumite_side_score, database,
                                                  key<std::string>("sideId"), key<std::string>("scoreId")));
    table.add("update_kumite_side_penalty",
              command(update_kumite_side_penalty, database, key<std::string>("sideId"),
                      key<std::optional<std::string>>("penalty")));
}

}  // namespace quorvanel::app
