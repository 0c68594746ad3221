/*
 * Reads an event by id and stores one with an upsert. The functions taking an Sql append the
 * statement text and its values to it; both the direct calls through query_first and the Lookup
 * builders at the end use them, so the two routes share the same SQL.
 */
#include "models/tables/events.hpp"

#include "models/sql/clauses.hpp"
#include "models/sql/decode.hpp"

namespace quorvanel::models {

void write_select_events_by_id(Sql& s, std::int64_t id, std::int64_t limit) {
    write_select_from(s, tables::events.view());
    write_where(s, eq(tables::events["id"], id));
    write_limit(s, limit);
}

void write_event_upsert_values(Sql& s, const Event& e) {
    write_insert_values(s, tables::events, e);
}

void write_upsert_events(Sql& s, const Event& e) {
    // The clauses are appended in the order SQL demands: insert, values, conflict rule, returning
    // list.
    s.sql("INSERT").sql(" INTO ").ident(tables::events.name).sql(" ");
    write_event_upsert_values(s, e);
    const std::string_view target[] = {"id"};
    // Only the name is set on a conflict: if id 5 is stored as "Cup" and arrives as "Open", the
    // row becomes "Open" and its other columns stay.
    const SetItem items[] = {{"name", text_value(e.name)}};
    write_on_conflict(s, target, items);
    write_returning(s, tables::events.view());
    s.no_cache();
}

std::expected<Event, DbError> find_event(Connection& db, std::int64_t id) {
    Sql s;
    write_select_events_by_id(s, id, 1);
    return query_first(db, s, decode_event_row);
}

std::expected<Event, DbError> find_event_of_event_class(Connection& db, const EventClass& event_class) {
    return find_event(db, event_class.event_id);
}

std::expected<Event, DbError> upsert_event(Connection& db, const Event& e) {
    Sql s;
    write_upsert_events(s, e);
    return query_first(db, s, decode_event_row);
}

}  // namespace quorvanel::models

namespace quorvanel::models::events {

Lookup<Event> write_select_events_by_id(std::int64_t id) {
    Sql s;
    // The qualifier picks the outer function that writes into s, not the one being defined, which
    // shares its name.
    models::write_select_events_by_id(s, id, 1);
    return {std::move(s), decode_event_row};
}

Lookup<Event> write_upsert_events(const Event& event) {
    Sql s;
    models::write_upsert_events(s, event);
    return {std::move(s), decode_event_row};
}

}  // namespace quorvanel::models::events
