#pragma once
// The statements of the kumite_brackets table: the nodes of a kumite tree. Lookups of a node, the
// upcoming matches, the standings joins of the kumite status engine, the insert of a node and the
// updates of a decided match, a score, a penalty and the video-review allowance.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/sql/changesets.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kumite_brackets {

// The participant of a side node, as its match node takes it when the side wins.
[[nodiscard]] KumiteBracketParticipant participant_of(const KumiteBracket& side);

// SELECT kumite_brackets.* FROM kumite_brackets WHERE (kumite_brackets.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_brackets_by_id(std::string_view id);
// ... WHERE ((kumite_tournament_id = ?) AND (id = ?)) LIMIT ?
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_bracket_by_tournament_and_id(
    std::string_view tournament_id, std::string_view id);
// ... WHERE ((kumite_tournament_id = ?) AND (match_num = ?)) LIMIT ?
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_bracket_by_match_num(std::string_view tournament_id,
                                                                             std::int32_t match_num);
// ... WHERE ((kumite_tournament_id = ?) AND (parent_id IS NULL)) LIMIT ?
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_bracket_root(std::string_view tournament_id);
// ... WHERE (kumite_tournament_id = ?)
[[nodiscard]] Listing<KumiteBracket> write_select_kumite_brackets_by_tournament(
    std::string_view tournament_id);
// The `count` matches after match `match_num`, by match number.
[[nodiscard]] Listing<KumiteBracket> write_select_kumite_brackets_match_range(std::string_view tournament_id,
                                                                              std::int32_t match_num,
                                                                              std::int32_t count);
// ... WHERE (kumite_brackets.parent_id IN (?, ...)); (1=0) for none.
[[nodiscard]] Listing<KumiteBracket> write_select_kumite_brackets_by_parents(
    std::span<const std::string> parent_ids);

// The standings joins, as for kata; a root counts as decided only when it holds an athlete.
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_left_semifinal_loser(std::int64_t event_class_id,
                                                                             std::int32_t pool);
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_right_semifinal_loser(std::int64_t event_class_id,
                                                                              std::int32_t pool);
[[nodiscard]] Lookup<KumiteBracket> write_select_kumite_final_loser(std::string_view tournament_id);
[[nodiscard]] Listing<KumiteBracket> write_select_kumite_pool_winners_below(std::int64_t event_class_id,
                                                                            std::int32_t bound);
// Has no upper bound: decided roots of pools from 100 on come after the elimination pools.
[[nodiscard]] Listing<KumiteBracket> write_select_kumite_pool_winners_from(std::int64_t event_class_id,
                                                                           std::int32_t bound);

// INSERT INTO kumite_brackets (present columns) VALUES (...) RETURNING kumite_brackets.*
[[nodiscard]] Lookup<KumiteBracket> write_insert_kumite_brackets(const KumiteBracket& node);

// UPDATE kumite_brackets SET status = ? WHERE (kumite_brackets.id = ?) [RETURNING ...]
[[nodiscard]] Lookup<KumiteBracket> write_update_kumite_bracket_status_returning(
    const std::optional<std::string>& status, std::string_view id);
[[nodiscard]] Change write_update_kumite_bracket_status(const std::optional<std::string>& status,
                                                        std::string_view id);
// UPDATE kumite_brackets SET status = ? WHERE ((id IS NOT ?) AND (parent_id = ?)) RETURNING ...
[[nodiscard]] Lookup<KumiteBracket> write_update_kumite_sibling_status(
    std::string_view status, std::string_view id, const std::optional<std::string>& parent_id);
// UPDATE kumite_brackets SET athlete_id = ?, ..., vr_status = ? WHERE (kumite_brackets.id = ?)
[[nodiscard]] Lookup<KumiteBracket> write_update_kumite_bracket_participant_returning(
    const KumiteBracketParticipant& participant, std::string_view id);
[[nodiscard]] Change write_update_kumite_bracket_participant(const KumiteBracketParticipant& participant,
                                                             std::string_view id);
// UPDATE kumite_brackets SET score = ? / c1 = ? / vr_status = ? WHERE (kumite_brackets.id = ?)
[[nodiscard]] Change write_update_kumite_brackets_score(std::int32_t score, std::string_view id);
[[nodiscard]] Change write_update_kumite_brackets_c1(const std::optional<std::string>& c1,
                                                     std::string_view id);
[[nodiscard]] Change write_update_kumite_brackets_vr_status(bool vr_status, std::string_view id);

}  // namespace quorvanel::models::kumite_brackets
