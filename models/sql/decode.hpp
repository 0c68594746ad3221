#pragma once
// Reading result rows into records. A row is read by position against a record layout (or, for rows
// of hand-written statements, by column name); statements are read in the collecting form (every row,
// or the first error) or the first-row form (one row, "not found" when there is none).
//
// Integer fields are range-checked: a 64-bit value that does not fit a 32-bit field is a decoding
// error, never a silently wrapped number.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/expected.hpp"
#include "models/db/sqlite.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

class RowCursor;

// The statement's current row, valid until the next step.
class Row {
  public:
    Row(sqlite3_stmt* stmt, int count, RowCursor* cursor) : stmt_(stmt), count_(count), cursor_(cursor) {}

    [[nodiscard]] int count() const { return count_; }
    [[nodiscard]] sqlite3_stmt* stmt() const { return stmt_; }
    [[nodiscard]] bool is_null(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
    [[nodiscard]] std::optional<std::string> column_name(int i) const;
    // The position of the leftmost column of that name (byte for byte), if any.
    [[nodiscard]] std::optional<int> find_column(std::string_view name) const;

  private:
    sqlite3_stmt* stmt_;
    int count_;
    RowCursor* cursor_;
};

// Steps a prepared, bound statement. The column count is read at the first row and the column names
// at the first lookup by name, once for the statement. At the end of the rows or an error the
// statement is reset (bound values cleared) at once, and every later step gives the end.
class RowCursor {
  public:
    explicit RowCursor(Statement& stmt) : stmt_(stmt) {}

    [[nodiscard]] std::expected<std::optional<Row>, DbError> step();

  private:
    friend class Row;
    const std::vector<std::string>& names();

    Statement& stmt_;
    int count_ = -1;
    bool ended_ = false;
    bool names_read_ = false;
    std::vector<std::string> names_;
};

// ---- reading one value ----

namespace detail {

// How a field error names its column: by the engine's column name (rows read by position), or not at
// all (rows read by name, where the date-time reading's own message stands alone).
enum class Naming { Column, None };

[[nodiscard]] std::expected<void, DbError> read_value(const Row& row, int i, std::string& out, Naming n);
[[nodiscard]] std::expected<void, DbError> read_value(const Row& row, int i, std::int64_t& out, Naming n);
[[nodiscard]] std::expected<void, DbError> read_value(const Row& row, int i, std::int32_t& out, Naming n);
[[nodiscard]] std::expected<void, DbError> read_value(const Row& row, int i, bool& out, Naming n);
[[nodiscard]] std::expected<void, DbError> read_value(const Row& row, int i, float& out, Naming n);
[[nodiscard]] std::expected<void, DbError> read_value(const Row& row, int i, DateTime& out, Naming n);

template <class T>
[[nodiscard]] std::expected<void, DbError> read_field(const Row& row, int i, T& out, Naming n) {
    if constexpr (is_optional_field<T>) {
        if (row.is_null(i)) {
            out.reset();
            return {};
        }
        typename T::value_type v{};
        TRY(read_value(row, i, v, n));
        out = std::move(v);
        return {};
    } else {
        if (row.is_null(i)) return std::unexpected(DbError::unexpected_null());
        return read_value(row, i, out, n);
    }
}

}  // namespace detail

// ---- decoders ----

// Reads the record's fields from result column `first` on, never at or past `end` (nor past the row's
// own count). The first failing column, in position order, gives the error.
template <class L>
[[nodiscard]] std::expected<typename L::Record, DbError> decode_columns(const L& layout, const Row& row,
                                                                        int first, int end) {
    typename L::Record record{};
    std::expected<void, DbError> status;
    const int limit = std::min(end, row.count());
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((
                   status = [&] -> std::expected<void, DbError> {
                       const int pos = first + static_cast<int>(I);
                       if (pos >= limit) return std::unexpected(DbError::end_of_row());
                       return detail::read_field(row, pos, record.*(std::get<I>(layout.fields).member),
                                                 detail::Naming::Column);
                   }(),
                   status.has_value()) &&
               ...);
    }
    (std::make_index_sequence<L::size>{});
    if (!status) return std::unexpected(std::move(status).error());
    return record;
}

// The whole row from its first column; columns after the record's last are ignored.
template <class L>
[[nodiscard]] std::expected<typename L::Record, DbError> decode_row(const L& layout, const Row& row) {
    return decode_columns(layout, row, 0, row.count());
}

// Each field looked up among the result columns by its name: order does not matter, extra columns are
// ignored, and a missing column is an error even for a field that may be absent.
template <class L>
[[nodiscard]] std::expected<typename L::Record, DbError> decode_by_name(const L& layout, const Row& row) {
    typename L::Record record{};
    std::expected<void, DbError> status;
    std::apply(
        [&](const auto&... field) {
            (void)((
                       status = [&] -> std::expected<void, DbError> {
                           auto pos = row.find_column(field.column);
                           if (!pos) return std::unexpected(DbError::missing_column(field.column));
                           return detail::read_field(row, *pos, record.*(field.member), detail::Naming::None);
                       }(),
                       status.has_value()) &&
                   ...);
        },
        layout.fields);
    if (!status) return std::unexpected(std::move(status).error());
    return record;
}

// ---- reading forms ----

template <class D>
using decoded_t = typename std::invoke_result_t<D&, const Row&>::value_type;

// One step: the end of the rows (nullopt), one record, or the query error.
template <class D>
[[nodiscard]] std::expected<std::optional<decoded_t<D>>, DbError> next_row(RowCursor& cursor, D&& decode) {
    auto row = TRY(cursor.step());
    if (!row) return std::optional<decoded_t<D>>{};
    return std::optional<decoded_t<D>>{TRY(decode(*row))};
}

// Every row in statement order, or the first error and no list. Each record is moved once, from
// its decoder into the list.
template <class D>
[[nodiscard]] std::expected<std::vector<decoded_t<D>>, DbError> collect(Statement stmt, D&& decode) {
    RowCursor cursor(stmt);
    std::vector<decoded_t<D>> out;
    while (true) {
        auto row = TRY(cursor.step());
        if (!row) return out;
        auto record = decode(*row);
        if (!record) return std::unexpected(std::move(record).error());
        out.push_back(std::move(*record));
    }
}

// The first row only; no row is "not found". Later rows are never read.
template <class D>
[[nodiscard]] std::expected<decoded_t<D>, DbError> first_row(Statement stmt, D&& decode) {
    RowCursor cursor(stmt);
    auto record = TRY(next_row(cursor, decode));
    if (!record) return std::unexpected(DbError::not_found());
    return std::move(*record);
}

template <class D>
[[nodiscard]] std::expected<std::vector<decoded_t<D>>, DbError> query_all(Connection& db, const Sql& s,
                                                                          D&& decode) {
    return collect(TRY(prepare(db, s)), decode);
}

template <class D>
[[nodiscard]] std::expected<decoded_t<D>, DbError> query_first(Connection& db, const Sql& s, D&& decode) {
    return first_row(TRY(prepare(db, s)), decode);
}

// ---- the decoders and next-row steps of the tables ----

#define QUORVANEL_ROW_READER(record, layout, decode_name, next_name)                                  \
    [[nodiscard]] inline std::expected<record, DbError> decode_name(const Row& row) {                 \
        return decode_row(layout, row);                                                               \
    }                                                                                                 \
    [[nodiscard]] inline std::expected<std::optional<record>, DbError> next_name(RowCursor& cursor) { \
        return next_row(cursor, decode_name);                                                         \
    }

QUORVANEL_ROW_READER(Event, tables::events, decode_event_row, next_event_row)
QUORVANEL_ROW_READER(EventClass, tables::event_classes, decode_event_class_row, next_event_class_row)
QUORVANEL_ROW_READER(KataTournament, tables::kata_tournaments, decode_kata_tournament_row,
                     next_kata_tournament_row)
QUORVANEL_ROW_READER(KumiteTournament, tables::kumite_tournaments, decode_kumite_tournament_row,
                     next_kumite_tournament_row)
QUORVANEL_ROW_READER(KataBracket, tables::kata_brackets, decode_kata_bracket_row, next_kata_bracket_row)
QUORVANEL_ROW_READER(KataBracketScore, tables::kata_bracket_scores, decode_kata_bracket_score_row,
                     next_kata_bracket_score_row)
QUORVANEL_ROW_READER(KumiteBracket, tables::kumite_brackets, decode_kumite_bracket_row,
                     next_kumite_bracket_row)
QUORVANEL_ROW_READER(KumiteScoreHistory, tables::kumite_score_histories, decode_kumite_score_history_row,
                     next_kumite_score_history_row)
QUORVANEL_ROW_READER(KumiteGroupBracket, tables::kumite_group_brackets, decode_kumite_group_bracket_row,
                     next_kumite_group_bracket_row)
QUORVANEL_ROW_READER(KumiteGroupMatch, tables::kumite_group_matches, decode_kumite_group_match_row,
                     next_kumite_group_match_row)
QUORVANEL_ROW_READER(KumiteGroupSide, tables::kumite_group_sides, decode_kumite_group_side_row,
                     next_kumite_group_side_row)
QUORVANEL_ROW_READER(KumiteGroupScore, tables::kumite_group_scores, decode_kumite_group_score_row,
                     next_kumite_group_score_row)
QUORVANEL_ROW_READER(ContingentTeam, tables::contingent_teams, decode_contingent_team_row,
                     next_contingent_team_row)
QUORVANEL_ROW_READER(AthleteTeam, tables::athlete_team, decode_athlete_team_row, next_athlete_team_row)
QUORVANEL_ROW_READER(MedalAwardee, tables::medal_awardees, decode_medal_awardee_row, next_medal_awardee_row)
QUORVANEL_ROW_READER(tables::MigrationVersion, tables::schema_migrations, decode_migration_version_row,
                     next_migration_version_row)

#undef QUORVANEL_ROW_READER

// Kata and kumite pools share one layout; either decoder reads either table's rows.
template <class T = KataTournament>
[[nodiscard]] std::expected<T, DbError> decode_tournament_row(const Row& row) {
    if constexpr (std::is_same_v<T, KumiteTournament>) {
        return decode_row(tables::kumite_tournaments, row);
    } else {
        return decode_row(tables::kata_tournaments, row);
    }
}

template <class T = KataTournament>
[[nodiscard]] std::expected<std::optional<T>, DbError> next_tournament_row(RowCursor& cursor) {
    return next_row(cursor, decode_tournament_row<T>);
}

// The run-of-columns decoders of the records that joined rows carry.
[[nodiscard]] inline std::expected<KataBracket, DbError> decode_joined_kata_bracket_columns(const Row& row,
                                                                                            int first,
                                                                                            int end) {
    return decode_columns(tables::kata_brackets, row, first, end);
}
[[nodiscard]] inline std::expected<KumiteGroupBracket, DbError> decode_joined_kumite_group_bracket_columns(
    const Row& row, int first, int end) {
    return decode_columns(tables::kumite_group_brackets, row, first, end);
}
[[nodiscard]] inline std::expected<KumiteGroupMatch, DbError> decode_joined_kumite_group_match_columns(
    const Row& row, int first, int end) {
    return decode_columns(tables::kumite_group_matches, row, first, end);
}
[[nodiscard]] inline std::expected<KumiteGroupSide, DbError> decode_joined_kumite_group_side_columns(
    const Row& row, int first, int end) {
    return decode_columns(tables::kumite_group_sides, row, first, end);
}
[[nodiscard]] inline std::expected<ContingentTeam, DbError> decode_joined_contingent_team_columns(
    const Row& row, int first, int end) {
    return decode_columns(tables::contingent_teams, row, first, end);
}
[[nodiscard]] inline std::expected<AthleteTeam, DbError> decode_joined_athlete_team_columns(const Row& row,
                                                                                            int first,
                                                                                            int end) {
    return decode_columns(tables::athlete_team, row, first, end);
}

}  // namespace quorvanel::models
