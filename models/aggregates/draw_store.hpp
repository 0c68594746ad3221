#pragma once
// A class's draw as the online event service delivers it, stored in the local database: the whole draw
// of a download (its times, medals, pools, nodes, jury marks, teams, bouts, sides and points) and the
// merge of a partial draw into the pools already stored. Every row keeps the id the service gave it,
// so the tree links stay as the service made them.
//
// Nothing here opens a transaction or takes a backup: the command runs the writes under one savepoint
// (so a payload that fails half-way leaves the database as it was) and, when stored pools are to be
// replaced, copies the database before opening it, since a copy cannot be made inside a transaction.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/db/datetime.hpp"
#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/json/json_draw.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// What the class already holds of the kind the draw brings, and what becomes of it.
enum class StoredPools {
    None,     // nothing stored: the draw is stored whole
    Keep,     // pools stored and kept: only the class's times and medals change
    Replace,  // pools stored and replaced: they (and, in team classes, the class's teams) go first
};

// Whether the class has pools of the draw's kind: kumite pools for a kumite or team-kumite draw, kata
// pools for a kata draw. Pools of the other kind are never looked at.
[[nodiscard]] std::expected<bool, DbError> holds_pools_of_kind(Connection& db, std::int64_t event_class_id,
                                                               const EventClassData& data);

// The download's writes in order: the class's downloaded_at (and drawn_at when the draw has one), its
// medals replaced by the draw's, then, unless stored pools are kept, the draw's pools by kind.
[[nodiscard]] std::expected<void, DbError> store_downloaded_draw(Connection& db,
                                                                 const SaveEventClassBrackets& draw,
                                                                 StoredPools stored,
                                                                 const DateTime& downloaded_at);

// The insert rows of a kumite pool's nodes: each node as sent, with the review allowance given back.
[[nodiscard]] std::vector<KumiteBracket> to_new_kumite_brackets(std::span<const KumiteBracket> nodes);
// The insert rows of a team-kumite pool's nodes, in node order (their team and bouts left aside).
[[nodiscard]] std::vector<KumiteGroupBracket> to_new_kumite_group_brackets(
    std::span<const KumiteGroupBracketData> nodes);
[[nodiscard]] std::vector<std::string> collect_group_side_ids(std::span<const KumiteGroupSide> sides);

[[nodiscard]] std::expected<void, DbError> store_kumite_pools(Connection& db,
                                                              std::span<const KumiteData> pools);
// The teams are stored with the first pool; none when `teams` is null.
[[nodiscard]] std::expected<void, DbError> store_kata_pools(
    Connection& db, std::span<const KataData> pools,
    const std::optional<std::vector<ContingentTeamMembers>>& teams);
// With the first pool the teams and their members are stored; while the class's pools are being
// replaced, rows with the downloaded team and member ids are removed first. Bout sides with the
// downloaded ids are removed node by node before the new ones are stored: sides hang on no pool, so
// those of pools replaced earlier are still there.
[[nodiscard]] std::expected<void, DbError> store_kumite_group_pools(
    Connection& db, std::span<const KumiteGroupData> pools,
    const std::optional<std::vector<ContingentTeamMembers>>& teams, bool replacing);

// ---- partial draws ----

struct PartialSaveOutcome {
    // Open nodes of stored pools that the payload's pool does not name; they were left as they were.
    std::vector<std::string> unmatched_open_nodes;
};

// Merges the payload's pools: a pool not stored yet is stored whole; in a stored pool every node that
// holds no participant (no athlete, and for kata no team either) takes the participant and state of
// the payload node with its id, when that node holds one. Nodes that hold a participant and the stored
// pool rows themselves are never changed.
[[nodiscard]] std::expected<PartialSaveOutcome, DbError> merge_partial_draw(
    Connection& db, const PartialEventClassData& data);

}  // namespace quorvanel::models
