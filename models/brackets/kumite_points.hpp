#pragma once
// The operations on one kumite side while its match runs: its running score with the
// history of points behind it, its penalty level and its video-review allowance. They run on the
// connection the calling command holds under the database lock and open no transaction of their own:
// a command that makes two writes wraps them in its savepoint, so a score never stands without its entry.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

namespace kumite_brackets {

// Stores the node's total raised by the kind's points and inserts the entry; on success `node.score`
// holds the new total. A total that would leave 32 bits is refused before anything is written.
[[nodiscard]] std::expected<KumiteScoreHistory, DbError> add_kumite_bracket_score(KumiteBracket& node,
                                                                                  Connection& db,
                                                                                  std::string kind,
                                                                                  std::int32_t time);
// Stores the node's total lowered by the entry's points and deletes the entry; on success `node.score`
// holds the new total. There is no lower bound: a total may fall below zero.
[[nodiscard]] std::expected<void, DbError> remove_kumite_bracket_score(KumiteBracket& node, Connection& db,
                                                                       const KumiteScoreHistory& entry);

// Stores the penalty level (NULL for none) and, on success, copies it into `node.c1`.
[[nodiscard]] std::expected<void, DbError> set_kumite_penalty(Connection& db, KumiteBracket& node,
                                                              const std::optional<std::string>& penalty);
// Stores whether the side may still ask for video review; the caller's record is left as it was.
[[nodiscard]] std::expected<void, DbError> set_kumite_vr_status(Connection& db, const KumiteBracket& node,
                                                                bool value);

}  // namespace kumite_brackets
}  // namespace quorvanel::models
