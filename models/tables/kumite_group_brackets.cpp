/*
 * Builds the SQL for the nodes of a team-kumite tree and runs the operations on them. The
 * statement builders forward to Nodes, or to WithTeams where the contingent team is joined in; the
 * operations pass them to `run` on the caller's connection and hand the first error back through
 * TRY. Whole-tree and bout loading read in bulk, for all nodes at once, and then sort the rows
 * back to their nodes in memory. The bout count of a team is the score of a match node's child,
 * changed either through a loaded node or through hand-written texts that reach the child from the
 * match node's id.
 */
#include "models/tables/kumite_group_brackets.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "models/db/expected.hpp"
#include "models/sql/tree_statements.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/kumite_group_matches.hpp"
#include "models/tables/kumite_group_scores.hpp"
#include "models/tables/kumite_tournaments.hpp"

namespace quorvanel::models::kumite_group_brackets {

using Nodes = detail::TreeStatements<KUMITE_GROUP_TREE, tables::kumite_group_brackets>;
using WithTeams = detail::NodesWithTeams<KUMITE_GROUP_TREE, tables::kumite_group_brackets,
                                         write_left_join_kumite_group_brackets_contingent_team,
                                         KumiteGroupBracketTeamRow, decode_kumite_group_bracket_team_row>;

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
    // The second number is the end of the range, not a count: after match 5 with count 3 it is 8.
    // Saturating keeps a large count from overflowing the int32 sum.
    return Nodes::match_range(tournament_id, match_num, detail::saturating_add(match_num, count));
}
Listing<KumiteGroupBracket> write_select_kumite_group_brackets_by_parents(
    std::span<const std::string> parent_ids) {
    return Nodes::by_parents(parent_ids);
}

// The outer join keeps a node that has no team; its row then comes back with an empty `team`,
// which readers must check before use.
Lookup<KumiteGroupBracketTeamRow> write_select_kumite_group_bracket_with_team_by_id(std::string_view id) {
    return WithTeams::by_id(id);
}
Listing<KumiteGroupBracketTeamRow> write_select_kumite_group_brackets_with_teams_by_tournament(
    std::string_view tournament_id) {
    return WithTeams::by_tournament(tournament_id);
}

// The points of all listed sides come back in one mixed list. assemble_kumite_group_match later
// picks out those of each side.
Listing<KumiteGroupScore> write_select_kumite_group_scores_by_sides(std::span<const std::string> side_ids) {
    // In the order the points were scored (the row number of the insert, which no clock step
    // changes), the first scored first, as a bout side lists them.
    return list_where_ordered<tables::kumite_group_scores>(
        [&](Sql& s) { write_where_kumite_group_scores_of_sides_in(s, side_ids); },
        tables::kumite_group_scores.rowid(), Direction::Asc);
}

Listing<KumiteGroupBracket> write_select_kumite_group_pool_winners_below(std::int64_t event_class_id,
                                                                         std::int32_t bound) {
    return Nodes::pool_winners_below_of(event_class_id, bound);
}
Listing<KumiteGroupBracket> write_select_kumite_group_pool_winners_from(std::int64_t event_class_id,
                                                                        std::int32_t bound) {
    return Nodes::pool_winners_from_of(event_class_id, bound);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_left_semifinal_loser(std::int64_t event_class_id,
                                                                          std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Left, event_class_id, pool);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_right_semifinal_loser(std::int64_t event_class_id,
                                                                           std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Right, event_class_id, pool);
}
Lookup<KumiteGroupBracket> write_select_kumite_group_final_loser(std::string_view tournament_id) {
    return Nodes::final_loser_of(tournament_id);
}

Lookup<KumiteGroupBracket> write_insert_kumite_group_brackets(const KumiteGroupBracket& node) {
    // The separate insert layout leaves out vr_status, so a value set in `node` is not stored.
    // Callers should go on with the returned row, which holds what the table has.
    return insert_returning<tables::kumite_group_brackets, tables::kumite_group_bracket_insert>(node);
}

Change write_update_kumite_group_bracket_status(const std::optional<std::string>& status,
                                                std::string_view id) {
    return Nodes::status(status, id);
}
Lookup<KumiteGroupBracket> write_update_kumite_group_bracket_status_returning(
    const std::optional<std::string>& status, std::string_view id) {
    return Nodes::status_returning(status, id);
}
Lookup<KumiteGroupBracket> write_update_kumite_group_sibling_status(
    std::string_view status, std::string_view id, const std::optional<std::string>& parent_id) {
    return Nodes::sibling_status(status, id, parent_id);
}
// Writes team_id and vr_status together. A KumiteGroupBracketTeam with only the team filled in
// therefore also sets vr_status to true, its default.
Lookup<KumiteGroupBracket> write_update_kumite_group_bracket_team_returning(
    const KumiteGroupBracketTeam& team, std::string_view id) {
    return Nodes::participant_returning<tables::kumite_group_bracket_team>(team, id);
}
Change write_update_kumite_group_bracket_team(const KumiteGroupBracketTeam& team, std::string_view id) {
    return Nodes::participant<tables::kumite_group_bracket_team>(team, id);
}
Change write_update_kumite_group_brackets_score(std::int32_t score, std::string_view id) {
    return Nodes::column("score", int32_value(score), id);
}

// ---- the bout count of a team ----

namespace {

// The texts keep the layout they were written with: each starts and ends with a line break and the
// indentation of the code they stood in.
std::string bout_team_text(std::string_view head, std::string_view child) {
    // Gives `head` followed by WHERE id = (SELECT `child` FROM kumite_group_brackets WHERE id =
    // ?). `head` must not bring a WHERE of its own. Both arguments are pasted in as SQL and must
    // stay fixed texts from this file; the match node's id is the only bound value.
    std::string text = "\n            ";
    text.append(head);
    text.append("\n            WHERE id = (\n                SELECT ");
    text.append(child);
    text.append(" FROM kumite_group_brackets WHERE id = ?\n            )\n            ");
    return text;
}

// Index 0 is the left side, so each array passed in must list its lft_uuid text first. The result
// refers into that array, which therefore has to outlive the call; the callers use static ones.
const std::string& by_side(const std::string (&texts)[2], Side side) {
    return texts[side == Side::Left ? 0 : 1];
}

}  // namespace

// The texts are built once, on the first call, and the returned reference stays valid until the
// program ends. IFNULL makes the first bout count: NULL becomes 1, and 2 becomes 3.
const std::string& raise_team_bout_count_text(Side side) {
    static const std::string texts[2] = {
        bout_team_text("UPDATE kumite_group_brackets SET score = IFNULL(score, 0) + 1", "lft_uuid"),
        bout_team_text("UPDATE kumite_group_brackets SET score = IFNULL(score, 0) + 1", "rgt_uuid")};
    return by_side(texts, side);
}

// The text has no lower limit of its own: a NULL or 0 score would become -1. lower_team_bout_count
// checks the count before running it.
const std::string& lower_team_bout_count_text(Side side) {
    static const std::string texts[2] = {
        bout_team_text("UPDATE kumite_group_brackets SET score = IFNULL(score, 0) - 1", "lft_uuid"),
        bout_team_text("UPDATE kumite_group_brackets SET score = IFNULL(score, 0) - 1", "rgt_uuid")};
    return by_side(texts, side);
}

// Selects with the same subquery as the two updates, so it reads exactly the child they change.
const std::string& select_bout_team_text(Side side) {
    static const std::string texts[2] = {bout_team_text("SELECT * FROM kumite_group_brackets", "lft_uuid"),
                                         bout_team_text("SELECT * FROM kumite_group_brackets", "rgt_uuid")};
    return by_side(texts, side);
}

// ---- operations ----

namespace {

// A lookup for which finding nothing is ordinary: only "not found" becomes none.
template <class T>
std::expected<std::optional<T>, DbError> found_or_none(std::expected<T, DbError> found) {
    if (found) return std::optional<T>(std::move(*found));
    if (found.error().is_not_found()) return std::optional<T>{};
    // Any other error is passed on, so a failed read is not mistaken for a missing row.
    return std::unexpected(std::move(found).error());
}

// The node of the same pool numbered `step` away; none past the ends of the number range.
[[nodiscard]] std::expected<std::optional<KumiteGroupBracket>, DbError> neighbour(
    Connection& db, const KumiteGroupBracket& node, std::int32_t step) {
    if (!node.match_num) return std::optional<KumiteGroupBracket>{};
    // Summed in 64 bits because the step can leave the int32 range: 2147483647 plus 1 would
    // overflow as int32, but here gives 2147483648, which the check below turns into none. After
    // that check the cast back loses nothing.
    const std::int64_t wanted = std::int64_t{*node.match_num} + step;
    if (wanted < std::numeric_limits<std::int32_t>::min() ||
        wanted > std::numeric_limits<std::int32_t>::max())
        return std::optional<KumiteGroupBracket>{};
    return found_or_none(run(db, write_select_kumite_group_bracket_by_match_num(
                                     node.kumite_tournament_id, static_cast<std::int32_t>(wanted))));
}

// Gives each team id once, in order of first appearance: rows with teams 7, none, 3 and 7 give 7
// and 3. Repeats are to be expected, since a team that wins is written into the match node as well
// and so stands in several nodes of one tree.
std::vector<std::int32_t> team_ids_of(const std::vector<KumiteGroupBracketTeamRow>& rows) {
    std::vector<std::int32_t> ids;
    for (const auto& row : rows)
        if (row.team && std::ranges::find(ids, row.team->id) == ids.end()) ids.push_back(row.team->id);
    return ids;
}

}  // namespace

std::expected<KumiteGroupBracket, DbError> find_kumite_group_bracket(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_group_brackets_by_id(id));
}

std::expected<std::optional<KumiteGroupBracket>, DbError> find_next_kumite_group_bracket(
    Connection& db, const KumiteGroupBracket& node) {
    return neighbour(db, node, 1);
}

std::expected<std::optional<KumiteGroupBracket>, DbError> find_previous_kumite_group_bracket(
    Connection& db, const KumiteGroupBracket& node) {
    return neighbour(db, node, -1);
}

// The pair is ordered left (lft_uuid), then right (rgt_uuid). Each lookup also asks for the node's
// own pool, so a child id that belongs to another pool is not found. If the left lookup fails, the
// right one is not run.
std::expected<std::pair<KumiteGroupBracket, KumiteGroupBracket>, DbError> find_kumite_group_bracket_children(
    Connection& db, const KumiteGroupBracket& node) {
    auto left = TRY(run(db, write_select_kumite_group_bracket_by_tournament_and_id(
                                node.kumite_tournament_id, node.lft_uuid.value_or(""))));
    auto right = TRY(run(db, write_select_kumite_group_bracket_by_tournament_and_id(
                                 node.kumite_tournament_id, node.rgt_uuid.value_or(""))));
    return std::pair{std::move(left), std::move(right)};
}

std::expected<KumiteGroupBracket, DbError> find_kumite_group_bracket_child(Connection& db,
                                                                           const KumiteGroupBracket& node,
                                                                           std::string_view side) {
    // Both branches name an existing field, so this binds a reference and copies no id.
    const auto& child = side == "lft" ? node.lft_uuid : node.rgt_uuid;
    return find_kumite_group_bracket(db, child.value_or(""));
}

std::expected<KumiteGroupBracketWithTeam, DbError> load_full_kumite_group_bracket(Connection& db,
                                                                                  std::string_view id) {
    auto row = TRY(run(db, write_select_kumite_group_bracket_with_team_by_id(id)));
    if (!row.team) return KumiteGroupBracketWithTeam{std::move(row.bracket), std::nullopt};
    // The members are read while row.team is still intact; the return below moves the team out.
    auto members = TRY(run(db, athlete_team::write_select_athlete_team_by_team(row.team->id)));
    return KumiteGroupBracketWithTeam{std::move(row.bracket),
                                      ContingentTeamMembers{std::move(*row.team), std::move(members)}};
}

std::expected<std::vector<KumiteGroupBracket>, DbError> list_kumite_group_brackets(
    Connection& db, std::string_view kumite_tournament_id) {
    return run(db, write_select_kumite_group_brackets_by_tournament(kumite_tournament_id));
}

std::expected<std::vector<KumiteGroupBracket>, DbError> insert_kumite_group_bracket(
    Connection& db, std::span<const KumiteGroupBracket> nodes) {
    // An empty list is a success with nothing stored, and no statement is run.
    if (nodes.empty()) return std::vector<KumiteGroupBracket>{};
    return insert_all(db, nodes, write_insert_kumite_group_brackets);
}

std::expected<void, DbError> decrement_kumite_group_bracket_score(Connection& db, KumiteGroupBracket& node) {
    // A count that is already 0 has no bout left to give back; it never goes negative.
    const std::int32_t count = node.score.value_or(0);
    if (count <= 0) return {};
    // Writes a count worked out from the node in memory, so `node` must match the stored row when
    // this is called. With a score of 3 it stores 2, whatever the table held before.
    TRY(run(db, write_update_kumite_group_brackets_score(count - 1, node.id)));
    // Set only after the update has succeeded; on an error the caller's node keeps its old count.
    node.score = count - 1;
    return {};
}

// `text` must contain exactly one placeholder, for `id`. Reading by column name keeps a SELECT *
// independent of the order of the table's columns.
std::expected<KumiteGroupBracket, DbError> load_kumite_group_bracket_by_sql(Connection& db,
                                                                            std::string_view text,
                                                                            std::string_view id) {
    return query_first(db, hand_written(text, {text_value(id)}), read_kumite_group_bracket_by_name);
}

std::expected<KumiteGroupBracket, DbError> raise_team_bout_count(Connection& db,
                                                                 std::string_view match_node_id, Side side) {
    // If the match node has no child on this side, the subquery gives NULL and the update changes
    // no row. The read that follows then finds nothing, and that is where "not found" comes from.
    TRY(execute(db, hand_written(raise_team_bout_count_text(side), {text_value(match_node_id)})));
    return load_kumite_group_bracket_by_sql(db, select_bout_team_text(side), match_node_id);
}

std::expected<KumiteGroupBracket, DbError> lower_team_bout_count(Connection& db,
                                                                 std::string_view match_node_id, Side side) {
    // The child is read first because the lowering text would go below 0. At 0 or NULL this row is
    // returned as it is and nothing is written. With a count of 2, the update stores 1 and the
    // last read returns the child with 1.
    auto team = TRY(load_kumite_group_bracket_by_sql(db, select_bout_team_text(side), match_node_id));
    if (team.score.value_or(0) <= 0) return team;
    TRY(execute(db, hand_written(lower_team_bout_count_text(side), {text_value(match_node_id)})));
    return load_kumite_group_bracket_by_sql(db, select_bout_team_text(side), match_node_id);
}

std::expected<std::optional<ContingentTeamMembers>, DbError> load_kumite_group_bracket_team(
    Connection& db, const KumiteGroupBracket& node) {
    // A node without a team looks up id 0 and gets none through found_or_none. This relies on no
    // contingent team having the id 0.
    auto team = TRY(found_or_none(run(db, write_select_contingent_teams_by_id(node.team_id.value_or(0)))));
    if (!team) return std::optional<ContingentTeamMembers>{};
    auto members = TRY(run(db, athlete_team::write_select_athlete_team_by_team(team->id)));
    return std::optional<ContingentTeamMembers>{ContingentTeamMembers{std::move(*team), std::move(members)}};
}

KumiteGroupMatchData assemble_kumite_group_match(KumiteGroupMatchWithSides row,
                                                 std::span<const KumiteGroupScore> left_points,
                                                 std::span<const KumiteGroupScore> right_points) {
    // Both score lists are picked before the return statement, which moves row.left and row.right
    // away together with the ids needed here.
    auto left_scores = kumite_group_scores::select_kumite_group_side_scores(left_points, row.left.id);
    auto right_scores = kumite_group_scores::select_kumite_group_side_scores(right_points, row.right.id);
    return KumiteGroupMatchData{
        std::move(row.match),
        KumiteGroupSideData{std::move(row.left), std::move(row.left_member), std::move(left_scores)},
        KumiteGroupSideData{std::move(row.right), std::move(row.right_member), std::move(right_scores)}};
}

std::expected<std::vector<std::vector<KumiteGroupMatchData>>, DbError> load_kumite_group_matches_of_nodes(
    Connection& db, std::span<const std::string> node_ids) {
    // One list for each entry of node_ids, at the same index. A node without bouts keeps its empty
    // list, so callers can pair the results with their nodes by position.
    std::vector<std::vector<KumiteGroupMatchData>> by_node(node_ids.size());
    if (node_ids.empty()) return by_node;
    auto rows = TRY(
        run(db, kumite_group_matches::write_select_kumite_group_matches_with_sides_of_brackets(node_ids)));
    // The inner joins drop a bout whose side or fighter is missing; every bout of the nodes is read on
    // its own as well (a missing side id fails its row), so such a bout is found and reported.
    const auto bouts =
        TRY(run(db, kumite_group_matches::write_select_kumite_group_matches_of_brackets(node_ids)));
    // The joined rows are matched against the bouts read on their own. Equal counts mean that the
    // joins dropped nothing, so the search through all rows for each bout is run only when the
    // counts differ. The first bout without a joined row ends the load with an error that names
    // it.
    if (bouts.size() != rows.size()) {
        for (const auto& bout : bouts) {
            if (std::ranges::none_of(rows, [&](const auto& r) { return r.match.id == bout.id; }))
                return std::unexpected(
                    DbError::decode("the bout " + bout.id + " has lost a side or its fighter"));
        }
    }
    // Left and right side ids are collected across all nodes, so that the points of every bout
    // take two statements instead of two per bout.
    std::vector<std::string> left_ids, right_ids;
    for (const auto& r : rows) {
        left_ids.push_back(r.left.id);
        right_ids.push_back(r.right.id);
    }
    const auto left_points = TRY(run(db, write_select_kumite_group_scores_by_sides(left_ids)));
    const auto right_points = TRY(run(db, write_select_kumite_group_scores_by_sides(right_ids)));

    // The keys are views into the strings of node_ids, which must stay unchanged while this map is
    // in use.
    std::map<std::string_view, std::size_t> slot;
    // emplace keeps the first index of a repeated id: for A, B, A the bouts of A go to index 0,
    // and the list at index 2 stays empty.
    for (std::size_t i = 0; i < node_ids.size(); ++i) slot.emplace(node_ids[i], i);
    // By bout number within each node: the interface addresses a bout by its position in the list.
    std::ranges::stable_sort(rows, {}, [](const KumiteGroupMatchWithSides& r) { return r.match.match_num; });
    for (auto& r : rows) {
        // Looked up before `r` is moved into the assembled bout.
        const auto at = slot.find(r.match.kumite_group_bracket_id);
        if (at == slot.end()) continue;
        auto& list = by_node[at->second];
        // The point lists cover the bouts of all nodes; the call takes only those that belong to
        // the two sides of `r`.
        list.push_back(assemble_kumite_group_match(std::move(r), left_points, right_points));
    }
    return by_node;
}

std::expected<std::vector<KumiteGroupMatchData>, DbError> load_kumite_group_bracket_matches(
    Connection& db, const KumiteGroupBracket& node) {
    // A list of one id gives exactly one result list, so front() below always has an element. The
    // move there avoids copying the bouts out of the local vector.
    const std::string ids[] = {node.id};
    auto by_node = TRY(load_kumite_group_matches_of_nodes(db, ids));
    return std::move(by_node.front());
}

std::expected<std::vector<KumiteGroupBracketWithSides>, DbError> list_upcoming_kumite_group_brackets(
    Connection& db, const KumiteGroupBracket& node, std::int32_t n) {
    std::vector<KumiteGroupBracketWithSides> upcoming;
    if (!node.match_num) return upcoming;
    const auto matches = TRY(run(
        db, write_select_kumite_group_brackets_match_range(node.kumite_tournament_id, *node.match_num, n)));
    std::vector<std::string> ids;
    for (const auto& m : matches) ids.push_back(m.id);
    // The children of all matches come in one statement, found by their parent_id. Which of them
    // is left or right is then settled by the match's own lft_uuid and rgt_uuid.
    const auto children = TRY(run(db, write_select_kumite_group_brackets_by_parents(ids)));
    // Returns a pointer into `children`, which is const and outlives the loop, or null if the
    // match names no child or the child was not among those read.
    auto child = [&](const std::optional<std::string>& id) -> const KumiteGroupBracket* {
        if (!id) return nullptr;
        auto found = std::ranges::find(children, *id, &KumiteGroupBracket::id);
        return found == children.end() ? nullptr : &*found;
    };
    for (const auto& match : matches) {
        const auto* left = child(match.lft_uuid);
        const auto* right = child(match.rgt_uuid);
        // Checked before the teams are loaded, so a skipped match costs no further reads. It is
        // not replaced by a later one: with n = 3 after match 5, if match 7 lacks a child, the
        // result holds only 6 and 8.
        if (left == nullptr || right == nullptr) continue;
        // Teams are loaded one side at a time, with up to two statements each, so the number of
        // reads grows with `n`, unlike in load_group_tournament_brackets.
        auto left_team = TRY(load_kumite_group_bracket_team(db, *left));
        auto right_team = TRY(load_kumite_group_bracket_team(db, *right));
        // The children are copied, not moved, because `children` is const.
        upcoming.push_back({KumiteGroupBracketData{match, std::nullopt, {}},
                            KumiteGroupBracketData{*left, std::move(left_team), {}},
                            KumiteGroupBracketData{*right, std::move(right_team), {}}});
    }
    return upcoming;
}

// `id` is the id of a pool, such as a node's kumite_tournament_id, and not the id of a node.
std::expected<KumiteTournament, DbError> find_group_bracket_tournament(Connection& db, std::string_view id) {
    return run(db, kumite_tournaments::write_select_kumite_tournaments_by_id(id));
}

std::expected<std::vector<KumiteGroupBracketData>, DbError> load_group_tournament_brackets(
    Connection& db, const KumiteTournament& pool) {
    auto rows = TRY(run(db, write_select_kumite_group_brackets_with_teams_by_tournament(pool.id)));
    // Reads the members of all teams of the pool at once; the loop below picks out those of each
    // node's team.
    const auto members = TRY(run(db, athlete_team::write_select_athlete_team_by_team_ids(team_ids_of(rows))));
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(row.bracket.id);
    // `ids` was filled in the order of `rows`, so bouts[i] belongs to rows[i]. The loop depends on
    // this, and neither list may be sorted or filtered in between. One bout with a missing side or
    // fighter makes the whole load fail.
    auto bouts = TRY(load_kumite_group_matches_of_nodes(db, ids));
    std::vector<KumiteGroupBracketData> nodes;
    nodes.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        std::optional<ContingentTeamMembers> team;
        // The team is copied because the same expression still reads it to select the members.
        if (row.team) team = ContingentTeamMembers{*row.team, select_team_members(members, *row.team)};
        // Last use of this row's bracket and of bouts[i], so both can be moved into the result.
        nodes.push_back({std::move(row.bracket), std::move(team), std::move(bouts[i])});
    }
    return nodes;
}

}  // namespace quorvanel::models::kumite_group_brackets
