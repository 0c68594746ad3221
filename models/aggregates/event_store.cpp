#include "models/aggregates/event_store.hpp"

#include "models/db/expected.hpp"
#include "models/sql/runnable.hpp"
#include "models/aggregates/class_loaders.hpp"
#include "models/aggregates/class_store.hpp"
#include "models/tables/event_classes.hpp"
#include "models/tables/events.hpp"

namespace quorvanel::models {

std::vector<NewEventClass> to_new_event_classes(std::span<const EventClass> classes) {
    std::vector<NewEventClass> out;
    out.reserve(classes.size());
    for (const auto& c : classes) out.push_back(NewEventClass::from(c));
    return out;
}

std::vector<NewEventClass> collect_classes_to_add(std::span<const EventClass> classes,
                                                  std::int64_t event_id) {
    auto out = to_new_event_classes(classes);
    for (auto& c : out) c.event_id = event_id;
    return out;
}

std::expected<std::vector<EventClass>, DbError> insert_event_classes(Connection& db,
                                                                     std::span<const NewEventClass> classes) {
    return insert_all(db, classes, event_classes::write_insert_event_classes);
}

std::expected<Event, DbError> save_event_with_classes(Connection& db, const Event& event,
                                                      std::span<const EventClass> classes) {
    Event stored = TRY(upsert_event(db, event));
    const auto rows = to_new_event_classes(classes);
    TRY(insert_event_classes(db, rows));
    return stored;
}

std::expected<void, DbError> sync_event_classes(Connection& db, std::int64_t event_id,
                                                std::span<const EventClass> to_add,
                                                std::span<const std::int64_t> to_delete) {
    const auto rows = collect_classes_to_add(to_add, event_id);
    TRY(insert_event_classes(db, rows));
    Sql s;
    write_delete_event_classes_by_event_and_ids(s, event_id, to_delete);
    TRY(execute(db, s));
    return {};
}

std::expected<EventClassWithTournaments, DbError> load_event_class_with_tournaments(
    Connection& db, std::int64_t event_class_id) {
    EventClass event_class = TRY(find_event_class(db, event_class_id));
    if (is_kumite_class(event_class)) {
        auto pools = TRY(load_kumite_tournaments_of_event_class(db, event_class.id));
        return EventClassWithTournaments{std::move(event_class), std::move(pools)};
    }
    auto pools = TRY(load_kata_tournaments_of_event_class(db, event_class.id));
    return EventClassWithTournaments{std::move(event_class), std::move(pools)};
}

}  // namespace quorvanel::models
