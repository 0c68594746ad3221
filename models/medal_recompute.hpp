#pragma once
// The medal winners of a class worked out anew from the present state of its pools, for every
// sub-category and tournament system of kata and kumite classes. Only inserts: the caller deletes the
// class's medal rows first and runs both in one savepoint, so a failure leaves the old rows.

#include <expected>
#include <vector>

#include "models/db_error.hpp"
#include "models/records.hpp"
#include "models/sqlite.hpp"

namespace quorvanel::models::event_classes {

// The inserted rows in insertion order: for a regular class the bronze rows of the follow-up pools
// first, then those of the elimination or final pools. Not found when the class's event is missing,
// or a regular class with one elimination pool has no pool 0. A class of another type or
// sub-category gets nothing.
[[nodiscard]] std::expected<std::vector<MedalAwardee>, DbError> recompute_event_class_medals(
    Connection& db, const EventClass& event_class);

}  // namespace quorvanel::models::event_classes
