#pragma once
// The statements of the events table: an event by its id, and the upsert that stores an event as the
// online event service gives it.

#include <cstdint>
#include <expected>

#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::events {

// SELECT events.* FROM events WHERE (events.id = ?) LIMIT ?
[[nodiscard]] Lookup<Event> write_select_events_by_id(std::int64_t id);

// INSERT INTO events (id, name, tournament_system, game_rule, created_at[, updated_at]) VALUES (...)
// ON CONFLICT (id) DO UPDATE SET name = ? RETURNING events.*
// A stored event keeps everything but its name; the row as stored is returned either way.
[[nodiscard]] Lookup<Event> write_upsert_events(const Event& event);

}  // namespace quorvanel::models::events

namespace quorvanel::models {

// "SELECT <events> FROM `events` WHERE (`events`.`id` = ?) LIMIT ?"
void write_select_events_by_id(Sql& s, std::int64_t id, std::int64_t limit);
// "(`id`, ..., `created_at`[, `updated_at`]) VALUES (?, ...)"
void write_event_upsert_values(Sql& s, const Event& e);
// The insert, " ON CONFLICT (`id`) DO UPDATE SET `name` = ?" and the bare RETURNING list.
void write_upsert_events(Sql& s, const Event& e);

[[nodiscard]] std::expected<Event, DbError> find_event(Connection& db, std::int64_t id);
[[nodiscard]] std::expected<Event, DbError> find_event_of_event_class(Connection& db,
                                                                      const EventClass& event_class);
// Inserts the event, or on an existing id changes its name only; gives the row as it now stands.
[[nodiscard]] std::expected<Event, DbError> upsert_event(Connection& db, const Event& e);

}  // namespace quorvanel::models
