/*
 * Builds the statements for the nodes of a team-kumite tree. Plain node reads and updates go
 * through Nodes, and reads that also need the contingent team go through WithTeams, which decodes
 * a joined row. The score listing and the node insert use the general statement helpers instead.
 * Nothing is run here: the caller gets a Lookup, Listing or Change and executes it on its own
 * connection.
 */
#include "models/kumite_group_brackets.hpp"

#include "models/tree_statements.hpp"

namespace quorvanel::models::kumite_group_brackets {

using Nodes = detail::TreeStatements<KUMITE_GROUP_TREE, tables::kumite_group_brackets>;
using WithTeams =
    detail::NodesWithTeams<KUMITE_GROUP_TREE, tables::kumite_group_brackets,
                           write_left_join_kumite_group_brackets_contingent_team, KumiteGroupBracketTeamRow,
                           decode_kumite_group_bracket_team_row>;

Lookup<KumiteGroupBracket> write_select_kumite_group_brackets_by_id(std::string_view id) {
    return Nodes::by_id(id);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_bracket_by_tournament_and_id(
    std::string_view tournament_id, std::string_view id) {
    return Nodes::by_tournament_and_id(tournament_id, id);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_bracket_by_match_num(std::string_view tournament_id,
                                                                          std::int32_t match_num) {
    return Nodes::by_match_num(tournament_id, match_num);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_bracket_root(std::string_view tournament_id) {
    return Nodes::root(tournament_id);
}
Listing<KumiteGroupBracket> write_select_kumite_group_brackets_by_tournament(std::string_view tournament_id) {
    return Nodes::by_tournament(tournament_id);
}
Listing<KumiteGroupBracket> write_select_kumite_group_brackets_match_range(std::string_view tournament_id,
                                                                           std::int32_t match_num,
                                                                           std::int32_t count) {
    // Turns a start and a count into a start and a last number: match_num 4 and count 3 give the
    // bounds 4 and 7, so matches 5, 6 and 7. The addition saturates because a plain signed sum
    // near the int32 maximum would overflow, which is undefined behaviour.
    return Nodes::match_range(tournament_id, match_num, detail::saturating_add(match_num, count));
}
Listing<KumiteGroupBracket> write_select_kumite_group_brackets_by_parents(
    std::span<const std::string> parent_ids) {
    return Nodes::by_parents(parent_ids);
}

// The join is a left outer one, so a node without a team is still found, with its team part
// absent.
Lookup<KumiteGroupBracketTeamRow> write_select_kumite_group_bracket_with_team_by_id(std::string_view id) {
    return WithTeams::by_id(id);
}
Listing<KumiteGroupBracketTeamRow> write_select_kumite_group_brackets_with_teams_by_tournament(
    std::string_view tournament_id) {
    return WithTeams::by_tournament(tournament_id);
}

Listing<KumiteGroupScore> write_select_kumite_group_scores_by_sides(std::span<const std::string> side_ids) {
    // Reads kumite_group_scores, not the node table. The lambda refers to the side_ids parameter,
    // which ends with this call, so the condition has to be written before list_where returns.
    return list_where<tables::kumite_group_scores>(
        [&](Sql& s) { write_where_kumite_group_scores_of_sides_in(s, side_ids); });
}

// Shares its bound with the "from" listing so that the two split a class without overlap: with
// bound 5, pool 4 belongs here and pool 5 to the other.
Listing<KumiteGroupBracket> write_select_kumite_group_pool_winners_below(std::int64_t event_class_id,
                                                                         std::int32_t bound) {
    return Nodes::pool_winners_below_of(event_class_id, bound);
}
Listing<KumiteGroupBracket> write_select_kumite_group_pool_winners_from(std::int64_t event_class_id,
                                                                        std::int32_t bound) {
    return Nodes::pool_winners_from_of(event_class_id, bound);
}
// Differs from the right-hand lookup only in the Side passed on; keep the two in step.
Lookup<KumiteGroupBracket> write_select_kumite_group_left_semifinal_loser(std::int64_t event_class_id,
                                                                          std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Left, event_class_id, pool);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_right_semifinal_loser(std::int64_t event_class_id,
                                                                           std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Right, event_class_id, pool);
}
// Keyed by the pool's own id, whereas the semifinal lookups take the class and pool number.
Lookup<KumiteGroupBracket> write_select_kumite_group_final_loser(std::string_view tournament_id) {
    return Nodes::final_loser_of(tournament_id);
}

// The insert layout leaves out vr_status and updated_at, so values set for them in the given node
// are not stored. Use the returned row, not the argument, as the state of the new node.
Lookup<KumiteGroupBracket> write_insert_kumite_group_brackets(const KumiteGroupBracket& node) {
    return insert_returning<tables::kumite_group_brackets, tables::kumite_group_bracket_insert>(node);
}

// The status is optional so that it can also be cleared to NULL; the sibling update below takes a
// plain string and can only set one.
Change write_update_kumite_group_bracket_status(const std::optional<std::string>& status,
                                                std::string_view id) {
    return Nodes::status(status, id);
}
Lookup<KumiteGroupBracket> write_update_kumite_group_bracket_status_returning(
    const std::optional<std::string>& status, std::string_view id) {
    return Nodes::status_returning(status, id);
}
// The id names the node to leave alone; the row changed is the other child of parent_id. For a
// root without a parent the comparison is with NULL, which is never true in SQL, so no row changes
// and roots of other pools stay untouched.
Lookup<KumiteGroupBracket> write_update_kumite_group_sibling_status(
    std::string_view status, std::string_view id, const std::optional<std::string>& parent_id) {
    return Nodes::sibling_status(status, id, parent_id);
}
// Writes team_id and vr_status together. A default KumiteGroupBracketTeam therefore empties the
// slot: no team, and vr_status back to true.
Lookup<KumiteGroupBracket> write_update_kumite_group_bracket_team_returning(
    const KumiteGroupBracketTeam& team, std::string_view id) {
    return Nodes::participant_returning<tables::kumite_group_bracket_team>(team, id);
}
Change write_update_kumite_group_bracket_team(const KumiteGroupBracketTeam& team, std::string_view id) {
    return Nodes::participant<tables::kumite_group_bracket_team>(team, id);
}
// Replaces the stored score rather than adding to it, so the caller passes the total: a score of 3
// followed by a call with 2 leaves 2.
Change write_update_kumite_group_brackets_score(std::int32_t score, std::string_view id) {
    return Nodes::column("score", int32_value(score), id);
}

}  // namespace quorvanel::models::kumite_group_brackets
