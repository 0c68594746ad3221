/*
 * Writes each events statement through the shared helper of the same name and pairs the SQL with
 * decode_event_row, without running it.
 */
#include "models/events.hpp"

#include "models/helpers.hpp"

namespace quorvanel::models::events {

Lookup<Event> write_select_events_by_id(std::int64_t id) {
    Sql s;
    models::write_select_events_by_id(s, id, 1);
    return {std::move(s), decode_event_row};
}

Lookup<Event> write_upsert_events(const Event& event) {
    Sql s;
    models::write_upsert_events(s, event);
    return {std::move(s), decode_event_row};
}

}  // namespace quorvanel::models::events
