#pragma once
// The read side of the kumite tables and the storing of whole rows: one node, one pool, the sides of
// a match, its neighbours by match number, the coming matches with their sides, a side's scored
// points, the pools of a class and the nodes of a pool; the pool and node inserts the draws use; and
// the two hand-written tree queries, the previous opponents of an athlete and the medal standings of
// a pool. Nothing here opens a transaction; the caller holds the database.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/json/json_composites.hpp"
#include "models/sql/readers.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

namespace kumite_tournaments {

// Not found when no pool has the id.
[[nodiscard]] std::expected<KumiteTournament, DbError> find_kumite_tournament(Connection& db,
                                                                              std::string_view id);
[[nodiscard]] std::expected<std::vector<KumiteTournament>, DbError> list_kumite_tournaments(
    Connection& db, std::int64_t event_class_id);
// Every node of the pool, in the order the database gives them; none for an unknown pool.
[[nodiscard]] std::expected<std::vector<KumiteBracket>, DbError> list_kumite_brackets(
    Connection& db, std::string_view pool_id);
using NewKumiteTournament = KumiteTournament;
[[nodiscard]] std::expected<KumiteTournament, DbError> insert_kumite_tournament(
    Connection& db, const NewKumiteTournament& pool);
[[nodiscard]] inline KumiteTournament clone_kumite_tournament(const KumiteTournament& pool) {
    return pool;
}

}  // namespace kumite_tournaments

namespace kumite_brackets {

// Not found when no node has the id.
[[nodiscard]] std::expected<KumiteBracket, DbError> find_kumite_bracket(Connection& db, std::string_view id);
[[nodiscard]] std::expected<KumiteTournament, DbError> find_kumite_bracket_tournament(
    Connection& db, const KumiteBracket& node);
// The node of the same pool numbered one higher (one lower); none for a node without a number.
[[nodiscard]] std::expected<std::optional<KumiteBracket>, DbError> find_next_kumite_match(
    Connection& db, const KumiteBracket& node);
[[nodiscard]] std::expected<std::optional<KumiteBracket>, DbError> find_previous_kumite_match(
    Connection& db, const KumiteBracket& node);
// (aka, ao) of a match node; not found when either is missing.
[[nodiscard]] std::expected<std::pair<KumiteBracket, KumiteBracket>, DbError> find_kumite_match_sides(
    Connection& db, const KumiteBracket& match);
// The next `count` matches of the node's pool with their sides, in two statements; a match whose
// sides are not both there is left out.
[[nodiscard]] std::expected<std::vector<KumiteUpcomingBracket>, DbError> list_upcoming_kumite_matches(
    Connection& db, const KumiteBracket& node, std::int32_t count);
// Newest first.
[[nodiscard]] std::expected<std::vector<KumiteScoreHistory>, DbError> list_kumite_score_histories(
    Connection& db, const KumiteBracket& node);

// The node row as stored: every optional value present is written, vr_status always.
[[nodiscard]] std::expected<KumiteBracket, DbError> insert_kumite_bracket_row(Connection& db,
                                                                              const KumiteBracket& node);
// Every node in order, all or none (one savepoint).
[[nodiscard]] std::expected<std::vector<KumiteBracket>, DbError> insert_kumite_brackets(
    Connection& db, std::span<const KumiteBracket> nodes);
[[nodiscard]] inline KumiteBracket clone_kumite_bracket(const KumiteBracket& node) {
    return node;
}

// The nodes of the athletes whom the holder of `match` has beaten, in the pools of the match's own
// class: his earlier matches in the match's pool and, when the match lies in a follow-up pool, those
// of his elimination pool. Same pool first, then the most recent meeting first.
[[nodiscard]] std::expected<std::vector<KumiteBracket>, DbError> find_previous_kumite_opponents(
    Connection& db, std::int64_t event_class_id, const KumiteTournament& pool, const KumiteBracket& match);

// Every athlete of the pool who won it or lost a match in it, with the depth where he stopped
// (1 the winner, 2 the final's loser, ...), who stopped him and the half of the tree; best first.
[[nodiscard]] std::expected<std::vector<KumiteMedalStanding>, DbError> kumite_medal_standings(
    Connection& db, std::string_view kumite_tournament_id);

}  // namespace kumite_brackets
}  // namespace quorvanel::models
