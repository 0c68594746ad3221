#pragma once
// The statements of the kumite_group_brackets table: the nodes of a team-kumite tree (a team slot, or
// a team match when it has a match number). Lookups of a node, with its contingent team or without,
// the upcoming matches, the standings joins of the team-kumite status engine, the insert of a node,
// and the updates of a decided team match; also the score entries of listed bout sides.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/contingent_teams.hpp"
#include "models/readers.hpp"
#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models {

// What moves a team into a match node, or takes it out again (no team, the review allowance back).
struct KumiteGroupBracketTeam {
    std::optional<std::int32_t> team_id;
    bool vr_status = true;
};

namespace tables {
inline constexpr auto kumite_group_bracket_team =
    layout<KumiteGroupBracketTeam>("kumite_group_brackets", col("team_id", &KumiteGroupBracketTeam::team_id),
                                   col("vr_status", &KumiteGroupBracketTeam::vr_status));
// The values a node insert writes: updated_at stays NULL and vr_status takes its default.
inline constexpr auto kumite_group_bracket_insert = layout<KumiteGroupBracket>(
    "kumite_group_brackets", col("id", &KumiteGroupBracket::id), col("team_id", &KumiteGroupBracket::team_id),
    col("kumite_tournament_id", &KumiteGroupBracket::kumite_tournament_id),
    col("match_num", &KumiteGroupBracket::match_num), col("status", &KumiteGroupBracket::status),
    col("score", &KumiteGroupBracket::score), col("parent_id", &KumiteGroupBracket::parent_id),
    col("lft_uuid", &KumiteGroupBracket::lft_uuid), col("rgt_uuid", &KumiteGroupBracket::rgt_uuid),
    col("created_at", &KumiteGroupBracket::created_at));
}  // namespace tables

namespace kumite_group_brackets {

// SELECT kumite_group_brackets.* FROM kumite_group_brackets WHERE (kumite_group_brackets.id = ?) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_brackets_by_id(std::string_view id);
// ... WHERE ((kumite_tournament_id = ?) AND (id = ?)) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_bracket_by_tournament_and_id(
    std::string_view tournament_id, std::string_view id);
// ... WHERE ((kumite_tournament_id = ?) AND (match_num = ?)) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_bracket_by_match_num(
    std::string_view tournament_id, std::int32_t match_num);
// ... WHERE ((kumite_tournament_id = ?) AND (parent_id IS NULL)) LIMIT ?
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_bracket_root(
    std::string_view tournament_id);
// ... WHERE (kumite_tournament_id = ?)
[[nodiscard]] Listing<KumiteGroupBracket> write_select_kumite_group_brackets_by_tournament(
    std::string_view tournament_id);
// The `count` matches after match `match_num`, by match number.
[[nodiscard]] Listing<KumiteGroupBracket> write_select_kumite_group_brackets_match_range(
    std::string_view tournament_id, std::int32_t match_num, std::int32_t count);
// ... WHERE (parent_id IN (?, ...)); (1=0) for none.
[[nodiscard]] Listing<KumiteGroupBracket> write_select_kumite_group_brackets_by_parents(
    std::span<const std::string> parent_ids);

// SELECT kumite_group_brackets.*, contingent_teams.* FROM (kumite_group_brackets LEFT OUTER JOIN
// contingent_teams ON (kumite_group_brackets.team_id = contingent_teams.id)) WHERE ...: one node by id;
// every node of a pool, highest match number first (team slots last).
[[nodiscard]] Lookup<KumiteGroupBracketTeamRow> write_select_kumite_group_bracket_with_team_by_id(
    std::string_view id);
[[nodiscard]] Listing<KumiteGroupBracketTeamRow> write_select_kumite_group_brackets_with_teams_by_tournament(
    std::string_view tournament_id);

using contingent_teams::write_select_contingent_teams_by_id;

// SELECT kumite_group_scores.* FROM kumite_group_scores WHERE (kumite_group_side_id IN (?, ...));
// (1=0) for none.
[[nodiscard]] Listing<KumiteGroupScore> write_select_kumite_group_scores_by_sides(
    std::span<const std::string> side_ids);

// The standings joins: decided roots (holding a team) of a class's pools below or from a bound, by
// pool number; the losing team of the left or right semifinal of a class's pool; the runner-up of a
// pool's final.
[[nodiscard]] Listing<KumiteGroupBracket> write_select_kumite_group_pool_winners_below(
    std::int64_t event_class_id, std::int32_t bound);
[[nodiscard]] Listing<KumiteGroupBracket> write_select_kumite_group_pool_winners_from(
    std::int64_t event_class_id, std::int32_t bound);
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_left_semifinal_loser(
    std::int64_t event_class_id, std::int32_t pool);
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_right_semifinal_loser(
    std::int64_t event_class_id, std::int32_t pool);
[[nodiscard]] Lookup<KumiteGroupBracket> write_select_kumite_group_final_loser(
    std::string_view tournament_id);

// INSERT INTO kumite_group_brackets (present columns) VALUES (...) RETURNING kumite_group_brackets.*
[[nodiscard]] Lookup<KumiteGroupBracket> write_insert_kumite_group_brackets(const KumiteGroupBracket& node);

// UPDATE kumite_group_brackets SET status = ? WHERE (kumite_group_brackets.id = ?) [RETURNING ...]
[[nodiscard]] Change write_update_kumite_group_bracket_status(const std::optional<std::string>& status,
                                                              std::string_view id);
[[nodiscard]] Lookup<KumiteGroupBracket> write_update_kumite_group_bracket_status_returning(
    const std::optional<std::string>& status, std::string_view id);
// UPDATE kumite_group_brackets SET status = ? WHERE ((id IS NOT ?) AND (parent_id = ?)) RETURNING ...
[[nodiscard]] Lookup<KumiteGroupBracket> write_update_kumite_group_sibling_status(
    std::string_view status, std::string_view id, const std::optional<std::string>& parent_id);
// UPDATE kumite_group_brackets SET team_id = ?, vr_status = ? WHERE (kumite_group_brackets.id = ?)
[[nodiscard]] Lookup<KumiteGroupBracket> write_update_kumite_group_bracket_team_returning(
    const KumiteGroupBracketTeam& team, std::string_view id);
[[nodiscard]] Change write_update_kumite_group_bracket_team(const KumiteGroupBracketTeam& team,
                                                            std::string_view id);
// UPDATE kumite_group_brackets SET score = ? WHERE (kumite_group_brackets.id = ?)
[[nodiscard]] Change write_update_kumite_group_brackets_score(std::int32_t score, std::string_view id);

}  // namespace kumite_group_brackets
}  // namespace quorvanel::models
