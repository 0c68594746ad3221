/*
 * Builds the SQL statements for kata tree nodes, leaving execution to the caller. Nearly all of
 * them forward to two template instances bound to the kata_brackets table: Nodes for plain rows
 * and WithTeams for rows joined with their contingent team. What stays here is the kata-specific
 * part, such as column names, the left or right side, the participant changeset and the range
 * arithmetic. Statements that return rows are typed Lookup or Listing; plain updates are typed
 * Change.
 */
#include "models/kata_brackets.hpp"

#include <limits>

#include "models/tree_statements.hpp"

namespace quorvanel::models {

namespace kata_brackets {

// The initializer is positional, so it must follow the field order of KataBracketParticipant. The
// athlete fields and the team id are both copied, whichever kind of node this is.
KataBracketParticipant participant_of(const KataBracket& side) {
    return {side.athlete_id,     side.athlete_name,       side.athlete_nickname,
            side.athlete_school, side.athlete_contingent, side.contingent_team_id};
}

using Nodes = detail::TreeStatements<KATA_TREE, tables::kata_brackets>;
using WithTeams =
    detail::NodesWithTeams<KATA_TREE, tables::kata_brackets, write_left_join_kata_brackets_contingent_team,
                           KataBracketTeamRow, decode_kata_bracket_team_row>;

Lookup<KataBracket> write_select_kata_brackets_by_id(std::string_view id) {
    return Nodes::by_id(id);
}
Lookup<KataBracket> write_select_kata_bracket_by_tournament_and_id(std::string_view tournament_id,
                                                                   std::string_view id) {
    return Nodes::by_tournament_and_id(tournament_id, id);
}
Lookup<KataBracket> write_select_kata_bracket_by_match_num(std::string_view tournament_id,
                                                           std::int32_t match_num) {
    return Nodes::by_match_num(tournament_id, match_num);
}
Lookup<KataBracket> write_select_kata_bracket_root(std::string_view tournament_id) {
    return Nodes::root(tournament_id);
}
// The builder takes both ends of the range rather than a count: match_num 4 with count 3 passes 4
// and 7, which selects matches 5, 6 and 7. The end goes through saturating_add because overflow in
// a plain signed addition is undefined.
Listing<KataBracket> write_select_kata_brackets_match_range(std::string_view tournament_id,
                                                            std::int32_t match_num, std::int32_t count) {
    return Nodes::match_range(tournament_id, match_num, detail::saturating_add(match_num, count));
}

Lookup<KataBracketTeamRow> write_select_kata_bracket_with_team_by_id(std::string_view id) {
    return WithTeams::by_id(id);
}
Listing<KataBracketTeamRow> write_select_kata_brackets_with_teams_by_tournament(
    std::string_view tournament_id) {
    return WithTeams::by_tournament(tournament_id);
}
Listing<KataBracketTeamRow> write_select_kata_brackets_with_teams_by_parents(
    std::span<const std::string> parent_ids) {
    return WithTeams::by_parents(parent_ids);
}

// The left and right variants differ only in the Side they pass, so a change to the join belongs
// in the shared builder.
Lookup<KataBracket> write_select_kata_left_semifinal_loser(std::int64_t event_class_id, std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Left, event_class_id, pool);
}
Lookup<KataBracket> write_select_kata_right_semifinal_loser(std::int64_t event_class_id, std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Right, event_class_id, pool);
}
Lookup<KataBracket> write_select_kata_final_loser(std::string_view tournament_id) {
    return Nodes::final_loser_of(tournament_id);
}
// Together with the variant below it splits a class's pools at the bound without overlap: with
// bound 5, pool 4 is found here and pool 5 there.
Listing<KataBracket> write_select_kata_pool_winners_below(std::int64_t event_class_id, std::int32_t bound) {
    return Nodes::pool_winners_below_of(event_class_id, bound);
}
Listing<KataBracket> write_select_kata_pool_winners_from(std::int64_t event_class_id, std::int32_t bound) {
    return Nodes::pool_winners_from_of(event_class_id, bound);
}

Lookup<KataBracket> write_insert_kata_brackets(const KataBracket& node) {
    return insert_returning<tables::kata_brackets>(node);
}

// Gives back the updated row, for callers that go on working with the node; the variant below
// makes the same update and reports only a Change.
Lookup<KataBracket> write_update_kata_bracket_status_returning(const std::optional<std::string>& status,
                                                               std::string_view id) {
    return Nodes::status_returning(status, id);
}
Change write_update_kata_bracket_status(const std::optional<std::string>& status, std::string_view id) {
    return Nodes::status(status, id);
}
// The sibling is found as the node with the same parent but another id. In SQL a comparison with
// NULL is never true, so a root, having no parent, matches no sibling.
Lookup<KataBracket> write_update_kata_sibling_status(std::string_view status, std::string_view id,
                                                     const std::optional<std::string>& parent_id) {
    return Nodes::sibling_status(status, id, parent_id);
}
// The changeset given as template argument decides which columns are written. They are set as a
// group, so a participant with empty fields also overwrites what the node held before.
Lookup<KataBracket> write_update_kata_bracket_participant_returning(const KataBracketParticipant& participant,
                                                                    std::string_view id) {
    return Nodes::participant_returning<changesets::kata_bracket_participant>(participant, id);
}
Change write_update_kata_bracket_participant(const KataBracketParticipant& participant, std::string_view id) {
    return Nodes::participant<changesets::kata_bracket_participant>(participant, id);
}
Change write_update_kata_brackets_total_score(float total_score, std::string_view id) {
    return Nodes::column("total_score", bound(total_score), id);
}
// A separate statement is needed because the setter above takes a plain float and cannot express a
// missing total; NULL stays distinct from a total of 0.0.
Change write_clear_kata_brackets_total_score(std::string_view id) {
    return Nodes::column("total_score", null_value(), id);
}
// The column name is a literal of this function, while the text travels as a bound value and is
// not spliced into the SQL.
Change write_update_kata_brackets_kata(std::string_view kata, std::string_view id) {
    return Nodes::column("kata", text_value(kata), id);
}
Change write_update_kata_brackets_scoring_mode(std::string_view scoring_mode, std::string_view id) {
    return Nodes::column("scoring_mode", text_value(scoring_mode), id);
}

}  // namespace kata_brackets
}  // namespace quorvanel::models
