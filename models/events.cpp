#include "models/events.hpp"

#include <array>

#include "models/clauses.hpp"

namespace quorvanel::models::events {

Lookup<Event> write_select_events_by_id(std::int64_t id) {
    return lookup_where<tables::events>([&](Sql& s) { write_where_event_id(s, id); });
}

Lookup<Event> write_upsert_events(const Event& event) {
    Sql s = insert_values<tables::events>(event);
    constexpr std::array<std::string_view, 1> target{"id"};
    const std::array items{SetItem{"name", text_value(event.name)}};
    write_on_conflict(s, target, items);
    write_returning(s, tables::events.view());
    return {std::move(s), decode_table_row<tables::events>};
}

}  // namespace quorvanel::models::events
