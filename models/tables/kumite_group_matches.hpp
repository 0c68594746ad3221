#pragma once
// The statements of the kumite_group_matches table: the bouts of a team match. A bout by id or by one
// of its sides, the bouts of a match node with both sides and both team members, the insert of a bout,
// the renumbering of the later bouts when one is removed, and its removal (its sides stay).
//
// The operations on a bout: adding one with its two sides, removing one (the point of its result
// given back, the later bouts renumbered), and taking its result back. No transaction of their own:
// the calling command's savepoint keeps their several writes together.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/json/json_composites.hpp"
#include "models/sql/readers.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

namespace tables {
// A bout insert leaves the two time stamps NULL.
inline constexpr auto kumite_group_match_insert = layout<KumiteGroupMatch>(
    "kumite_group_matches", col("id", &KumiteGroupMatch::id),
    col("kumite_group_bracket_id", &KumiteGroupMatch::kumite_group_bracket_id),
    col("match_num", &KumiteGroupMatch::match_num), col("lft_side_id", &KumiteGroupMatch::lft_side_id),
    col("rgt_side_id", &KumiteGroupMatch::rgt_side_id));
}  // namespace tables

namespace kumite_group_matches {

// SELECT kumite_group_matches.* FROM kumite_group_matches WHERE (kumite_group_matches.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupMatch> write_select_kumite_group_matches_by_id(std::string_view id);
// ... WHERE ((lft_side_id = ?) OR (rgt_side_id = ?)) LIMIT ?: the bout a side stands in.
[[nodiscard]] Lookup<KumiteGroupMatch> write_select_kumite_group_match_by_side(std::string_view side_id);
// The bouts of a match node with both sides and both members (inner joins: a bout missing any of them
// is not returned).
[[nodiscard]] Listing<KumiteGroupMatchWithSides> write_select_kumite_group_matches_with_sides(
    std::string_view kumite_group_bracket_id);
// The same for the bouts of several match nodes: ... WHERE (kumite_group_bracket_id IN (?, ...)).
[[nodiscard]] Listing<KumiteGroupMatchWithSides> write_select_kumite_group_matches_with_sides_of_brackets(
    std::span<const std::string> kumite_group_bracket_ids);
// SELECT kumite_group_matches.* ... WHERE (kumite_group_bracket_id IN (?, ...)): every bout of the
// nodes, whatever its sides.
[[nodiscard]] Listing<KumiteGroupMatch> write_select_kumite_group_matches_of_brackets(
    std::span<const std::string> kumite_group_bracket_ids);
// INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id)
// VALUES (?, ?, ?, ?, ?) RETURNING kumite_group_matches.*
[[nodiscard]] Lookup<KumiteGroupMatch> write_insert_kumite_group_matches(const KumiteGroupMatch& bout);
// UPDATE kumite_group_matches SET match_num = (kumite_group_matches.match_num - ?) WHERE
// ((kumite_group_bracket_id = ?) AND (match_num > ?)): the bouts after `match_num` move down by `step`.
[[nodiscard]] Change write_shift_kumite_group_match_numbers(std::int32_t step,
                                                            std::string_view kumite_group_bracket_id,
                                                            std::int32_t match_num);
// DELETE FROM kumite_group_matches WHERE (kumite_group_matches.id = ?)
[[nodiscard]] Change write_delete_kumite_group_matches_by_id(std::string_view id);

// ---- operations ----

// Not found when no bout has the id.
[[nodiscard]] std::expected<KumiteGroupMatch, DbError> find_kumite_group_match(Connection& db,
                                                                               std::string_view id);
// Stores the left side, the right side and the bout, and gives the bout with both sides, each with its
// fighter as stored in athlete_team (whatever fighter the argument carried) and no points. A bout
// whose side ids are not those of the two sides is refused before anything is written; a fighter
// without an athlete_team row is "not found".
[[nodiscard]] std::expected<KumiteGroupMatchData, DbError> create_kumite_group_match(
    Connection& db, const KumiteGroupMatch& bout, const KumiteGroupSideData& left,
    const KumiteGroupSideData& right);
// Removes the bout: the team that won it loses that bout from its count, the later bouts of the same
// team match move down by one, and the bout row goes (its sides and their points stay). A missing
// match node, child or side is "not found" before anything is written.
[[nodiscard]] std::expected<void, DbError> delete_kumite_group_match(Connection& db,
                                                                     const KumiteGroupMatch& bout);
// Takes the bout's result back: both statuses cleared and the winning team's count lowered by one.
// Gives the team node whose count changed, or none when the bout had no winner (nothing to take
// back, no count changes).
[[nodiscard]] std::expected<std::optional<KumiteGroupBracket>, DbError> revert_kumite_group_match_status(
    Connection& db, const KumiteGroupMatch& bout);
// Stores the bouts of a downloaded draw (the five insert columns), all or none, in list order.
[[nodiscard]] std::expected<std::vector<KumiteGroupMatch>, DbError> insert_kumite_group_match(
    Connection& db, std::span<const KumiteGroupMatch> bouts);

}  // namespace kumite_group_matches
}  // namespace quorvanel::models
