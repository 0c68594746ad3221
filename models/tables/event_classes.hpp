#pragma once
// The statements of the event_classes table: a class by its id and the insert of a class that the
// online event service gives; and the class-wide lookups of pools and roots that the medal
// recomputation and the redraws run in their own condition order.

#include <cstdint>
#include <expected>
#include <string_view>

#include "models/sql/runnable.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// What a class insert writes: the class as the service gives it, without the two draw times, which a
// new class never has.
struct NewEventClass {
    std::int64_t id = 0;
    std::int64_t event_id = 0;
    std::string name;
    std::string type_;
    std::string category;
    std::string sub_category;
    bool botb = false;
    std::string checksum;
    std::string referchange_mode;
    std::string tournament_system;

    [[nodiscard]] static NewEventClass from(const EventClass& c);
};

namespace tables {
inline constexpr auto new_event_classes = layout<NewEventClass>(
    "event_classes", col("id", &NewEventClass::id), col("event_id", &NewEventClass::event_id),
    col("name", &NewEventClass::name), col("type", &NewEventClass::type_),
    col("category", &NewEventClass::category), col("sub_category", &NewEventClass::sub_category),
    col("botb", &NewEventClass::botb), col("checksum", &NewEventClass::checksum),
    col("referchange_mode", &NewEventClass::referchange_mode),
    col("tournament_system", &NewEventClass::tournament_system));
}  // namespace tables

namespace event_classes {

// SELECT event_classes.* FROM event_classes WHERE (event_classes.id = ?) LIMIT ?
[[nodiscard]] Lookup<EventClass> write_select_event_classes_by_id(std::int64_t id);

// INSERT INTO event_classes (the ten columns) VALUES (...) RETURNING event_classes.*
[[nodiscard]] Lookup<EventClass> write_insert_event_classes(const NewEventClass& event_class);

// The same texts as the pool module's.
using kata_tournaments::write_select_kata_tournament_by_class_and_pool;
using kata_tournaments::write_select_kata_tournaments_by_event_class;

// SELECT kata_brackets.* FROM kata_brackets WHERE ((kata_brackets.parent_id IS NULL) AND
// (kata_brackets.kata_tournament_id = ?)) LIMIT ?
[[nodiscard]] Lookup<KataBracket> write_select_kata_bracket_root(std::string_view kata_tournament_id);
// The same over kumite_brackets.
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_bracket_root(std::string_view kumite_tournament_id);

}  // namespace event_classes

[[nodiscard]] std::expected<EventClass, DbError> find_event_class(Connection& db, std::int64_t id);
// The class a pool belongs to; a missing class is "not found".
[[nodiscard]] std::expected<EventClass, DbError> load_event_class(Connection& db,
                                                                  const KumiteTournament& pool);
[[nodiscard]] std::expected<EventClass, DbError> load_event_class(Connection& db, const KataTournament& pool);
[[nodiscard]] inline EventClass clone_event_class(const EventClass& event_class) {
    return event_class;
}

}  // namespace quorvanel::models
