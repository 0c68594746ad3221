#pragma once
// The statements of the kumite_group_matches table: the bouts of a team match. A bout by id or by one
// of its sides, the bouts of a match node with both sides and both team members, the insert of a bout,
// the renumbering of the later bouts when one is removed, and its removal (its sides stay).

#include <cstdint>
#include <string_view>

#include "models/readers.hpp"
#include "models/records.hpp"
#include "models/runnable.hpp"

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

}  // namespace kumite_group_matches
}  // namespace quorvanel::models
