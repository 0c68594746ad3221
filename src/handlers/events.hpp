#pragma once
// The commands of events and event classes: the events stored on this machine, an event stored with
// its classes from the online event service, a class with its pools, an event's class list brought in
// line with the service, a class's downloaded draw stored whole or merged in part, and a class's full
// data for its upload. Each write command runs its writes in one savepoint, so a failure leaves the
// database as it was; none of them emits a window event (the interface reloads what it shows).

#include <cstdint>
#include <expected>
#include <vector>

#include "models/json/json_draw.hpp"
#include "models/tables/records.hpp"
#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

[[nodiscard]] std::expected<JsonText, AppError> get_events(DbSession& session);
[[nodiscard]] std::expected<JsonText, AppError> get_event(DbSession& session, std::int64_t event_id);
[[nodiscard]] std::expected<JsonText, AppError> save_event(DbSession& session, models::Event event,
                                                           std::vector<models::EventClass> event_classes);

[[nodiscard]] std::expected<JsonText, AppError> get_event_classes(DbSession& session, std::int64_t event_id);
[[nodiscard]] std::expected<JsonText, AppError> get_event_class(DbSession& session,
                                                                std::int64_t event_class_id);
[[nodiscard]] std::expected<void, AppError> sync_event_classes(DbSession& session, std::int64_t event_id,
                                                               std::vector<models::EventClass> to_add,
                                                               std::vector<std::int64_t> to_delete);

// When the class already holds pools of the draw's kind and `overwrite` is true, the database is first
// copied into the backups folder; the old pools are then replaced in the same savepoint that stores
// the new ones, so a failing draw leaves the old one (and the copy).
[[nodiscard]] std::expected<void, AppError> save_event_class_brackets(DbSession& session,
                                                                      models::SaveEventClassBrackets data,
                                                                      bool overwrite);
[[nodiscard]] std::expected<void, AppError> partial_save_event_class_brackets(
    DbSession& session, models::PartialSaveEventClassBrackets data);
[[nodiscard]] std::expected<JsonText, AppError> get_event_class_full_data(DbSession& session,
                                                                          std::int64_t event_class_id);

void register_event_commands(CommandTable& table);

}  // namespace quorvanel::app
