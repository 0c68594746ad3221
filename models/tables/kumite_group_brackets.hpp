#pragma once
// The statements of the kumite_group_brackets table: the nodes of a team-kumite tree (a team slot, or
// a team match when it has a match number). Lookups of a node, with its contingent team or without,
// the upcoming matches, the standings joins of the team-kumite status engine, the insert of a node,
// and the updates of a decided team match; also the score entries of listed bout sides.
//
// Beside the statements, the operations on the nodes: lookups, the node with its team, the bouts of a
// match node with their sides and points, the whole tree of a pool, and the bout count of a team (the
// score of a match node's child: how many bouts that team has won in the match). They run on the
// connection the calling command holds and open no transaction: a command wraps its writes in its
// savepoint, so a failure leaves nothing half done.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/json/json_composites.hpp"
#include "models/sql/clauses.hpp"
#include "models/sql/readers.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/contingent_teams.hpp"
#include "models/tables/records.hpp"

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

// SELECT kumite_group_scores.* FROM kumite_group_scores WHERE (kumite_group_side_id IN (?, ...))
// ORDER BY kumite_group_scores.rowid ASC: in the order they were scored; (1=0) for none.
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

// The bout count of the match node's left (lft_uuid) or right (rgt_uuid) child, reached through the
// match node's id, the texts' one value: raised by one, lowered by one, or the child read back (by
// column name). A NULL count counts as 0.
[[nodiscard]] const std::string& raise_team_bout_count_text(Side side);
[[nodiscard]] const std::string& lower_team_bout_count_text(Side side);
[[nodiscard]] const std::string& select_bout_team_text(Side side);

// ---- operations ----

// Not found when no node has the id.
[[nodiscard]] std::expected<KumiteGroupBracket, DbError> find_kumite_group_bracket(Connection& db,
                                                                                   std::string_view id);
// The node of the same pool numbered one above (next) or one below (previous); none for a team slot
// (no match number, nothing is read) or when there is no such node. Only "not found" means none.
[[nodiscard]] std::expected<std::optional<KumiteGroupBracket>, DbError> find_next_kumite_group_bracket(
    Connection& db, const KumiteGroupBracket& node);
[[nodiscard]] std::expected<std::optional<KumiteGroupBracket>, DbError> find_previous_kumite_group_bracket(
    Connection& db, const KumiteGroupBracket& node);
// The (aka, ao) children of a match node within its own pool; either missing is "not found" (a team
// slot has none).
[[nodiscard]] std::expected<std::pair<KumiteGroupBracket, KumiteGroupBracket>, DbError>
find_kumite_group_bracket_children(Connection& db, const KumiteGroupBracket& node);
// One child by its id alone: exactly "lft" names the left child, any other text the right one.
[[nodiscard]] std::expected<KumiteGroupBracket, DbError> find_kumite_group_bracket_child(
    Connection& db, const KumiteGroupBracket& node, std::string_view side);
// The node with its contingent team and the team's members (team null when the node holds none or
// its team row is gone).
[[nodiscard]] std::expected<KumiteGroupBracketWithTeam, DbError> load_full_kumite_group_bracket(
    Connection& db, std::string_view id);
// Every node of the pool (none for an unknown pool), in the engine's order.
[[nodiscard]] std::expected<std::vector<KumiteGroupBracket>, DbError> list_kumite_group_brackets(
    Connection& db, std::string_view kumite_tournament_id);
// Stores the nodes of a downloaded pool, all or none, and gives them as stored, in list order.
[[nodiscard]] std::expected<std::vector<KumiteGroupBracket>, DbError> insert_kumite_group_bracket(
    Connection& db, std::span<const KumiteGroupBracket> nodes);

// Takes one bout back from a team: its count lowered by one, never below 0 (a count already at 0, or
// NULL, is left as it is). On success the node holds the count as stored.
[[nodiscard]] std::expected<void, DbError> decrement_kumite_group_bracket_score(Connection& db,
                                                                                KumiteGroupBracket& node);
// The first row of a hand-written statement with the one bound id, read by column name.
[[nodiscard]] std::expected<KumiteGroupBracket, DbError> load_kumite_group_bracket_by_sql(
    Connection& db, std::string_view text, std::string_view id);
// The bout count of the match node's child on `side` raised by one / lowered by one (never below 0),
// and that child as stored. A match node without a child there is "not found".
[[nodiscard]] std::expected<KumiteGroupBracket, DbError> raise_team_bout_count(Connection& db,
                                                                               std::string_view match_node_id,
                                                                               Side side);
[[nodiscard]] std::expected<KumiteGroupBracket, DbError> lower_team_bout_count(Connection& db,
                                                                               std::string_view match_node_id,
                                                                               Side side);

// The node's contingent team with its members; none when the node holds no team or the team row is
// gone.
[[nodiscard]] std::expected<std::optional<ContingentTeamMembers>, DbError> load_kumite_group_bracket_team(
    Connection& db, const KumiteGroupBracket& node);
// One bout with both sides, their fighters, and each side's own points picked out of the loaded ones.
[[nodiscard]] KumiteGroupMatchData assemble_kumite_group_match(
    KumiteGroupMatchWithSides row, std::span<const KumiteGroupScore> left_points,
    std::span<const KumiteGroupScore> right_points);
// The bouts of the listed match nodes with both sides, fighters and points, by node in list order and
// within a node by bout number: a fixed number of statements however many bouts and points there are.
// A bout that lacks a side or a fighter is an error, never left out, since the interface addresses
// bouts by their position.
[[nodiscard]] std::expected<std::vector<std::vector<KumiteGroupMatchData>>, DbError>
load_kumite_group_matches_of_nodes(Connection& db, std::span<const std::string> node_ids);
[[nodiscard]] std::expected<std::vector<KumiteGroupMatchData>, DbError> load_kumite_group_bracket_matches(
    Connection& db, const KumiteGroupBracket& node);
// Up to `n` matches of the node's pool numbered after it, ascending, each with its two children and
// their teams (the match itself without team and bouts); a match whose children are not both stored
// is left out. None for a team slot.
[[nodiscard]] std::expected<std::vector<KumiteGroupBracketWithSides>, DbError>
list_upcoming_kumite_group_brackets(Connection& db, const KumiteGroupBracket& node, std::int32_t n);

// The pool of a team-kumite node; not found when no pool has the id.
[[nodiscard]] std::expected<KumiteTournament, DbError> find_group_bracket_tournament(Connection& db,
                                                                                     std::string_view id);
// Every node of the pool, highest match number first (team slots last), each with its team and
// members and its bouts.
[[nodiscard]] std::expected<std::vector<KumiteGroupBracketData>, DbError> load_group_tournament_brackets(
    Connection& db, const KumiteTournament& pool);

}  // namespace kumite_group_brackets
}  // namespace quorvanel::models
