#pragma once
// The redraws of a regular class's follow-up pools from the results stored now: the semifinal pools
// 100 and 101, the repechage ladders 1000 and 1001, the bronze final 1002 and the final 10000, on any
// of the three trees. Each removes the class's pool of that number (its nodes go with it) and stores
// a new one when its entrants are all known: the entrants the bracket engine draws the pool from. No
// transaction of their own: the command runs one inside its savepoint, so a failure after the removal keeps
// the old pool.

#include <expected>
#include <optional>
#include <string_view>
#include <variant>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::event_classes {

template <class Pool>
struct PoolRedraw {
    std::optional<Pool> new_tournament;       // the pool stored; none when nothing could be drawn
    std::optional<Pool> replaced_tournament;  // the class's pool of that number before the redraw
};
using KumiteRedraw = PoolRedraw<KumiteTournament>;
using KataRedraw = PoolRedraw<KataTournament>;
struct KumiteGroupRedraw : PoolRedraw<KumiteTournament> {};
// Kumite, kata or team-kumite tables redrawn, or the class is not redrawn at all (nothing changed).
using SubPoolRedraw = std::variant<KumiteRedraw, KataRedraw, KumiteGroupRedraw, std::monostate>;

inline constexpr std::string_view LEFT_SIDE = "lft";

// The side text "lft" gives the lower pool of the pair (100, 1000); any other text the higher.
[[nodiscard]] std::expected<SubPoolRedraw, DbError> redraw_semifinal_pool(const EventClass& event_class,
                                                                          Connection& db,
                                                                          std::string_view side);
[[nodiscard]] std::expected<SubPoolRedraw, DbError> redraw_final_pool(const EventClass& event_class,
                                                                      Connection& db);
[[nodiscard]] std::expected<SubPoolRedraw, DbError> redraw_repechage_pool(const EventClass& event_class,
                                                                          Connection& db,
                                                                          std::string_view side);
[[nodiscard]] std::expected<SubPoolRedraw, DbError> redraw_bronze_final_pool(const EventClass& event_class,
                                                                             Connection& db);

}  // namespace quorvanel::models::event_classes
