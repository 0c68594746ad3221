#pragma once
// Everything the database holds of one class, for its upload to the online event service: its pools,
// their nodes, the kata jury marks or the team matches with their teams and bouts, and its medals.
// One statement per table and level; the rows are grouped into their owners in memory.

#include <cstdint>
#include <expected>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/json/json_payloads.hpp"

namespace quorvanel::models {

// "Kata" unless the class's type is exactly "kumite"; among kumite classes "KumiteGroup" when the
// category is exactly "group". A bout side, a side's athlete or a node's team that is not stored is
// "not found" rather than a record with a hole in it.
[[nodiscard]] std::expected<EventClassFullData, DbError> load_event_class_full_data(
    Connection& db, std::int64_t event_class_id);

}  // namespace quorvanel::models
