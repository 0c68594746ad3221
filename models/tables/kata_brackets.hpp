#pragma once
// The statements of the kata_brackets table: the nodes of a kata tree (athletes and contingent teams
// alike). Lookups of a node, the upcoming matches, the standings joins of the kata status engine, the
// insert of a node and the updates of a decided match, a total score, a kata and a scoring mode.
//
// Below the statements, the operations on nodes that the kata commands and engines run: lookups of a
// node, its sides, its pool, its neighbours and upcoming matches, its marks and its team; the stores of
// a total, a kata and a scoring mode; and the insert of a downloaded draw's nodes. They take the
// connection the calling command holds under the database lock and open no transaction of their own
// (except the all-or-nothing list insert). Lists that carry teams read all members with one statement.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/json/json_composites.hpp"
#include "models/sql/changesets.hpp"
#include "models/sql/readers.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/kata_tournaments.hpp"
#include "models/tables/records.hpp"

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

// ---- operations ----

// Not found when no node has the id.
[[nodiscard]] std::expected<KataBracket, DbError> find_kata_bracket(Connection& db, std::string_view id);
// The node as stored now, with its contingent team and that team's members (null without a team, also
// when the team's row is gone); not found when the node's row is gone.
[[nodiscard]] std::expected<KataBracketWithTeam, DbError> find_kata_bracket_with_team(
    Connection& db, const KataBracket& node);
// The match numbered one above / one below within the node's pool; absent for a node without a
// match number, at the ends of the pool, and without a query when the number would leave 32 bits.
[[nodiscard]] std::expected<std::optional<KataBracket>, DbError> find_next_kata_match(
    Connection& db, const KataBracket& node);
[[nodiscard]] std::expected<std::optional<KataBracket>, DbError> find_previous_kata_match(
    Connection& db, const KataBracket& node);
// (aka, ao): the nodes of the match's pool named by lft_uuid and rgt_uuid, aka read first; a missing
// side (an entrant node has none) is not found.
[[nodiscard]] std::expected<std::pair<KataBracket, KataBracket>, DbError> find_kata_match_sides(
    Connection& db, const KataBracket& match);
// The pool the node belongs to; not found when its row is gone.
[[nodiscard]] std::expected<KataTournament, DbError> find_kata_bracket_tournament(Connection& db,
                                                                                  const KataBracket& node);
// The next `count` matches after `match` in its pool, by match number, each with its two sides and
// their teams; a match whose side cannot be found is left out. Empty for a node without a match number.
[[nodiscard]] std::expected<std::vector<KataUpcomingBracket>, DbError> list_upcoming_kata_matches(
    Connection& db, const KataBracket& match, std::int32_t count);
// The node's jury marks by ascending jury number.
[[nodiscard]] std::expected<std::vector<KataBracketScore>, DbError> list_kata_bracket_scores(
    Connection& db, const KataBracket& node);
// The contingent team that holds the node, with its members; absent for a node without one, not found
// when the team's row is missing.
[[nodiscard]] std::expected<std::optional<ContingentTeamMembers>, DbError> find_kata_bracket_team(
    Connection& db, const KataBracket& node);

// Nodes read with their contingent team, each team given its members; one statement reads the members
// of every team in the list, whatever its length.
[[nodiscard]] std::expected<std::vector<KataBracketWithTeam>, DbError> attach_kata_teams(
    Connection& db, std::vector<KataBracketTeamRow> rows);

// Stores the total on the node and, once stored, in `node.total_score`.
[[nodiscard]] std::expected<void, DbError> set_kata_total_score(Connection& db, KataBracket& node,
                                                                float total);
// Stores NULL as the node's total and, once stored, empties `node.total_score`.
[[nodiscard]] std::expected<void, DbError> clear_kata_total_score(Connection& db, KataBracket& node);
// Stores the kata (form) a side performs; the caller's record is left as it was.
[[nodiscard]] std::expected<void, DbError> save_bracket_kata(Connection& db, const KataBracket& node,
                                                             std::string_view kata);
// Stores the match's scoring mode and, once stored, in `node.scoring_mode`.
[[nodiscard]] std::expected<void, DbError> save_kata_scoring_mode(Connection& db, KataBracket& node,
                                                                  std::string_view mode);

// The insertable form of a node: the record itself, whose absent columns the insert leaves out.
[[nodiscard]] inline const KataBracket& new_kata_bracket_row(const KataBracket& node) {
    return node;
}
// Stores nodes exactly as given (ids, links, status, totals), one statement each in list order, and
// answers the stored rows in that order. All or nothing: at the first failure none of the list stays.
[[nodiscard]] std::expected<std::vector<KataBracket>, DbError> insert_kata_brackets(
    Connection& db, std::span<const KataBracket> nodes);

}  // namespace kata_brackets
}  // namespace quorvanel::models
