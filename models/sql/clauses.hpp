#pragma once
// The named WHERE clauses of the model queries, the joins with their table aliases, and the closing
// clauses (ordering, the bout renumbering term, conflict clauses). The three bracket trees (kata,
// kumite, team kumite) share one shape, described once by a NodeTree; their clauses differ only in it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"

namespace quorvanel::models {

// One bracket tree's tables and the columns its clauses and joins use.
struct NodeTree {
    TableView nodes;
    TableView pools;  // team-kumite pools are rows of kumite_tournaments
    Column id, tournament_id, match_num, parent_id, lft_uuid, rgt_uuid;
    // Who holds a node: the athlete (kata and kumite) or the contingent team (team kumite).
    Column participant;
    // Kata nodes of team kata hold a contingent team and no athlete; a decided kata pool's root holds
    // either.
    std::optional<Column> other_participant;
    Column pool_id, pool_event_class_id, pool_number;
    Column parent_node_id, parent_node_parent_id, parent_node_participant;
    Column grandparent_parent_id, grandparent_lft_uuid, grandparent_rgt_uuid;
};

template <class L, class P>
consteval NodeTree node_tree(const L& nodes, const P& pools, std::string_view tournament_fk,
                             std::string_view participant, std::optional<std::string_view> other) {
    const auto parent = nodes.as(tables::BRACKET_PARENT);
    const auto grandparent = nodes.as(tables::BRACKET_GRANDPARENT);
    return NodeTree{
        nodes.view(),
        pools.view(),
        nodes["id"],
        nodes[tournament_fk],
        nodes["match_num"],
        nodes["parent_id"],
        nodes["lft_uuid"],
        nodes["rgt_uuid"],
        nodes[participant],
        other ? std::optional<Column>(nodes[*other]) : std::nullopt,
        pools["id"],
        pools["event_class_id"],
        pools["pool"],
        parent["id"],
        parent["parent_id"],
        parent[participant],
        grandparent["parent_id"],
        grandparent["lft_uuid"],
        grandparent["rgt_uuid"],
    };
}

inline constexpr NodeTree KATA_TREE = node_tree(tables::kata_brackets, tables::kata_tournaments,
                                                "kata_tournament_id", "athlete_id", "contingent_team_id");
// Team kata read by the contingent team: a final's or a semifinal's loser is the team that differs
// from the one its parent holds (team nodes carry no athlete).
inline constexpr NodeTree KATA_TEAM_TREE =
    node_tree(tables::kata_brackets, tables::kata_tournaments, "kata_tournament_id", "contingent_team_id",
              "athlete_id");
inline constexpr NodeTree KUMITE_TREE = node_tree(tables::kumite_brackets, tables::kumite_tournaments,
                                                  "kumite_tournament_id", "athlete_id", std::nullopt);
inline constexpr NodeTree KUMITE_GROUP_TREE =
    node_tree(tables::kumite_group_brackets, tables::kumite_tournaments, "kumite_tournament_id", "team_id",
              std::nullopt);

// ---- conditions of the trees, shared by the named clauses and the composed queries ----

// The root holds a participant: "(`n`.`athlete_id` IS NOT NULL)", or for kata either holder.
[[nodiscard]] Condition holds_participant(const NodeTree& t);
// "((`pools`.`event_class_id` = ?) AND (`nodes`.`parent_id` IS NULL)) AND (holds_participant)": the
// decided roots of a class's pools, the first condition of the composed pool-winner queries.
[[nodiscard]] Condition decided_roots_of_class(const NodeTree& t, std::int64_t event_class_id);
// The decided roots of the class's pools numbered below (or from) a bound.
[[nodiscard]] Condition pool_winners_below(const NodeTree& t, std::int64_t event_class_id, std::int32_t pool);
[[nodiscard]] Condition pool_winners_from(const NodeTree& t, std::int64_t event_class_id, std::int32_t pool);
[[nodiscard]] Condition node_of_tournament_and_id(const NodeTree& t, std::string_view tournament_id,
                                                  std::string_view id);
[[nodiscard]] Condition node_of_tournament_and_match_num(const NodeTree& t, std::string_view tournament_id,
                                                         std::int32_t match_num);
// The nodes numbered above `after` and at most `up_to`.
[[nodiscard]] Condition nodes_in_match_range(const NodeTree& t, std::string_view tournament_id,
                                             std::int32_t after, std::int32_t up_to);
[[nodiscard]] Condition tournament_root(const NodeTree& t, std::string_view tournament_id);
// The same row as tournament_root, with its terms the other way round.
[[nodiscard]] Condition root_of_tournament(const NodeTree& t, std::string_view tournament_id);
// The other child of the node's parent; a node without a parent binds NULL and selects nothing.
[[nodiscard]] Condition sibling(const NodeTree& t, std::string_view id,
                                const std::optional<std::string>& parent_id);
[[nodiscard]] Condition final_loser(const NodeTree& t, std::string_view tournament_id);
[[nodiscard]] Condition semifinal_loser_of_pool(const NodeTree& t, std::int64_t event_class_id,
                                                std::int32_t pool);

// ---- the named WHERE clauses: " WHERE (", the condition, ")" ----

// kata_brackets
void write_where_kata_bracket_id(Sql& s, std::string_view id);
inline constexpr auto& write_where_kata_bracket_id_for_lookup = write_where_kata_bracket_id;
inline constexpr auto& write_where_kata_bracket_id_for_participant_update = write_where_kata_bracket_id;
void write_where_kata_bracket_of_tournament_and_id(Sql& s, std::string_view tournament_id,
                                                   std::string_view id);
void write_where_kata_brackets_of_tournament(Sql& s, std::string_view tournament_id);
void write_where_kata_bracket_of_tournament_and_match_num(Sql& s, std::string_view tournament_id,
                                                          std::int32_t match_num);
void write_where_kata_brackets_in_match_range(Sql& s, std::string_view tournament_id, std::int32_t after,
                                              std::int32_t up_to);
void write_where_kata_tournament_root(Sql& s, std::string_view tournament_id);
void write_where_root_kata_bracket_of_tournament(Sql& s, std::string_view tournament_id);
void write_where_kata_brackets_with_parent_in(Sql& s, std::span<const std::string> parent_ids);
void write_where_kata_bracket_sibling(Sql& s, std::string_view id,
                                      const std::optional<std::string>& parent_id);
void write_where_kata_final_loser(Sql& s, std::string_view tournament_id);
void write_where_kata_semifinal_loser_of_pool(Sql& s, std::int64_t event_class_id, std::int32_t pool);
void write_where_kata_pool_winners_below(Sql& s, std::int64_t event_class_id, std::int32_t pool);
void write_where_kata_pool_winners_from(Sql& s, std::int64_t event_class_id, std::int32_t pool);

// kumite_brackets
void write_where_kumite_bracket_id(Sql& s, std::string_view id);
inline constexpr auto& write_where_kumite_bracket_id_for_lookup = write_where_kumite_bracket_id;
inline constexpr auto& write_where_kumite_bracket_id_for_participant_update = write_where_kumite_bracket_id;
void write_where_kumite_bracket_of_tournament_and_id(Sql& s, std::string_view tournament_id,
                                                     std::string_view id);
void write_where_kumite_brackets_of_tournament(Sql& s, std::string_view tournament_id);
void write_where_kumite_bracket_of_tournament_and_match_num(Sql& s, std::string_view tournament_id,
                                                            std::int32_t match_num);
void write_where_kumite_brackets_in_match_range(Sql& s, std::string_view tournament_id, std::int32_t after,
                                                std::int32_t up_to);
void write_where_kumite_tournament_root(Sql& s, std::string_view tournament_id);
void write_where_root_kumite_bracket_of_tournament(Sql& s, std::string_view tournament_id);
void write_where_kumite_brackets_with_parent_in(Sql& s, std::span<const std::string> parent_ids);
void write_where_kumite_bracket_sibling(Sql& s, std::string_view id,
                                        const std::optional<std::string>& parent_id);
void write_where_kumite_final_loser(Sql& s, std::string_view tournament_id);
void write_where_kumite_semifinal_loser_of_pool(Sql& s, std::int64_t event_class_id, std::int32_t pool);
// Has no upper bound: pools from 100 on whose root holds a participant are selected too. Callers that
// want the elimination pools only keep the rows of pools below 100.
void write_where_kumite_pool_winners_below(Sql& s, std::int64_t event_class_id, std::int32_t pool);
void write_where_kumite_pool_winners_from(Sql& s, std::int64_t event_class_id, std::int32_t pool);

// kumite_group_brackets
void write_where_kumite_group_bracket_id(Sql& s, std::string_view id);
inline constexpr auto& write_where_kumite_group_bracket_id_for_lookup = write_where_kumite_group_bracket_id;
inline constexpr auto& write_where_kumite_group_bracket_id_for_team_update =
    write_where_kumite_group_bracket_id;
void write_where_kumite_group_bracket_of_tournament_and_id(Sql& s, std::string_view tournament_id,
                                                           std::string_view id);
void write_where_kumite_group_brackets_of_tournament(Sql& s, std::string_view tournament_id);
void write_where_kumite_group_bracket_of_tournament_and_match_num(Sql& s, std::string_view tournament_id,
                                                                  std::int32_t match_num);
void write_where_kumite_group_brackets_in_match_range(Sql& s, std::string_view tournament_id,
                                                      std::int32_t after, std::int32_t up_to);
void write_where_kumite_group_tournament_root(Sql& s, std::string_view tournament_id);
void write_where_kumite_group_brackets_with_parent_in(Sql& s, std::span<const std::string> parent_ids);
void write_where_kumite_group_bracket_sibling(Sql& s, std::string_view id,
                                              const std::optional<std::string>& parent_id);
void write_where_kumite_group_final_loser(Sql& s, std::string_view tournament_id);
void write_where_kumite_group_semifinal_loser_of_pool(Sql& s, std::int64_t event_class_id, std::int32_t pool);
void write_where_kumite_group_pool_winners_below(Sql& s, std::int64_t event_class_id, std::int32_t pool);
void write_where_kumite_group_pool_winners_from(Sql& s, std::int64_t event_class_id, std::int32_t pool);

// kumite_group_matches
void write_where_kumite_group_match_id(Sql& s, std::string_view id);
void write_where_kumite_group_matches_of_bracket(Sql& s, std::string_view bracket_id);
void write_where_kumite_group_matches_after_match_num(Sql& s, std::string_view bracket_id,
                                                      std::int32_t match_num);
// The bout in which the side stands on the left or the right; binds the side's id twice.
void write_where_kumite_group_match_of_side(Sql& s, std::string_view side_id);

// kumite_group_sides, kumite_group_scores
void write_where_kumite_group_side_id(Sql& s, std::string_view id);
void write_where_kumite_group_score_id(Sql& s, std::string_view id);
void write_where_kumite_group_scores_of_sides_in(Sql& s, std::span<const std::string> side_ids);

// kata_bracket_scores
void write_where_kata_bracket_score_id(Sql& s, std::string_view id);
void write_where_kata_bracket_scores_of_bracket(Sql& s, std::string_view bracket_id);
void write_where_kata_bracket_score_of_bracket_and_jury(Sql& s, std::string_view bracket_id,
                                                        std::int32_t jury);

// kumite_score_histories
void write_where_kumite_score_history_id(Sql& s, std::string_view id);
void write_where_kumite_score_histories_of_bracket(Sql& s, std::string_view bracket_id);

// kata_tournaments, kumite_tournaments
void write_where_kata_tournament_id(Sql& s, std::string_view id);
void write_where_kata_tournaments_of_event_class(Sql& s, std::int64_t event_class_id);
inline constexpr auto& write_where_kata_tournaments_of_event_class_for_medals =
    write_where_kata_tournaments_of_event_class;
void write_where_kata_tournament_of_class_and_pool(Sql& s, std::int64_t event_class_id, std::int32_t pool);
inline constexpr auto& write_where_kata_tournament_of_class_and_pool_for_lookup =
    write_where_kata_tournament_of_class_and_pool;
void write_where_kata_tournament_of_pool_and_class(Sql& s, std::int32_t pool, std::int64_t event_class_id);
void write_where_kata_tournaments_of_class_in_pools(Sql& s, std::int64_t event_class_id,
                                                    std::span<const std::int32_t> pools);
void write_where_kumite_tournament_id(Sql& s, std::string_view id);
void write_where_kumite_tournaments_of_event_class(Sql& s, std::int64_t event_class_id);
inline constexpr auto& write_where_kumite_tournaments_of_event_class_for_medals =
    write_where_kumite_tournaments_of_event_class;
void write_where_kumite_tournament_of_class_and_pool(Sql& s, std::int64_t event_class_id, std::int32_t pool);
inline constexpr auto& write_where_kumite_tournament_of_class_and_pool_for_lookup =
    write_where_kumite_tournament_of_class_and_pool;
void write_where_kumite_tournament_of_pool_and_class(Sql& s, std::int32_t pool, std::int64_t event_class_id);
void write_where_kumite_tournaments_of_class_in_pools(Sql& s, std::int64_t event_class_id,
                                                      std::span<const std::int32_t> pools);

// events, event_classes, contingent_teams, athlete_team, medal_awardees
void write_where_event_id(Sql& s, std::int64_t id);
void write_where_event_class_id(Sql& s, std::int64_t id);
void write_where_contingent_team_id(Sql& s, std::int32_t id);
inline constexpr auto& write_where_contingent_team_id_for_group = write_where_contingent_team_id;
void write_where_contingent_teams_of_event_class(Sql& s, std::int64_t event_class_id);
void write_where_athlete_team_id(Sql& s, std::int32_t id);
void write_where_athlete_team_of_team(Sql& s, std::int32_t team_id);
void write_where_athlete_team_of_teams_in(Sql& s, std::span<const std::int32_t> team_ids);
void write_where_medal_awardee_id(Sql& s, std::string_view id);
void write_where_medal_awardees_of_event_class(Sql& s, std::int64_t event_class_id);
void write_where_medal_awardee_of_class_category_awardee(Sql& s, std::int64_t event_class_id,
                                                         std::string_view category, std::int32_t awardee_id);

// ---- joins: the FROM source without its outermost pair, which the statement writes ----

// The node with its pool.
[[nodiscard]] std::string join_tournament(const NodeTree& t);
// The node with its parent, as `bracket_parent`.
[[nodiscard]] std::string join_parent(const NodeTree& t);
// The node with its pool, its parent and its grandparent (`bracket_grandparent`), whose left or right
// child the parent is.
enum class Side { Left, Right };
[[nodiscard]] std::string join_parent_of_grandparent(const NodeTree& t, Side side);

void write_join_kata_brackets_tournament(Sql& s);
void write_join_kumite_brackets_tournament(Sql& s);
void write_join_kumite_group_brackets_tournament(Sql& s);
void write_join_kata_brackets_parent(Sql& s);
void write_join_kumite_brackets_parent(Sql& s);
void write_join_kumite_group_brackets_parent(Sql& s);
void write_join_kata_brackets_parent_right_of_grandparent(Sql& s);
void write_join_kata_brackets_parent_left_of_grandparent(Sql& s);
void write_join_kumite_brackets_parent_right_of_grandparent(Sql& s);
void write_join_kumite_brackets_parent_left_of_grandparent(Sql& s);
void write_join_kumite_group_brackets_parent_right_of_grandparent(Sql& s);
void write_join_kumite_group_brackets_parent_left_of_grandparent(Sql& s);
void write_left_join_kata_brackets_contingent_team(Sql& s);
void write_left_join_kumite_group_brackets_contingent_team(Sql& s);
// The bout with both sides and the two team members who fight them.
void write_join_kumite_group_matches_sides_and_members(Sql& s);

// " FROM (", the join, ")".
void write_from_join(Sql& s, void (*join)(Sql&));

// ---- closing clauses ----

// "(`kumite_group_matches`.`match_num` - ?)", the step bound as a 32-bit integer.
void write_match_num_minus(Sql& s, std::int32_t step);

// " ON CONFLICT (`a`, `b`) DO UPDATE SET " and the items; " DO NOTHING" when there are none.
struct SetItem {
    std::string_view column;
    BoundValue value;
};
void write_on_conflict(Sql& s, std::span<const std::string_view> target, std::span<const SetItem> items);

}  // namespace quorvanel::models
