/*
 * Runs the statements of the kumite tables on the caller's connection and gives back decoded rows,
 * or the DbError of the statement that failed. The calls on a match start from the node they are
 * given and follow what it holds: its pool id, its match number, or its lft_uuid and rgt_uuid as
 * aka and ao. The node is not read again first, so an old copy leads to the neighbours and sides
 * of that old copy. Where a call needs two reads, no savepoint is opened around them, so they see
 * one state of the tables only when the caller already holds a transaction.
 */
#include "models/tables/kumite_lookups.hpp"

#include <algorithm>

#include "models/db/expected.hpp"
#include "models/sql/decode.hpp"
#include "models/sql/runnable.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tree_statements.hpp"
#include "models/tables/kumite_brackets.hpp"
#include "models/tables/kumite_score_histories.hpp"
#include "models/tables/kumite_tournaments.hpp"

namespace quorvanel::models {

namespace kumite_tournaments {

std::expected<KumiteTournament, DbError> find_kumite_tournament(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_tournaments_by_id(id));
}

std::expected<std::vector<KumiteTournament>, DbError> list_kumite_tournaments(Connection& db,
                                                                              std::int64_t event_class_id) {
    return run(db, write_select_kumite_tournaments_by_event_class(event_class_id));
}

std::expected<std::vector<KumiteBracket>, DbError> list_kumite_brackets(Connection& db,
                                                                        std::string_view pool_id) {
    return run(db, kumite_brackets::write_select_kumite_brackets_by_tournament(pool_id));
}

std::expected<KumiteTournament, DbError> insert_kumite_tournament(Connection& db,
                                                                  const NewKumiteTournament& pool) {
    return run(db, write_insert_kumite_tournaments(pool));
}

}  // namespace kumite_tournaments

namespace kumite_brackets {

std::expected<KumiteBracket, DbError> find_kumite_bracket(Connection& db, std::string_view id) {
    return run(db, write_select_kumite_brackets_by_id(id));
}

// Follows the pool id held in the node, so a node whose pool row is gone gives "not found"
// although the node itself exists.
std::expected<KumiteTournament, DbError> find_kumite_bracket_tournament(Connection& db,
                                                                        const KumiteBracket& node) {
    return kumite_tournaments::find_kumite_tournament(db, node.kumite_tournament_id);
}

namespace {

// Looks for the match number plus `step` within the node's own pool. From match 7, a step of -1
// asks for match 6. The end of the numbering is an ordinary answer here, not an error, so the two
// public calls can tell it apart from a database failure.
[[nodiscard]] std::expected<std::optional<KumiteBracket>, DbError> neighbour(Connection& db,
                                                                             const KumiteBracket& node,
                                                                             std::int32_t step) {
    if (!node.match_num) return std::optional<KumiteBracket>();
    // 32-bit arithmetic that wraps, as a number that cannot be a match number finds nothing.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(*node.match_num) +
                                                  static_cast<std::uint32_t>(step));
    auto found = run(db, write_select_kumite_bracket_by_match_num(node.kumite_tournament_id, number));
    if (found) return std::optional<KumiteBracket>(std::move(*found));
    // Only "not found" turns into an empty result; every other error is passed on below.
    if (found.error().is_not_found()) return std::optional<KumiteBracket>();
    return std::unexpected(std::move(found).error());
}

}  // namespace

std::expected<std::optional<KumiteBracket>, DbError> find_next_kumite_match(Connection& db,
                                                                            const KumiteBracket& node) {
    return neighbour(db, node, 1);
}

std::expected<std::optional<KumiteBracket>, DbError> find_previous_kumite_match(Connection& db,
                                                                                const KumiteBracket& node) {
    return neighbour(db, node, -1);
}

std::expected<std::pair<KumiteBracket, KumiteBracket>, DbError> find_kumite_match_sides(
    Connection& db, const KumiteBracket& match) {
    // Both lookups also carry the match's pool id, so a link cannot lead to a node of another
    // pool. A failure for aka ends the call before ao is read.
    auto aka = TRY(run(db, write_select_kumite_bracket_by_tournament_and_id(match.kumite_tournament_id,
                                                                            match.lft_uuid.value_or(""))));
    auto ao = TRY(run(db, write_select_kumite_bracket_by_tournament_and_id(match.kumite_tournament_id,
                                                                           match.rgt_uuid.value_or(""))));
    return std::pair{std::move(aka), std::move(ao)};
}

// Reads the matches first, then the child nodes of all of them at once, and pairs the two lists in
// memory. Five matches thus take 2 statements, where two lookups for each match would take 11.
std::expected<std::vector<KumiteUpcomingBracket>, DbError> list_upcoming_kumite_matches(
    Connection& db, const KumiteBracket& node, std::int32_t count) {
    std::vector<KumiteUpcomingBracket> upcoming;
    if (!node.match_num) return upcoming;
    const auto matches = TRY(
        run(db, write_select_kumite_brackets_match_range(node.kumite_tournament_id, *node.match_num, count)));
    std::vector<std::string> ids;
    ids.reserve(matches.size());
    for (const auto& m : matches) ids.push_back(m.id);
    const auto sides = TRY(run(db, write_select_kumite_brackets_by_parents(ids)));
    // Finds a side by the link's id and not by its place in the list, so aka and ao stay right in
    // whatever order the child rows arrive. The result points into `sides`, and its end means the
    // side is missing.
    auto side = [&](const std::optional<std::string>& link) {
        return std::ranges::find(sides, link.value_or(""), &KumiteBracket::id);
    };
    for (const auto& m : matches) {
        const auto aka = side(m.lft_uuid);
        const auto ao = side(m.rgt_uuid);
        // No later match is fetched to fill the gap: a count of 5 with one incomplete match gives
        // 4 entries.
        if (aka == sides.end() || ao == sides.end()) continue;
        upcoming.push_back({m, *aka, *ao});
    }
    return upcoming;
}

// Points are kept under the side's node, so the points of both sides of a match take two calls,
// one for each child node.
std::expected<std::vector<KumiteScoreHistory>, DbError> list_kumite_score_histories(
    Connection& db, const KumiteBracket& node) {
    return run(db, kumite_score_histories::write_select_kumite_score_histories_by_bracket(node.id));
}

std::expected<KumiteBracket, DbError> insert_kumite_bracket_row(Connection& db, const KumiteBracket& node) {
    return run(db, write_insert_kumite_brackets(node));
}

std::expected<std::vector<KumiteBracket>, DbError> insert_kumite_brackets(
    Connection& db, std::span<const KumiteBracket> nodes) {
    // An empty list is answered before insert_all is reached, so no savepoint is opened for it.
    if (nodes.empty()) return std::vector<KumiteBracket>();
    return insert_all(db, nodes, write_insert_kumite_brackets);
}

std::expected<std::vector<KumiteBracket>, DbError> find_previous_kumite_opponents(
    Connection& db, std::int64_t event_class_id, const KumiteTournament& pool, const KumiteBracket& match) {
    // The text depends only on the table and column names, so it is built once, on the first call;
    // what differs between calls is bound as values.
    static const std::string text = previous_opponents_text("kumite_brackets", "kumite_tournaments",
                                                            "kumite_tournament_id", "athlete_id");
    // A node that no athlete holds yet has no earlier opponents, and the dereference below relies
    // on this check.
    if (!match.athlete_id) return std::vector<KumiteBracket>();
    return query_all(db,
                     hand_written(text, previous_opponents_values(*match.athlete_id, event_class_id, pool.id,
                                                                  pool.pool, match.id, match.match_num)),
                     decode_kumite_bracket_row);
}

namespace {

// The walk starts at the root of the one pool; a child is medalled at its parent's depth + 1 when the
// parent holds an athlete other than its own (it lost there). 'lft' and 'rgt' are the root's halves.
constexpr std::string_view MEDAL_STANDINGS = R"SQL(
WITH RECURSIVE brackets (
    id, kumite_tournament_id, match_num, status, c1, c2, score, parent_id, lft_uuid, rgt_uuid,
    athlete_id, athlete_name, athlete_nickname, athlete_school, athlete_contingent, vr_status,
    depth, medal, opponent, side
) AS (
    SELECT kumite_brackets.*, 1, IIF(kumite_brackets.athlete_id IS NULL, NULL, 1), sibling.athlete_id, NULL
    FROM kumite_brackets
    LEFT JOIN kumite_brackets AS sibling
        ON sibling.parent_id = kumite_brackets.id AND sibling.athlete_id != kumite_brackets.athlete_id
    WHERE kumite_brackets.parent_id IS NULL AND kumite_brackets.kumite_tournament_id = ?
    UNION ALL
    SELECT kumite_brackets.*, brackets.depth + 1,
        IIF(brackets.athlete_id IS NOT NULL AND brackets.athlete_id != kumite_brackets.athlete_id,
            brackets.depth + 1, NULL),
        brackets.athlete_id, IFNULL(brackets.side, 'lft')
    FROM kumite_brackets JOIN brackets ON brackets.lft_uuid = kumite_brackets.id
    UNION ALL
    SELECT kumite_brackets.*, brackets.depth + 1,
        IIF(brackets.athlete_id IS NOT NULL AND brackets.athlete_id != kumite_brackets.athlete_id,
            brackets.depth + 1, NULL),
        brackets.athlete_id, IFNULL(brackets.side, 'rgt')
    FROM kumite_brackets JOIN brackets ON brackets.rgt_uuid = kumite_brackets.id
)
SELECT id, parent_id, athlete_id, athlete_name, athlete_nickname, athlete_school, athlete_contingent,
    MIN(medal) AS medal, opponent, side
FROM brackets
WHERE brackets.kumite_tournament_id = ? AND brackets.medal IS NOT NULL
GROUP BY athlete_id
ORDER BY medal ASC
)SQL";

}  // namespace

// Say A beats B in the final and B had beaten C before it. The root gives A medal 1, its child B
// gets 2, and C below B gets 3; A's own child nodes get NULL, as their parent holds A too.
// MIN(medal) keeps an athlete's best row, and SQLite takes opponent and side from that same row.
// While the root has no athlete, neither finalist is medalled, but those who lost lower down are.
// The column list of the query names 16 columns for kumite_brackets.*, so a column added to the
// table must be added there too.
std::expected<std::vector<KumiteMedalStanding>, DbError> kumite_medal_standings(
    Connection& db, std::string_view kumite_tournament_id) {
    // The pool id is bound twice: once to pick the root where the walk starts, once to filter the
    // walked nodes. Rows are read by column name, so the names in the final SELECT must stay.
    return query_all(
        db,
        hand_written(MEDAL_STANDINGS, {text_value(kumite_tournament_id), text_value(kumite_tournament_id)}),
        read_kumite_medal_standing_by_name);
}

}  // namespace kumite_brackets
}  // namespace quorvanel::models
