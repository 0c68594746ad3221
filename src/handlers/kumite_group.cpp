#include "src/handlers/kumite_group.hpp"

#include "models/expected.hpp"
#include "models/json_write.hpp"
#include "models/kumite_group_brackets.hpp"
#include "models/kumite_group_matches.hpp"
#include "models/kumite_group_side.hpp"
#include "shell/log.hpp"

namespace quorvanel::app {

namespace {

namespace kgb = models::kumite_group_brackets;
namespace kgm = models::kumite_group_matches;
namespace kgs = models::kumite_group_side;

constexpr auto KUMITE_GROUP_STATUS_UPDATED = "kumite-group-status-updated";

// The team whose bout count changed, with its team and members, to the open windows once the writes
// are committed. With the start window closed nothing more is read and nothing is sent.
std::expected<void, AppError> announce_team(shell::App& app, DbSession& session,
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
        shell::logger("app_lib::handlers::kumite_group")->info("Getting full bracket");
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

void register_kumite_group_commands(CommandTable& table) {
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
