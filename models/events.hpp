#pragma once
// The statements of the events table: an event by its id, and the upsert that stores an event as the
// online event service gives it.

#include <cstdint>

#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models::events {

// SELECT events.* FROM events WHERE (events.id = ?) LIMIT ?
[[nodiscard]] Lookup<Event> write_select_events_by_id(std::int64_t id);

// INSERT INTO events (id, name, tournament_system, game_rule, created_at[, updated_at]) VALUES (...)
// ON CONFLICT (id) DO UPDATE SET name = ? RETURNING events.*
// A stored event keeps everything but its name; the row as stored is returned either way.
[[nodiscard]] Lookup<Event> write_upsert_events(const Event& event);

}  // namespace quorvanel::models::events
