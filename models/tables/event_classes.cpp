/*
 * Builds and runs the statements that read and insert classes, and builds the lookups of the root
 * node of a kata or kumite draw. A class to be inserted is first cut down to a NewEventClass,
 * while reads and the row an insert gives back are full EventClass values. Both pool overloads end
 * in the same lookup by class id.
 */
#include "models/tables/event_classes.hpp"

#include "models/sql/clauses.hpp"

namespace quorvanel::models {

NewEventClass NewEventClass::from(const EventClass& c) {
    // The values are matched to the fields by position, so this order must follow the declaration
    // in NewEventClass. Many neighbours are strings, and swapping two of them would still compile
    // and store them in the wrong columns.
    return {c.id,
            c.event_id,
            c.name,
            c.type_,
            c.category,
            c.sub_category,
            c.botb,
            c.checksum,
            c.referchange_mode,
            c.tournament_system};
}

namespace event_classes {

Lookup<EventClass> write_select_event_classes_by_id(std::int64_t id) {
    return lookup_where<tables::event_classes>([&](Sql& s) { write_where_event_class_id(s, id); });
}

Lookup<EventClass> write_insert_event_classes(const NewEventClass& event_class) {
    // The second layout supplies the columns to write, and the first describes the complete row
    // that comes back.
    return insert_returning<tables::event_classes, tables::new_event_classes>(event_class);
}

Lookup<KataBracket> write_select_kata_bracket_root(std::string_view kata_tournament_id) {
    return lookup_where<tables::kata_brackets>(
        [&](Sql& s) { write_where_root_kata_bracket_of_tournament(s, kata_tournament_id); });
}

Lookup<KumiteBracket> write_select_kumite_bracket_root(std::string_view kumite_tournament_id) {
    return lookup_where<tables::kumite_brackets>(
        [&](Sql& s) { write_where_root_kumite_bracket_of_tournament(s, kumite_tournament_id); });
}

}  // namespace event_classes

std::expected<EventClass, DbError> find_event_class(Connection& db, std::int64_t id) {
    return run(db, event_classes::write_select_event_classes_by_id(id));
}

std::expected<EventClass, DbError> load_event_class(Connection& db, const KumiteTournament& pool) {
    return find_event_class(db, pool.event_class_id);
}

std::expected<EventClass, DbError> load_event_class(Connection& db, const KataTournament& pool) {
    return find_event_class(db, pool.event_class_id);
}

}  // namespace quorvanel::models
