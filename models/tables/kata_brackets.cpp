/*
 * Turns requests about the nodes of a kata tree into SQL statements and runs them. The write_
 * functions take no connection: they fill in a shared tree template and hand back a statement,
 * which takes effect when an operation passes it to run. Operations answer with std::expected, and
 * TRY leaves the function at the first database error, so later steps can rely on the earlier
 * ones. Reads that need teams fetch joined node rows first and then pass them through
 * attach_kata_teams, which adds the members. Setters that also change the caller's node write to
 * the database first, so a failed write leaves that node as it was.
 */
#include "models/tables/kata_brackets.hpp"

#include <algorithm>
#include <limits>
#include <ranges>

#include "models/db/expected.hpp"
#include "models/sql/tree_statements.hpp"
#include "models/tables/athlete_team.hpp"
#include "models/tables/contingent_teams.hpp"
#include "models/tables/kata_bracket_scores.hpp"

namespace quorvanel::models {

namespace kata_brackets {

// The values are matched to the fields of KataBracketParticipant by position, so a change of field
// order there must be repeated here. Two neighbours of the same type could be swapped without a
// compile error.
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
// The template takes an upper match number rather than a count, so the count is turned into one
// here. After match 5 with a count of 3 the bound is 8, which selects 6, 7 and 8. The addition
// saturates because a plain 32-bit sum near the upper limit would overflow, which is undefined for
// signed integers.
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

// The semifinal statements find the pool by class and number, while the final's statement takes
// the tournament id, so callers need different keys for the two.
Lookup<KataBracket> write_select_kata_left_semifinal_loser(std::int64_t event_class_id, std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Left, event_class_id, pool);
}
Lookup<KataBracket> write_select_kata_right_semifinal_loser(std::int64_t event_class_id, std::int32_t pool) {
    return Nodes::semifinal_loser(Side::Right, event_class_id, pool);
}
Lookup<KataBracket> write_select_kata_final_loser(std::string_view tournament_id) {
    return Nodes::final_loser_of(tournament_id);
}
// Shares its split point with the statement below: with a bound of 4, pools up to 3 are listed
// here and pools from 4 there, so no pool is in both lists.
Listing<KataBracket> write_select_kata_pool_winners_below(std::int64_t event_class_id, std::int32_t bound) {
    return Nodes::pool_winners_below_of(event_class_id, bound);
}
Listing<KataBracket> write_select_kata_pool_winners_from(std::int64_t event_class_id, std::int32_t bound) {
    return Nodes::pool_winners_from_of(event_class_id, bound);
}

Lookup<KataBracket> write_insert_kata_brackets(const KataBracket& node) {
    return insert_returning<tables::kata_brackets>(node);
}

Lookup<KataBracket> write_update_kata_bracket_status_returning(const std::optional<std::string>& status,
                                                               std::string_view id) {
    return Nodes::status_returning(status, id);
}
Change write_update_kata_bracket_status(const std::optional<std::string>& status, std::string_view id) {
    return Nodes::status(status, id);
}
// The id is that of the decided node, not of the row to change. The statement excludes it among
// the children of parent_id, which leaves the other side of the same match.
Lookup<KataBracket> write_update_kata_sibling_status(std::string_view status, std::string_view id,
                                                     const std::optional<std::string>& parent_id) {
    return Nodes::sibling_status(status, id, parent_id);
}
// The changeset type given to the template decides which columns are written, so both participant
// updates must name the same one to stay alike.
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
// Writes NULL rather than 0, so that a side without a total stays distinct from one that scored
// zero.
Change write_clear_kata_brackets_total_score(std::string_view id) {
    return Nodes::column("total_score", null_value(), id);
}
Change write_update_kata_brackets_kata(std::string_view kata, std::string_view id) {
    return Nodes::column("kata", text_value(kata), id);
}
Change write_update_kata_brackets_scoring_mode(std::string_view scoring_mode, std::string_view id) {
    return Nodes::column("scoring_mode", text_value(scoring_mode), id);
}

// ---- operations ----

std::expected<KataBracket, DbError> find_kata_bracket(Connection& db, std::string_view id) {
    return run(db, write_select_kata_brackets_by_id(id));
}

// Only the id of the given node is used; its other fields may be out of date, since the row is
// read again.
std::expected<KataBracketWithTeam, DbError> find_kata_bracket_with_team(Connection& db,
                                                                        const KataBracket& node) {
    auto row = TRY(run(db, write_select_kata_bracket_with_team_by_id(node.id)));
    std::vector<KataBracketTeamRow> rows;
    // The single row is wrapped in a list so that the team loading for lists serves here too.
    rows.push_back(std::move(row));
    auto with = TRY(attach_kata_teams(db, std::move(rows)));
    // There is an entry to take because attach_kata_teams answers one for each row given, and
    // exactly one was given.
    return std::move(with.front());
}

namespace {

// The match numbered `step` away from the node's, in its pool. Finding none is ordinary here.
[[nodiscard]] std::expected<std::optional<KataBracket>, DbError> neighbour_match(Connection& db,
                                                                                 const KataBracket& node,
                                                                                 std::int32_t step) {
    // Without a number there is no position to step from, so no query is made.
    if (!node.match_num) return std::nullopt;
    // The sum is formed in 64 bits because a step of 1 from 2147483647 would overflow in 32. The
    // range check then makes the narrowing cast below lossless.
    const std::int64_t wanted = std::int64_t{*node.match_num} + step;
    if (wanted < std::numeric_limits<std::int32_t>::min() ||
        wanted > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    auto found = run(db, write_select_kata_bracket_by_match_num(node.kata_tournament_id,
                                                                static_cast<std::int32_t>(wanted)));
    if (found) return std::optional<KataBracket>(std::move(*found));
    // Only a missing row becomes an empty answer. Other errors must go on to the caller, or a
    // failed query would look like the end of the pool.
    if (found.error().is_not_found()) return std::nullopt;
    return std::unexpected(std::move(found).error());
}

}  // namespace

std::expected<std::optional<KataBracket>, DbError> find_next_kata_match(Connection& db,
                                                                        const KataBracket& node) {
    return neighbour_match(db, node, 1);
}

std::expected<std::optional<KataBracket>, DbError> find_previous_kata_match(Connection& db,
                                                                            const KataBracket& node) {
    return neighbour_match(db, node, -1);
}

// Both lookups also demand the match's own tournament id, so a link to a node of another pool
// counts as not found. If aka fails, ao is not queried.
std::expected<std::pair<KataBracket, KataBracket>, DbError> find_kata_match_sides(Connection& db,
                                                                                  const KataBracket& match) {
    // An empty link is looked up as the empty text, which names no node.
    auto aka = TRY(run(db, write_select_kata_bracket_by_tournament_and_id(match.kata_tournament_id,
                                                                          match.lft_uuid.value_or(""))));
    auto ao = TRY(run(db, write_select_kata_bracket_by_tournament_and_id(match.kata_tournament_id,
                                                                         match.rgt_uuid.value_or(""))));
    return std::pair{std::move(aka), std::move(ao)};
}

std::expected<KataTournament, DbError> find_kata_bracket_tournament(Connection& db, const KataBracket& node) {
    return run(db, kata_tournaments::write_select_kata_tournaments_by_id(node.kata_tournament_id));
}

// Uses up to three statements whatever the count: the matches, their child nodes with teams, and
// the team members. For match 4 and a count of 2 it reads matches 5 and 6, then their sides in one
// go, and pairs them in memory.
std::expected<std::vector<KataUpcomingBracket>, DbError> list_upcoming_kata_matches(Connection& db,
                                                                                    const KataBracket& match,
                                                                                    std::int32_t count) {
    std::vector<KataUpcomingBracket> upcoming;
    if (!match.match_num) return upcoming;
    auto matches = TRY(
        run(db, write_select_kata_brackets_match_range(match.kata_tournament_id, *match.match_num, count)));
    // With no later match there are no parents to ask for, so the remaining queries are skipped.
    if (matches.empty()) return upcoming;
    std::vector<std::string> ids;
    ids.reserve(matches.size());
    for (const auto& m : matches) ids.push_back(m.id);
    auto sides =
        TRY(attach_kata_teams(db, TRY(run(db, write_select_kata_brackets_with_teams_by_parents(ids)))));
    // Answers a pointer into sides, which must therefore not grow or be reordered while the loop
    // below runs. A side has to be linked both ways to be found: its parent_id put it in the list,
    // and the match's link must name its id.
    auto side_named = [&](const std::optional<std::string>& id) -> const KataBracketWithTeam* {
        if (!id) return nullptr;
        auto found = std::ranges::find(sides, *id, [](const KataBracketWithTeam& s) { return s.bracket.id; });
        return found == sides.end() ? nullptr : &*found;
    };
    for (auto& m : matches) {
        const auto* aka = side_named(m.lft_uuid);
        const auto* ao = side_named(m.rgt_uuid);
        // A skipped match is not replaced by a later one, so the result can hold fewer than count
        // entries.
        if (aka == nullptr || ao == nullptr) continue;
        // The match may be moved from because its links were read above. The sides are copied, as
        // sides is searched again for the following matches.
        upcoming.push_back(KataUpcomingBracket{std::move(m), *aka, *ao});
    }
    return upcoming;
}

std::expected<std::vector<KataBracketScore>, DbError> list_kata_bracket_scores(Connection& db,
                                                                               const KataBracket& node) {
    return run(db, kata_bracket_scores::write_select_kata_bracket_scores_by_bracket(node.id));
}

// A team id whose row is missing ends in an error here, whereas the joined read used by
// attach_kata_teams yields a node without a team.
std::expected<std::optional<ContingentTeamMembers>, DbError> find_kata_bracket_team(Connection& db,
                                                                                    const KataBracket& node) {
    if (!node.contingent_team_id) return std::nullopt;
    return TRY(find_contingent_team_with_members(db, *node.contingent_team_id));
}

// Works in two passes: the first gathers the team ids while the rows are intact, the second moves
// the rows into the result. Each row gives one entry in the same place, so the order of the query
// is kept.
std::expected<std::vector<KataBracketWithTeam>, DbError> attach_kata_teams(
    Connection& db, std::vector<KataBracketTeamRow> rows) {
    std::vector<std::int32_t> team_ids;
    for (const auto& row : rows) {
        // A team can hold several nodes of one tree, so its id is taken once: rows with teams 7, 7
        // and 9 ask for 7 and 9.
        if (row.team && std::ranges::find(team_ids, row.team->id) == team_ids.end())
            team_ids.push_back(row.team->id);
    }
    std::vector<AthleteTeam> members;
    if (!team_ids.empty())
        members = TRY(run(db, athlete_team::write_select_athlete_team_by_team_ids(team_ids)));
    std::vector<KataBracketWithTeam> with;
    with.reserve(rows.size());
    for (auto& row : rows) {
        std::optional<ContingentTeamMembers> team;
        if (row.team) {
            // The members must be picked before the next line moves the team out of the row. The
            // full member list is passed again for each row, since a later row may belong to the
            // same team.
            auto of_team = select_team_members(members, *row.team);
            team = ContingentTeamMembers{std::move(*row.team), std::move(of_team)};
        }
        with.push_back(KataBracketWithTeam{std::move(row.bracket), std::move(team)});
    }
    return with;
}

std::expected<void, DbError> set_kata_total_score(Connection& db, KataBracket& node, float total) {
    TRY(run(db, write_update_kata_brackets_total_score(total, node.id)));
    node.total_score = total;
    return {};
}

std::expected<void, DbError> clear_kata_total_score(Connection& db, KataBracket& node) {
    TRY(run(db, write_clear_kata_brackets_total_score(node.id)));
    node.total_score.reset();
    return {};
}

// The node is const, so a caller that goes on to use its kata must read the node again or set the
// field itself.
std::expected<void, DbError> save_bracket_kata(Connection& db, const KataBracket& node,
                                               std::string_view kata) {
    TRY(run(db, write_update_kata_brackets_kata(kata, node.id)));
    return {};
}

std::expected<void, DbError> save_kata_scoring_mode(Connection& db, KataBracket& node,
                                                    std::string_view mode) {
    TRY(run(db, write_update_kata_brackets_scoring_mode(mode, node.id)));
    // Makes an owned copy, so the node does not depend on the caller's text after the call.
    node.scoring_mode = std::string(mode);
    return {};
}

std::expected<std::vector<KataBracket>, DbError> insert_kata_brackets(Connection& db,
                                                                      std::span<const KataBracket> nodes) {
    if (nodes.empty()) return std::vector<KataBracket>{};
    // A statement is built per node because the columns it lists depend on which fields that node
    // has.
    return insert_all(db, nodes, [](const KataBracket& node) {
        return write_insert_kata_brackets(new_kata_bracket_row(node));
    });
}

}  // namespace kata_brackets
}  // namespace quorvanel::models
