#include "src/handlers/medals.hpp"

#include "models/brackets/bracket_rules.hpp"
#include "models/db/expected.hpp"
#include "models/medals/medal_recompute.hpp"
#include "models/medals/sub_pool_redraw.hpp"
#include "models/sql/statement.hpp"
#include "models/aggregates/class_store.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "models/tables/kumite_group_brackets.hpp"
#include "models/tables/kumite_lookups.hpp"
#include "models/tables/medal_awardees.hpp"
#include "src/handlers/bracket_events.hpp"

namespace quorvanel::app {

namespace {

namespace ec = models::event_classes;
namespace rules = models::bracket_rules;

[[nodiscard]] std::expected<ec::SubPoolRedraw, models::DbError> redraw(const models::EventClass& event_class,
                                                                       models::Connection& db,
                                                                       std::int64_t pool) {
    switch (pool) {
        case rules::SEMIFINAL_LEFT:
            return ec::redraw_semifinal_pool(event_class, db, "lft");
        case rules::SEMIFINAL_RIGHT:
            return ec::redraw_semifinal_pool(event_class, db, "rgt");
        case rules::REPECHAGE_LEFT:
            return ec::redraw_repechage_pool(event_class, db, "lft");
        case rules::REPECHAGE_RIGHT:
            return ec::redraw_repechage_pool(event_class, db, "rgt");
        case rules::BRONZE_FINAL:
            return ec::redraw_bronze_final_pool(event_class, db);
        default:
            return ec::redraw_final_pool(event_class, db);
    }
}

// "change-tournament" with the new pool and its nodes as its tree shows them (`with_nodes`), then
// "delete-tournament" with the pool it replaced.
template <class Pool, class WithNodes>
std::expected<void, AppError> announce_redraw(DbSession& session, ec::PoolRedraw<Pool> outcome,
                                              WithNodes with_nodes) {
    if (outcome.new_tournament) {
        const auto class_id = outcome.new_tournament->event_class_id;
        auto payload = TRY(with_nodes(session.db(), std::move(*outcome.new_tournament)));
        TRY(announce_pool(session, std::move(payload), class_id));
    }
    if (outcome.replaced_tournament) {
        const auto class_id = outcome.replaced_tournament->event_class_id;
        TRY(announce_deleted_pool(session, std::move(*outcome.replaced_tournament), class_id));
    }
    return {};
}
[[nodiscard]] std::expected<void, AppError> announce_redraw(DbSession& session, ec::KumiteRedraw outcome) {
    return announce_redraw(session, std::move(outcome),
                           [](models::Connection& db,
                              models::KumiteTournament pool) -> std::expected<models::KumiteData, AppError> {
                               auto nodes =
                                   TRY(models::kumite_tournaments::list_kumite_brackets(db, pool.id));
                               return models::KumiteData{std::move(pool), std::move(nodes)};
                           });
}
[[nodiscard]] std::expected<void, AppError> announce_redraw(DbSession& session, ec::KataRedraw outcome) {
    return announce_redraw(
        session, std::move(outcome),
        [](models::Connection& db,
           models::KataTournament pool) -> std::expected<models::KataTournamentWithBrackets, AppError> {
            auto nodes = TRY(models::kata_tournaments::load_kata_tournament_brackets(db, pool));
            return models::KataTournamentWithBrackets{std::move(pool), std::move(nodes)};
        });
}
[[nodiscard]] std::expected<void, AppError> announce_redraw(DbSession& session,
                                                            ec::KumiteGroupRedraw outcome) {
    return announce_redraw(
        session, ec::KumiteRedraw(std::move(outcome)),
        [](models::Connection& db, models::KumiteTournament pool)
            -> std::expected<models::KumiteGroupTournamentWithBrackets, AppError> {
            auto nodes = TRY(models::kumite_group_brackets::list_kumite_group_brackets(db, pool.id));
            return models::KumiteGroupTournamentWithBrackets{std::move(pool), std::move(nodes)};
        });
}
[[nodiscard]] std::expected<void, AppError> announce_redraw(DbSession&, std::monostate) {
    return {};
}

}  // namespace

std::expected<std::vector<models::MedalAwardeeWithTeam>, AppError> get_medals(DbSession& session,
                                                                              std::int64_t event_class_id) {
    auto& db = session.db();
    const auto event_class = TRY(models::find_event_class(db, event_class_id));
    return TRY(models::list_event_class_medals(db, event_class));
}

std::expected<void, AppError> recheck_medals(DbSession& session, std::int64_t event_class_id) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        const auto event_class = TRY(models::find_event_class(db, event_class_id));
        models::Sql clear;
        models::write_delete_medal_awardees_by_event_class(clear, event_class.id);
        TRY(models::execute(db, clear));
        TRY(ec::recompute_event_class_medals(db, event_class));
        if (main_window_open(session)) TRY(announce_medals(session, event_class.id));
        return {};
    });
}

std::expected<void, AppError> redraw_sub_pools(DbSession& session, std::int64_t event_class_id,
                                               std::int64_t pool) {
    return session.transaction([&]() -> std::expected<void, AppError> {
        auto& db = session.db();
        const auto event_class = TRY(models::find_event_class(db, event_class_id));
        auto outcome = TRY(redraw(event_class, db, pool));
        if (!main_window_open(session)) return {};
        return std::visit([&](auto& o) { return announce_redraw(session, std::move(o)); }, outcome);
    });
}

void register_medal_commands(CommandTable& table) {
    table.add("get_medals", command(get_medals, database, key<std::int64_t>("eventClassId")));
    table.add("recheck_medals", command(recheck_medals, database, key<std::int64_t>("eventClassId")));
    table.add("redraw_sub_pools", command(redraw_sub_pools, database, key<std::int64_t>("eventClassId"),
                                          key<std::int64_t>("pool")));
}

}  // namespace quorvanel::app
