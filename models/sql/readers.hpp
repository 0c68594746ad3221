#pragma once
// Readers of the rows that are not one table's select list: rows of hand-written statements read by
// column name, rows of joined statements read as one run of columns per record, and the one-column
// row of a count.

#include <cstdint>
#include <optional>
#include <string>

#include "models/sql/decode.hpp"
#include "models/sql/tables.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// One participant's best placing in one kumite tree, as the medal-standings query gives it.
struct KumiteMedalStanding {
    std::string id;  // the node where the placing was reached
    std::optional<std::string> parent_id;
    std::optional<std::int32_t> athlete_id;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    std::int32_t medal = 0;  // the node's depth, the root being 1
    // Who beat this participant there; for the winner, the final's loser. Absent for the holder of a
    // pool that had no match (a one-entrant pool, a walkover).
    std::optional<std::int32_t> opponent;
    std::optional<std::string> side;  // "lft" or "rgt": the root's child the node lies under
    bool operator==(const KumiteMedalStanding&) const = default;
};

// The kata twin: the participant is an athlete or, in team kata, a contingent team.
struct KataMedalStanding {
    std::string id;
    std::optional<std::string> parent_id;
    std::optional<std::int32_t> participant_id;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    std::optional<std::int32_t> contingent_team_id;
    std::int32_t medal = 0;
    std::optional<std::int32_t> opponent;
    std::optional<std::string> side;
    bool operator==(const KataMedalStanding&) const = default;
};

namespace rows {
inline constexpr auto kumite_medal_standing = layout<KumiteMedalStanding>(
    "kumite_medal_standing", col("id", &KumiteMedalStanding::id),
    col("parent_id", &KumiteMedalStanding::parent_id), col("athlete_id", &KumiteMedalStanding::athlete_id),
    col("athlete_name", &KumiteMedalStanding::athlete_name),
    col("athlete_nickname", &KumiteMedalStanding::athlete_nickname),
    col("athlete_school", &KumiteMedalStanding::athlete_school),
    col("athlete_contingent", &KumiteMedalStanding::athlete_contingent),
    col("medal", &KumiteMedalStanding::medal), col("opponent", &KumiteMedalStanding::opponent),
    col("side", &KumiteMedalStanding::side));

inline constexpr auto kata_medal_standing = layout<KataMedalStanding>(
    "kata_medal_standing", col("id", &KataMedalStanding::id), col("parent_id", &KataMedalStanding::parent_id),
    col("participant_id", &KataMedalStanding::participant_id),
    col("athlete_name", &KataMedalStanding::athlete_name),
    col("athlete_nickname", &KataMedalStanding::athlete_nickname),
    col("athlete_school", &KataMedalStanding::athlete_school),
    col("athlete_contingent", &KataMedalStanding::athlete_contingent),
    col("contingent_team_id", &KataMedalStanding::contingent_team_id),
    col("medal", &KataMedalStanding::medal), col("opponent", &KataMedalStanding::opponent),
    col("side", &KataMedalStanding::side));
}  // namespace rows

// ---- rows read by column name ----

[[nodiscard]] std::expected<KumiteGroupBracket, DbError> read_kumite_group_bracket_by_name(const Row& row);
[[nodiscard]] std::expected<KumiteBracket, DbError> read_kumite_bracket_by_name(const Row& row);
[[nodiscard]] std::expected<KataBracket, DbError> read_kata_bracket_by_name(const Row& row);
[[nodiscard]] std::expected<KumiteMedalStanding, DbError> read_kumite_medal_standing_by_name(const Row& row);
[[nodiscard]] std::expected<KataMedalStanding, DbError> read_kata_medal_standing_by_name(const Row& row);

[[nodiscard]] std::expected<std::optional<KumiteGroupBracket>, DbError> next_kumite_group_bracket_by_name_row(
    RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<KumiteBracket>, DbError> next_kumite_bracket_by_name_row(
    RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<KataBracket>, DbError> next_kata_bracket_by_name_row(
    RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<KumiteMedalStanding>, DbError> next_kumite_medal_standing_row(
    RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<KataMedalStanding>, DbError> next_kata_medal_standing_row(
    RowCursor& cursor);

// ---- joined rows read by position ----

// A bout with both its sides and the two team members who fight them.
struct KumiteGroupMatchWithSides {
    KumiteGroupMatch match;
    KumiteGroupSide left;
    KumiteGroupSide right;
    AthleteTeam left_member;
    AthleteTeam right_member;
    bool operator==(const KumiteGroupMatchWithSides&) const = default;
};

// A node with its contingent team as one joined row reads it (the team alone, without its members).
struct KumiteGroupBracketTeamRow {
    KumiteGroupBracket bracket;
    std::optional<ContingentTeam> team;
    bool operator==(const KumiteGroupBracketTeamRow&) const = default;
};

struct KataBracketTeamRow {
    KataBracket bracket;
    std::optional<ContingentTeam> team;
    bool operator==(const KataBracketTeamRow&) const = default;
};

// The five columns of a contingent team from `first` on, or no team when the outer join found none
// (its columns are NULL). Any other decoding error fails the row.
[[nodiscard]] std::expected<std::optional<ContingentTeam>, DbError> decode_optional_contingent_team_columns(
    const Row& row, int first);

[[nodiscard]] std::expected<KumiteGroupMatchWithSides, DbError> decode_kumite_group_match_with_sides_row(
    const Row& row);
[[nodiscard]] std::expected<KumiteGroupBracketTeamRow, DbError> decode_kumite_group_bracket_team_row(
    const Row& row);
[[nodiscard]] std::expected<KataBracketTeamRow, DbError> decode_kata_bracket_team_row(const Row& row);
// Position 0 as a non-null 64-bit integer.
[[nodiscard]] std::expected<std::int64_t, DbError> decode_count_row(const Row& row);

[[nodiscard]] std::expected<std::optional<KumiteGroupMatchWithSides>, DbError>
next_kumite_group_match_with_sides_row(RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<KumiteGroupBracketTeamRow>, DbError>
next_kumite_group_bracket_team_row(RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<KataBracketTeamRow>, DbError> next_kata_bracket_team_row(
    RowCursor& cursor);
[[nodiscard]] std::expected<std::optional<std::int64_t>, DbError> next_count_row(RowCursor& cursor);

// The select list of a joined statement: each table's list in join order, joined by ", ".
void write_joined_columns(Sql& s, std::initializer_list<TableView> tables);

}  // namespace quorvanel::models
