#pragma once
// Events and event classes as the online event service gives them: the insertable forms of a class,
// the insert of a list of classes, an event stored with its classes, an event's class list brought in
// line with the service, and a class with its pools. No transaction is opened here: the command's
// savepoint makes each write all or nothing, so a failed call can be retried with the same payload.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/json/json_payloads.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// Each class as it stands, its own event_id included; the draw times are not part of a new class.
[[nodiscard]] std::vector<NewEventClass> to_new_event_classes(std::span<const EventClass> classes);
// Each class under `event_id`, whatever event it names itself.
[[nodiscard]] std::vector<NewEventClass> collect_classes_to_add(std::span<const EventClass> classes,
                                                                std::int64_t event_id);

// One insert per class in list order; the stored rows, or the first failure with none of the list kept.
[[nodiscard]] std::expected<std::vector<EventClass>, DbError> insert_event_classes(
    Connection& db, std::span<const NewEventClass> classes);

// Stores the event (a stored one only takes the new name) and then its classes; gives the event as
// stored.
[[nodiscard]] std::expected<Event, DbError> save_event_with_classes(Connection& db, const Event& event,
                                                                    std::span<const EventClass> classes);

// Adds the classes under `event_id`, then deletes those of `to_delete` that belong to that event.
// A failing addition comes before any deletion.
[[nodiscard]] std::expected<void, DbError> sync_event_classes(Connection& db, std::int64_t event_id,
                                                              std::span<const EventClass> to_add,
                                                              std::span<const std::int64_t> to_delete);

// The class with its pools: its kumite pools when its type is exactly "kumite" (team kumite
// included), its kata pools otherwise.
[[nodiscard]] std::expected<EventClassWithTournaments, DbError> load_event_class_with_tournaments(
    Connection& db, std::int64_t event_class_id);

}  // namespace quorvanel::models
