#pragma once
// The statements of the kata_brackets table: the nodes of a kata tree (athletes and contingent teams
// alike). Lookups of a node, the upcoming matches, the standings joins of the kata status engine, the
// insert of a node and the updates of a decided match, a total score, a kata and a scoring mode.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/changesets.hpp"
#include "models/kata_tournaments.hpp"
#include "models/readers.hpp"
#include "models/records.hpp"
#include "models/runnable.hpp"

namespace quorvanel::models {

namespace kata_brackets {

// The participant of a side node, as its match node takes it when the side wins.
[[nodiscard]] KataBracketParticipant participant_of(const KataBracket& side);

// SELECT kata_brackets.* FROM kata_brackets WHERE (kata_brackets.id = ?) LIMIT ?
[[nodiscard]] Lookup<KataBracket> write_select_kata_brackets_by_id(std::string_view id);
inline constexpr auto& write_select_kata_bracket_node_by_id = write_select_kata_brackets_by_id;
// ... WHERE ((kata_tournament_id = ?) AND (id = ?)) LIMIT ?
[[nodiscard]] Lookup<KataBracket> write_select_kata_bracket_by_tournament_and_id(
    std::string_view tournament_id, std::string_view id);
// ... WHERE ((kata_tournament_id = ?) AND (match_num = ?)) LIMIT ?
[[nodiscard]] Lookup<KataBracket> write_select_kata_bracket_by_match_num(std::string_view tournament_id,
                                                                         std::int32_t match_num);
// ... WHERE ((kata_tournament_id = ?) AND (parent_id IS NULL)) LIMIT ?
[[nodiscard]] Lookup<KataBracket> write_select_kata_bracket_root(std::string_view tournament_id);
using kata_tournaments::write_select_kata_tournament_by_class_and_pool;
// The `count` matches after match `match_num` of a pool, by match number: match_num > m and
// match_num <= m + count.
[[nodiscard]] Listing<KataBracket> write_select_kata_brackets_match_range(std::string_view tournament_id,
                                                                          std::int32_t match_num,
                                                                          std::int32_t count);

// Nodes with their contingent team (none for an athlete's node):
// SELECT kata_brackets.*, contingent_teams.* FROM (kata_brackets LEFT OUTER JOIN contingent_teams ON
// (kata_brackets.contingent_team_id = contingent_teams.id)) WHERE ...
// one node by id; every node of a pool, highest match number first (unnumbered nodes last); the
// children of listed nodes ((1=0) for none).
[[nodiscard]] Lookup<KataBracketTeamRow> write_select_kata_bracket_with_team_by_id(std::string_view id);
[[nodiscard]] Listing<KataBracketTeamRow> write_select_kata_brackets_with_teams_by_tournament(
    std::string_view tournament_id);
[[nodiscard]] Listing<KataBracketTeamRow> write_select_kata_brackets_with_teams_by_parents(
    std::span<const std::string> parent_ids);

// The standings joins: the losing side of the left or right semifinal of a class's pool, the
// runner-up of a pool's final, and the decided roots (an athlete or a team) of the class's pools
// numbered below or from a bound, by pool number.
[[nodiscard]] Lookup<KataBracket> write_select_kata_left_semifinal_loser(std::int64_t event_class_id,
                                                                         std::int32_t pool);
[[nodiscard]] Lookup<KataBracket> write_select_kata_right_semifinal_loser(std::int64_t event_class_id,
                                                                          std::int32_t pool);
[[nodiscard]] Lookup<KataBracket> write_select_kata_final_loser(std::string_view tournament_id);
[[nodiscard]] Listing<KataBracket> write_select_kata_pool_winners_below(std::int64_t event_class_id,
                                                                        std::int32_t bound);
[[nodiscard]] Listing<KataBracket> write_select_kata_pool_winners_from(std::int64_t event_class_id,
                                                                       std::int32_t bound);

// INSERT INTO kata_brackets (present columns) VALUES (...) RETURNING kata_brackets.*
[[nodiscard]] Lookup<KataBracket> write_insert_kata_brackets(const KataBracket& node);

// UPDATE kata_brackets SET status = ? WHERE (kata_brackets.id = ?) [RETURNING kata_brackets.*]
[[nodiscard]] Lookup<KataBracket> write_update_kata_bracket_status_returning(
    const std::optional<std::string>& status, std::string_view id);
[[nodiscard]] Change write_update_kata_bracket_status(const std::optional<std::string>& status,
                                                      std::string_view id);
// UPDATE kata_brackets SET status = ? WHERE ((id IS NOT ?) AND (parent_id = ?)) RETURNING ...
// `status` is the sibling's new status (sibling_status_after of the decided node's).
[[nodiscard]] Lookup<KataBracket> write_update_kata_sibling_status(
    std::string_view status, std::string_view id, const std::optional<std::string>& parent_id);
// UPDATE kata_brackets SET athlete_id = ?, ..., contingent_team_id = ? WHERE (kata_brackets.id = ?)
[[nodiscard]] Lookup<KataBracket> write_update_kata_bracket_participant_returning(
    const KataBracketParticipant& participant, std::string_view id);
[[nodiscard]] Change write_update_kata_bracket_participant(const KataBracketParticipant& participant,
                                                           std::string_view id);
// UPDATE kata_brackets SET total_score = ? WHERE (kata_brackets.id = ?): a total, or NULL.
[[nodiscard]] Change write_update_kata_brackets_total_score(float total_score, std::string_view id);
[[nodiscard]] Change write_clear_kata_brackets_total_score(std::string_view id);
// UPDATE kata_brackets SET kata = ? / scoring_mode = ? WHERE (kata_brackets.id = ?)
[[nodiscard]] Change write_update_kata_brackets_kata(std::string_view kata, std::string_view id);
[[nodiscard]] Change write_update_kata_brackets_scoring_mode(std::string_view scoring_mode,
                                                             std::string_view id);

}  // namespace kata_brackets
}  // namespace quorvanel::models
