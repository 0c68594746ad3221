/*
 * Builds the SQL statements for the nodes of a kumite tree without running them: no function here
 * takes a connection, and each statement goes back to the caller as a Lookup, Listing or Change.
 * Almost all of them are forwarded to Nodes, the shared tree template bound to KUMITE_TREE and
 * this table's layout, so the SQL itself is changed there and not here. The exceptions are the
 * insert, which goes through insert_returning, and participant_of, which builds the value that the
 * participant updates take. The functions share no state.
 */
#include "models/tables/kumite_brackets.hpp"

#include "models/sql/tree_statements.hpp"

namespace quorvanel::models::kumite_brackets {

using Nodes = detail::TreeStatements<KUMITE_TREE, tables::kumite_brackets>;

// Copies six values by position, so their order must follow the field order of
// KumiteBracketParticipant. The side's score, status and tree links are not among them and stay
// with the side node.
KumiteBracketParticipant participant_of(const KumiteBracket& side) {
    return {side.athlete_id,     side.athlete_name,       side.athlete_nickname,
            side.athlete_school, side.athlete_contingent, side.vr_status};
}

Lookup<KumiteBracket> write_select_kumite_brackets_by_id(std::string_view id) {
    return Nodes::by_id(id);
}
Lookup<KumiteBracket> write_select_kumite_bracket_by_tournament_and_id(std::string_view tournament_id,
                                                                       std::string_view id) {
    return Nodes::by_tournament_and_id(tournament_id, id);
}
Lookup<KumiteBracket> write_select_kumite_bracket_by_match_num(std::string_view tournament_id,
                                                               std::int32_t match_num) {
    return Nodes::by_match_num(tournament_id, match_num);
}
Lookup<KumiteBracket> write_select_kumite_bracket_root(std::string_view tournament_id) {
    return Nodes::root(tournament_id);
}
Listing<KumiteBracket> write_select_kumite_brackets_by_tournament(std::string_view tournament_id) {
    return Nodes::by_tournament(tournament_id);
}
Listing<KumiteBracket> write_select_kumite_brackets_match_range(std::string_view tournament_id,
                                                                std::int32_t match_num, std::int32_t count) {
    // The template takes an end number where the caller gives a count: match 5 with count 3 passes
    // 5 and 8, which stands for matches 6, 7 and 8. The addition saturates because a plain signed
    // sum past the int32 range would be undefined behaviour.
    return Nodes::match_range(tournament_id, match_num, detail::saturating_add(match_num, count));
}
Listing<KumiteBracket> write_select_kumite_brackets_by_parents(std::span<const std::string> parent_ids) {
    return Nodes::by_parents(parent_ids);
}

Lookup<KumiteBracket> write_select_kumite_left_semifinal_loser(std::int64_t event_class_id,
                                                               std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Left, event_class_id, pool);
}
Lookup<KumiteBracket> write_select_kumite_right_semifinal_loser(std::int64_t event_class_id,
                                                                std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Right, event_class_id, pool);
}
Lookup<KumiteBracket> write_select_kumite_final_loser(std::string_view tournament_id) {
    return Nodes::final_loser_of(tournament_id);
}
Listing<KumiteBracket> write_select_kumite_pool_winners_below(std::int64_t event_class_id,
                                                              std::int32_t bound) {
    return Nodes::pool_winners_below_of(event_class_id, bound);
}
Listing<KumiteBracket> write_select_kumite_pool_winners_from(std::int64_t event_class_id,
                                                             std::int32_t bound) {
    return Nodes::pool_winners_from_of(event_class_id, bound);
}

Lookup<KumiteBracket> write_insert_kumite_brackets(const KumiteBracket& node) {
    return insert_returning<tables::kumite_brackets>(node);
}

Lookup<KumiteBracket> write_update_kumite_bracket_status_returning(const std::optional<std::string>& status,
                                                                   std::string_view id) {
    return Nodes::status_returning(status, id);
}
Change write_update_kumite_bracket_status(const std::optional<std::string>& status, std::string_view id) {
    return Nodes::status(status, id);
}
// The condition excludes `id` itself and keeps the other child of the same parent. A NULL
// parent_id equals nothing in SQL, so a root has no sibling to update.
Lookup<KumiteBracket> write_update_kumite_sibling_status(std::string_view status, std::string_view id,
                                                         const std::optional<std::string>& parent_id) {
    return Nodes::sibling_status(status, id, parent_id);
}
Lookup<KumiteBracket> write_update_kumite_bracket_participant_returning(
    const KumiteBracketParticipant& participant, std::string_view id) {
    // The changeset named here decides which columns the UPDATE sets; score and status have
    // updates of their own.
    return Nodes::participant_returning<changesets::kumite_bracket_participant>(participant, id);
}
Change write_update_kumite_bracket_participant(const KumiteBracketParticipant& participant,
                                               std::string_view id) {
    return Nodes::participant<changesets::kumite_bracket_participant>(participant, id);
}
Change write_update_kumite_brackets_score(std::int32_t score, std::string_view id) {
    // Stores the score as an absolute value, not an increment, so the caller works out the new
    // total first.
    return Nodes::column("score", int32_value(score), id);
}
Change write_update_kumite_brackets_c1(const std::optional<std::string>& c1, std::string_view id) {
    // c1 is optional and is wrapped by `bound`, unlike the score and vr_status, which always carry
    // a value.
    return Nodes::column("c1", bound(c1), id);
}
Change write_update_kumite_brackets_vr_status(bool vr_status, std::string_view id) {
    return Nodes::column("vr_status", bool_value(vr_status), id);
}

}  // namespace quorvanel::models::kumite_brackets
