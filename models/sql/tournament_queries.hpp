#pragma once
// Queries over a class's pools composed at run time: a base (a pool table, or a node table joined with
// its pool), a chain of conditions (the class, then the pool-number range of a stage), an optional
// order by pool number and an optional limit, or the counting form. A query is a value; it is written
// and run once. Its text depends only on its shape, so the connection caches one prepared statement per
// shape and only the values change between runs.
//
// Pool numbers: elimination 0-99, semifinal 100 and 101, repechage 1000 and 1001, bronze final 1002,
// final 10000.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "models/db/sqlite.hpp"
#include "models/sql/clauses.hpp"
#include "models/sql/statement.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

enum class PoolQuerySource {
    KataTournaments,
    KumiteTournaments,
    KataPoolWinners,    // kata_brackets joined with kata_tournaments
    KumitePoolWinners,  // kumite_brackets joined with kumite_tournaments
};

struct TournamentQuery {
    PoolQuerySource source = PoolQuerySource::KataTournaments;
    bool count = false;                  // "COUNT(*)" in place of the select list
    std::optional<Condition> condition;  // the chain, without its outer parentheses
    std::optional<Column> order;         // by pool number, ascending
    std::optional<std::int64_t> limit;
};

inline constexpr std::int32_t SEMIFINAL_POOL_LEFT = 100;
inline constexpr std::int32_t SEMIFINAL_POOL_RIGHT = 101;
inline constexpr std::int32_t REPECHAGE_POOL_FIRST = 1000;
inline constexpr std::int32_t BRONZE_FINAL_POOL = 1002;
inline constexpr std::int32_t FINAL_POOL = 10000;

[[nodiscard]] TournamentQuery kata_tournaments_of_event_class_query(std::int64_t event_class_id);
[[nodiscard]] TournamentQuery kumite_tournaments_of_event_class_query(std::int64_t event_class_id);
// Stage names, compared whole and case-sensitively: "elimination" (0-99), "semifinal" (100-999),
// "repechage" (1000 and 1001), "final_bronze" (1002); any other text the final's range (10000 and up).
[[nodiscard]] TournamentQuery kata_tournaments_of_stage_query(std::int64_t event_class_id,
                                                              std::string_view stage);
[[nodiscard]] TournamentQuery kumite_tournaments_of_stage_query(std::int64_t event_class_id,
                                                                std::string_view stage);
// The roots of the class's pools that hold a participant (kata: an athlete or a contingent team).
[[nodiscard]] TournamentQuery kata_pool_winners_query(std::int64_t event_class_id);
[[nodiscard]] TournamentQuery kumite_pool_winners_query(std::int64_t event_class_id);

// Each appends one condition as the last link of the chain.
[[nodiscard]] TournamentQuery filter_kata_tournaments_event_class(TournamentQuery q,
                                                                  std::int64_t event_class_id);
[[nodiscard]] TournamentQuery filter_kumite_tournaments_event_class(TournamentQuery q,
                                                                    std::int64_t event_class_id);
[[nodiscard]] TournamentQuery filter_kata_tournaments_pool_equal(TournamentQuery q, std::int32_t pool);
[[nodiscard]] TournamentQuery filter_kumite_tournaments_pool_equal(TournamentQuery q, std::int32_t pool);
[[nodiscard]] TournamentQuery filter_kata_tournaments_pool_below(TournamentQuery q, std::int32_t pool);
[[nodiscard]] TournamentQuery filter_kumite_tournaments_pool_below(TournamentQuery q, std::int32_t pool);
[[nodiscard]] TournamentQuery filter_kata_tournaments_pool_from(TournamentQuery q, std::int32_t pool);
[[nodiscard]] TournamentQuery filter_kumite_tournaments_pool_from(TournamentQuery q, std::int32_t pool);

[[nodiscard]] TournamentQuery count_tournaments_query(TournamentQuery q);
// Replaces any limit the query had.
[[nodiscard]] TournamentQuery limit_tournaments_query(TournamentQuery q, std::int64_t count);
// Replace any order the query had by the pool number ascending.
[[nodiscard]] TournamentQuery order_kata_query_by_pool(TournamentQuery q);
[[nodiscard]] TournamentQuery order_kumite_query_by_pool(TournamentQuery q);

// "SELECT ", the selection, " FROM ", the source, then " WHERE ", " ORDER BY ", " LIMIT ?" as set.
void write_select_tournaments_boxed(Sql& s, const TournamentQuery& q);
inline constexpr auto& write_select_kata_tournaments_boxed = write_select_tournaments_boxed;
inline constexpr auto& write_select_kumite_tournaments_boxed = write_select_tournaments_boxed;
inline constexpr auto& write_select_kata_brackets_boxed = write_select_tournaments_boxed;
inline constexpr auto& write_select_kumite_brackets_boxed = write_select_tournaments_boxed;

// Running a query: its rows (of the source's first table), or the count of the counting form.
[[nodiscard]] std::expected<std::vector<KataTournament>, DbError> load_kata_tournaments(
    Connection& db, const TournamentQuery& q);
[[nodiscard]] std::expected<std::vector<KumiteTournament>, DbError> load_kumite_tournaments(
    Connection& db, const TournamentQuery& q);
[[nodiscard]] std::expected<std::vector<KataBracket>, DbError> load_kata_pool_winners(
    Connection& db, const TournamentQuery& q);
[[nodiscard]] std::expected<std::vector<KumiteBracket>, DbError> load_kumite_pool_winners(
    Connection& db, const TournamentQuery& q);
[[nodiscard]] std::expected<std::int64_t, DbError> count_tournaments(Connection& db, TournamentQuery q);

}  // namespace quorvanel::models
