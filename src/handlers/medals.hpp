#pragma once
// The medal commands of the event-class screen (the medal list, and its rebuild from the pools) and
// the redraw of one follow-up pool of a regular class. The commands that write run in one savepoint;
// their events go out only after the commit, and only while "main" is open.

#include <cstdint>
#include <expected>
#include <vector>

#include "models/json/json_composites.hpp"
#include "src/app_error.hpp"
#include "src/db_session.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// The class's medals, gold first, team classes with their teams and members.
[[nodiscard]] std::expected<std::vector<models::MedalAwardeeWithTeam>, AppError> get_medals(
    DbSession& session, std::int64_t event_class_id);
// Deletes the class's medal rows and works them out anew from its pools, in one savepoint: a failure
// leaves the old rows as they were. Announces the new list with "change-medal-awardees".
[[nodiscard]] std::expected<void, AppError> recheck_medals(DbSession& session, std::int64_t event_class_id);
// Draws one follow-up pool again: 100 and 101 the semifinals, 1000 and 1001 the repechage ladders,
// 1002 the bronze final, any other number the final. "change-tournament" for the new pool, then
// "delete-tournament" for the replaced one.
[[nodiscard]] std::expected<void, AppError> redraw_sub_pools(DbSession& session, std::int64_t event_class_id,
                                                             std::int64_t pool);

void register_medal_commands(CommandTable& table);

}  // namespace quorvanel::app
