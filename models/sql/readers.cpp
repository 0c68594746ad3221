/*
 * Decodes result rows that a single table's positional reader does not cover. Rows of hand-written
 * statements are matched by column name, while joined rows are cut into consecutive runs of
 * columns, one run per record, with boundaries computed from the layout sizes. The next_ functions
 * pair each decoder with one step of the cursor. Positional decoding trusts the select list to
 * follow the same record order as the decoder.
 */
#include "models/sql/readers.hpp"

namespace quorvanel::models {

std::expected<KumiteGroupBracket, DbError> read_kumite_group_bracket_by_name(const Row& row) {
    return decode_by_name(tables::kumite_group_brackets, row);
}
std::expected<KumiteBracket, DbError> read_kumite_bracket_by_name(const Row& row) {
    return decode_by_name(tables::kumite_brackets, row);
}
std::expected<KataBracket, DbError> read_kata_bracket_by_name(const Row& row) {
    return decode_by_name(tables::kata_brackets, row);
}
// This layout describes a query's result and not a table, so the query has to name its columns
// exactly as the layout does.
std::expected<KumiteMedalStanding, DbError> read_kumite_medal_standing_by_name(const Row& row) {
    return decode_by_name(rows::kumite_medal_standing, row);
}
std::expected<KataMedalStanding, DbError> read_kata_medal_standing_by_name(const Row& row) {
    return decode_by_name(rows::kata_medal_standing, row);
}

// A row that fails to decode does not end the cursor; another call goes on to the following row.
// Only the last row or a failed step ends it.
std::expected<std::optional<KumiteGroupBracket>, DbError> next_kumite_group_bracket_by_name_row(
    RowCursor& cursor) {
    return next_row(cursor, read_kumite_group_bracket_by_name);
}
std::expected<std::optional<KumiteBracket>, DbError> next_kumite_bracket_by_name_row(RowCursor& cursor) {
    return next_row(cursor, read_kumite_bracket_by_name);
}
std::expected<std::optional<KataBracket>, DbError> next_kata_bracket_by_name_row(RowCursor& cursor) {
    return next_row(cursor, read_kata_bracket_by_name);
}
std::expected<std::optional<KumiteMedalStanding>, DbError> next_kumite_medal_standing_row(RowCursor& cursor) {
    return next_row(cursor, read_kumite_medal_standing_by_name);
}
std::expected<std::optional<KataMedalStanding>, DbError> next_kata_medal_standing_row(RowCursor& cursor) {
    return next_row(cursor, read_kata_medal_standing_by_name);
}

// The team's run is bounded by the end of the row, so its columns are expected last in the select
// list. Decoding stops at the first bad column, so an unmatched team is recognised at its first
// NULL.
std::expected<std::optional<ContingentTeam>, DbError> decode_optional_contingent_team_columns(const Row& row,
                                                                                              int first) {
    auto team = decode_joined_contingent_team_columns(row, first, row.count());
    if (team) return std::optional<ContingentTeam>(std::move(*team));
    // Every column of a team is NOT NULL, so a NULL means the outer join found no team.
    if (team.error().decode_kind == DbError::DecodeKind::UnexpectedNull)
        return std::optional<ContingentTeam>{};
    return std::unexpected(std::move(team).error());
}

namespace {
// Taken from the layouts, so a field added to one of them moves the later runs along. With sizes
// of, say, 9, 5 and 4, the match takes columns 0 to 8, the sides start at 9 and 14, and the
// members at 19 and 23.
constexpr int MATCH_END = static_cast<int>(decltype(tables::kumite_group_matches)::size);
constexpr int SIDE_SIZE = static_cast<int>(decltype(tables::kumite_group_sides)::size);
constexpr int MEMBER_SIZE = static_cast<int>(decltype(tables::athlete_team)::size);
}  // namespace

std::expected<KumiteGroupMatchWithSides, DbError> decode_kumite_group_match_with_sides_row(const Row& row) {
    constexpr int left_end = MATCH_END + SIDE_SIZE;
    constexpr int right_end = left_end + SIDE_SIZE;
    constexpr int left_member_end = right_end + MEMBER_SIZE;
    // Braced initializers are evaluated left to right, so the leftmost failing run gives the
    // error.
    return KumiteGroupMatchWithSides{
        TRY(decode_joined_kumite_group_match_columns(row, 0, MATCH_END)),
        TRY(decode_joined_kumite_group_side_columns(row, MATCH_END, left_end)),
        TRY(decode_joined_kumite_group_side_columns(row, left_end, right_end)),
        TRY(decode_joined_athlete_team_columns(row, right_end, left_member_end)),
        TRY(decode_joined_athlete_team_columns(row, left_member_end, row.count())),
    };
}

std::expected<KumiteGroupBracketTeamRow, DbError> decode_kumite_group_bracket_team_row(const Row& row) {
    constexpr int end = static_cast<int>(decltype(tables::kumite_group_brackets)::size);
    // Decoded apart from the team, so a NULL in a required bracket column is still an error and is
    // not taken for a missing team.
    auto bracket = TRY(decode_joined_kumite_group_bracket_columns(row, 0, end));
    return KumiteGroupBracketTeamRow{std::move(bracket),
                                      TRY(decode_optional_contingent_team_columns(row, end))};
}

std::expected<KataBracketTeamRow, DbError> decode_kata_bracket_team_row(const Row& row) {
    constexpr int end = static_cast<int>(decltype(tables::kata_brackets)::size);
    auto bracket = TRY(decode_joined_kata_bracket_columns(row, 0, end));
    return KataBracketTeamRow{std::move(bracket), TRY(decode_optional_contingent_team_columns(row, end))};
}

std::expected<std::int64_t, DbError> decode_count_row(const Row& row) {
    std::int64_t count = 0;
    // read_field does not check the position, as decode_columns does for its callers, so the row's
    // width is tested here.
    if (row.count() < 1) return std::unexpected(DbError::end_of_row());
    TRY(detail::read_field(row, 0, count, detail::Naming::Column));
    return count;
}

std::expected<std::optional<KumiteGroupMatchWithSides>, DbError> next_kumite_group_match_with_sides_row(
    RowCursor& cursor) {
    return next_row(cursor, decode_kumite_group_match_with_sides_row);
}
std::expected<std::optional<KumiteGroupBracketTeamRow>, DbError> next_kumite_group_bracket_team_row(
    RowCursor& cursor) {
    return next_row(cursor, decode_kumite_group_bracket_team_row);
}
std::expected<std::optional<KataBracketTeamRow>, DbError> next_kata_bracket_team_row(
    RowCursor& cursor) {
    return next_row(cursor, decode_kata_bracket_team_row);
}
std::expected<std::optional<std::int64_t>, DbError> next_count_row(RowCursor& cursor) {
    return next_row(cursor, decode_count_row);
}

// The order of the tables has to match the decoder's runs. Both sides of a match share one layout,
// so listing them in the wrong order would decode without an error and swap left and right. An
// empty list writes nothing.
void write_joined_columns(Sql& s, std::initializer_list<TableView> tables) {
    bool first = true;
    for (const auto& t : tables) {
        if (!first) s.sql(", ");
        first = false;
        write_columns(s, t);
    }
}

}  // namespace quorvanel::models
