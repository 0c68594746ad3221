#include "src/handlers/bracket_events.hpp"

#include "models/db/expected.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/medal_awardees.hpp"

namespace quorvanel::app {

bool main_window_open(DbSession& session) {
    return session.app().window("main") != nullptr;
}

std::expected<void, AppError> announce_pool(DbSession& session,
                                            decltype(models::TournamentChange::tournament) pool,
                                            std::int64_t event_class_id) {
    auto event_class = TRY(models::find_event_class(session.db(), event_class_id));
    const models::TournamentChange change{std::move(pool), std::move(event_class)};
    session.emit_text("change-tournament", JsonText{models::write_json(change)});
    return {};
}

std::expected<void, AppError> announce_deleted_pool(DbSession& session,
                                                    decltype(models::TournamentDeletion::tournament) pool,
                                                    std::int64_t event_class_id) {
    auto event_class = TRY(models::find_event_class(session.db(), event_class_id));
    const models::TournamentDeletion deletion{std::move(pool), models::clone_event_class(event_class)};
    session.emit_text("delete-tournament", JsonText{models::write_json(deletion)});
    return {};
}

std::expected<void, AppError> announce_medals(DbSession& session, std::int64_t event_class_id) {
    auto event_class = TRY(models::find_event_class(session.db(), event_class_id));
    auto medals = TRY(models::list_event_class_medals(session.db(), event_class));
    const models::MedalAwardeesChange change{std::move(event_class), std::move(medals)};
    session.emit_text("change-medal-awardees", JsonText{models::write_json(change)});
    return {};
}

}  // namespace quorvanel::app
