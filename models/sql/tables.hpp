#pragma once
// One descriptor per table: its name and its columns in schema order, each tied to the record field
// it is read into. Every select list, RETURNING list, column reference and row decoder is generated
// from these; the kind of a column (and whether it may be NULL) is that of its record field.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "models/sql/statement.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

template <class T>
struct FieldTraits;
template <>
struct FieldTraits<std::string> {
    static constexpr ValueKind kind = ValueKind::Text;
};
template <>
struct FieldTraits<std::int32_t> {
    static constexpr ValueKind kind = ValueKind::Int32;
};
template <>
struct FieldTraits<std::int64_t> {
    static constexpr ValueKind kind = ValueKind::Int64;
};
template <>
struct FieldTraits<float> {
    static constexpr ValueKind kind = ValueKind::Real;
};
template <>
struct FieldTraits<bool> {
    static constexpr ValueKind kind = ValueKind::Bool;
};
template <>
struct FieldTraits<DateTime> {
    static constexpr ValueKind kind = ValueKind::DateTime;
};
template <class T>
struct FieldTraits<std::optional<T>> {
    static constexpr ValueKind kind = FieldTraits<T>::kind;
};

template <class T>
inline constexpr bool is_optional_field = false;
template <class T>
inline constexpr bool is_optional_field<std::optional<T>> = true;

struct ColumnDef {
    std::string_view name;
    ValueKind kind;
    bool nullable;
};

// A table, or a copy of it under an alias, as statements name it.
struct TableView {
    std::string_view name;  // the table's name, or the alias
    std::span<const ColumnDef> columns;
    bool aliased = false;
    std::string_view table = {};  // the table an alias is a copy of

    [[nodiscard]] constexpr std::string_view table_name() const { return aliased ? table : name; }

    consteval Column operator[](std::string_view column) const {
        for (const auto& c : columns) {
            if (c.name == column) return Column{name, c.name, c.kind, c.nullable, aliased};
        }
        throw "no such column";  // only ever evaluated at compile time: a typo fails the build
    }
    // The engine's own row number. A new row takes one above the highest in the table, so among the
    // rows present it follows the order they were inserted in, which no step of the clock changes.
    consteval Column rowid() const { return Column{name, "rowid", ValueKind::Int64, false, aliased}; }
};

template <class R, class M>
struct Field {
    std::string_view column;
    M R::*member;
    using Type = M;
};

template <class B, class M>
struct FieldOf {
    std::string_view column;
    M B::*member;
};

template <class B, class M>
consteval FieldOf<B, M> col(std::string_view column, M B::*member) {
    return {column, member};
}

// The layout of one record: a table's columns or the named columns of a hand-written row.
template <class R, class... M>
struct RecordLayout {
    using Record = R;
    static constexpr std::size_t size = sizeof...(M);

    std::string_view name;
    std::tuple<Field<R, M>...> fields;
    std::array<ColumnDef, sizeof...(M)> columns;

    [[nodiscard]] constexpr TableView view() const { return {name, columns, false}; }
    [[nodiscard]] consteval TableView as(std::string_view alias) const {
        return {alias, columns, true, name};
    }
    consteval Column operator[](std::string_view column) const { return view()[column]; }
    consteval Column rowid() const { return view().rowid(); }
};

template <class R, class... B, class... M>
consteval RecordLayout<R, M...> layout(std::string_view name, FieldOf<B, M>... fields_of) {
    return {name,
            std::tuple<Field<R, M>...>{Field<R, M>{fields_of.column, fields_of.member}...},
            {ColumnDef{fields_of.column, FieldTraits<M>::kind, is_optional_field<M>}...}};
}

namespace tables {

inline constexpr auto events =
    layout<Event>("events", col("id", &Event::id), col("name", &Event::name),
                  col("tournament_system", &Event::tournament_system), col("game_rule", &Event::game_rule),
                  col("created_at", &Event::created_at), col("updated_at", &Event::updated_at));

inline constexpr auto event_classes = layout<EventClass>(
    "event_classes", col("id", &EventClass::id), col("event_id", &EventClass::event_id),
    col("name", &EventClass::name), col("type", &EventClass::type_), col("category", &EventClass::category),
    col("sub_category", &EventClass::sub_category), col("botb", &EventClass::botb),
    col("checksum", &EventClass::checksum), col("drawn_at", &EventClass::drawn_at),
    col("referchange_mode", &EventClass::referchange_mode), col("downloaded_at", &EventClass::downloaded_at),
    col("tournament_system", &EventClass::tournament_system));

template <class T>
consteval auto tournament_layout(std::string_view name) {
    return layout<T>(name, col("id", &Tournament::id), col("event_class_id", &Tournament::event_class_id),
                     col("pool", &Tournament::pool), col("finalized", &Tournament::finalized),
                     col("checksum", &Tournament::checksum));
}
inline constexpr auto kata_tournaments = tournament_layout<KataTournament>("kata_tournaments");
inline constexpr auto kumite_tournaments = tournament_layout<KumiteTournament>("kumite_tournaments");

inline constexpr auto kata_brackets = layout<KataBracket>(
    "kata_brackets", col("id", &KataBracket::id), col("kata_tournament_id", &KataBracket::kata_tournament_id),
    col("kata", &KataBracket::kata), col("match_num", &KataBracket::match_num),
    col("status", &KataBracket::status), col("total_score", &KataBracket::total_score),
    col("parent_id", &KataBracket::parent_id), col("lft_uuid", &KataBracket::lft_uuid),
    col("rgt_uuid", &KataBracket::rgt_uuid), col("type_", &KataBracket::type_),
    col("athlete_id", &KataBracket::athlete_id), col("athlete_name", &KataBracket::athlete_name),
    col("athlete_nickname", &KataBracket::athlete_nickname),
    col("athlete_school", &KataBracket::athlete_school),
    col("athlete_contingent", &KataBracket::athlete_contingent),
    col("contingent_team_id", &KataBracket::contingent_team_id),
    col("scoring_mode", &KataBracket::scoring_mode));

inline constexpr auto kata_bracket_scores = layout<KataBracketScore>(
    "kata_bracket_scores", col("id", &KataBracketScore::id), col("jury", &KataBracketScore::jury),
    col("kata_bracket_id", &KataBracketScore::kata_bracket_id), col("tech", &KataBracketScore::tech),
    col("atlh", &KataBracketScore::atlh), col("locked", &KataBracketScore::locked));

inline constexpr auto kumite_brackets = layout<KumiteBracket>(
    "kumite_brackets", col("id", &KumiteBracket::id),
    col("kumite_tournament_id", &KumiteBracket::kumite_tournament_id),
    col("match_num", &KumiteBracket::match_num), col("status", &KumiteBracket::status),
    col("c1", &KumiteBracket::c1), col("c2", &KumiteBracket::c2), col("score", &KumiteBracket::score),
    col("parent_id", &KumiteBracket::parent_id), col("lft_uuid", &KumiteBracket::lft_uuid),
    col("rgt_uuid", &KumiteBracket::rgt_uuid), col("athlete_id", &KumiteBracket::athlete_id),
    col("athlete_name", &KumiteBracket::athlete_name),
    col("athlete_nickname", &KumiteBracket::athlete_nickname),
    col("athlete_school", &KumiteBracket::athlete_school),
    col("athlete_contingent", &KumiteBracket::athlete_contingent),
    col("vr_status", &KumiteBracket::vr_status));

inline constexpr auto kumite_score_histories = layout<KumiteScoreHistory>(
    "kumite_score_histories", col("id", &KumiteScoreHistory::id),
    col("kumite_bracket_id", &KumiteScoreHistory::kumite_bracket_id),
    col("score", &KumiteScoreHistory::score), col("time", &KumiteScoreHistory::time),
    col("created_at", &KumiteScoreHistory::created_at));

inline constexpr auto kumite_group_brackets = layout<KumiteGroupBracket>(
    "kumite_group_brackets", col("id", &KumiteGroupBracket::id), col("team_id", &KumiteGroupBracket::team_id),
    col("kumite_tournament_id", &KumiteGroupBracket::kumite_tournament_id),
    col("match_num", &KumiteGroupBracket::match_num), col("status", &KumiteGroupBracket::status),
    col("score", &KumiteGroupBracket::score), col("parent_id", &KumiteGroupBracket::parent_id),
    col("lft_uuid", &KumiteGroupBracket::lft_uuid), col("rgt_uuid", &KumiteGroupBracket::rgt_uuid),
    col("created_at", &KumiteGroupBracket::created_at), col("updated_at", &KumiteGroupBracket::updated_at),
    col("vr_status", &KumiteGroupBracket::vr_status));

inline constexpr auto kumite_group_matches = layout<KumiteGroupMatch>(
    "kumite_group_matches", col("id", &KumiteGroupMatch::id),
    col("kumite_group_bracket_id", &KumiteGroupMatch::kumite_group_bracket_id),
    col("match_num", &KumiteGroupMatch::match_num), col("lft_side_id", &KumiteGroupMatch::lft_side_id),
    col("rgt_side_id", &KumiteGroupMatch::rgt_side_id), col("created_at", &KumiteGroupMatch::created_at),
    col("updated_at", &KumiteGroupMatch::updated_at));

inline constexpr auto kumite_group_sides = layout<KumiteGroupSide>(
    "kumite_group_sides", col("id", &KumiteGroupSide::id),
    col("athlete_team_id", &KumiteGroupSide::athlete_team_id), col("status", &KumiteGroupSide::status),
    col("c1", &KumiteGroupSide::c1), col("c2", &KumiteGroupSide::c2), col("score", &KumiteGroupSide::score),
    col("created_at", &KumiteGroupSide::created_at), col("updated_at", &KumiteGroupSide::updated_at));

inline constexpr auto kumite_group_scores =
    layout<KumiteGroupScore>("kumite_group_scores", col("id", &KumiteGroupScore::id),
                             col("kumite_group_side_id", &KumiteGroupScore::kumite_group_side_id),
                             col("time", &KumiteGroupScore::time), col("score", &KumiteGroupScore::score),
                             col("created_at", &KumiteGroupScore::created_at));

inline constexpr auto contingent_teams = layout<ContingentTeam>(
    "contingent_teams", col("id", &ContingentTeam::id), col("contingent_id", &ContingentTeam::contingent_id),
    col("name", &ContingentTeam::name), col("contingent_name", &ContingentTeam::contingent_name),
    col("event_class_id", &ContingentTeam::event_class_id));

inline constexpr auto athlete_team = layout<AthleteTeam>(
    "athlete_team", col("id", &AthleteTeam::id), col("athlete_id", &AthleteTeam::athlete_id),
    col("athlete_name", &AthleteTeam::athlete_name), col("athlete_nickname", &AthleteTeam::athlete_nickname),
    col("athlete_school", &AthleteTeam::athlete_school), col("performs", &AthleteTeam::performs),
    col("team_id", &AthleteTeam::team_id));

inline constexpr auto medal_awardees = layout<MedalAwardee>(
    "medal_awardees", col("id", &MedalAwardee::id), col("awardee_id", &MedalAwardee::awardee_id),
    col("event_class_id", &MedalAwardee::event_class_id), col("category", &MedalAwardee::category),
    col("type", &MedalAwardee::type_), col("athlete_name", &MedalAwardee::athlete_name),
    col("athlete_nickname", &MedalAwardee::athlete_nickname),
    col("athlete_school", &MedalAwardee::athlete_school),
    col("athlete_contingent", &MedalAwardee::athlete_contingent));

// The bookkeeping table of applied migrations is only ever read for its version.
struct MigrationVersion {
    std::string version;
};
inline constexpr auto schema_migrations =
    layout<MigrationVersion>("__schema_migrations", col("version", &MigrationVersion::version));

// The copies of the node tables and of the bout's sides that joins introduce.
inline constexpr auto BRACKET_PARENT = "bracket_parent";
inline constexpr auto BRACKET_GRANDPARENT = "bracket_grandparent";
inline constexpr auto LEFT_SIDES = "left_kumite_group_sides";
inline constexpr auto RIGHT_SIDES = "right_kumite_group_sides";
inline constexpr auto LEFT_MEMBERS = "left_athlte_team";  // spelled so
inline constexpr auto RIGHT_MEMBERS = "right_athlte_team";

}  // namespace tables

// ---- lists generated from a table ----

// The select list: every column in schema order, joined by ", ", in the statement's mode.
void write_columns(Sql& s, const TableView& t);
template <class L>
void write_columns(Sql& s, const L& layout) {
    write_columns(s, layout.view());
}

// "SELECT <list> FROM `table`".
void write_select_from(Sql& s, const TableView& t);
// " RETURNING " and the bare list.
void write_returning(Sql& s, const TableView& t);

// A SET item: the bare column, " = ", and its value (NULL when absent).
void write_set_item(Sql& s, std::string_view column, BoundValue v);

// Every field of a record in layout order, with its column name and value.
template <class L, class F>
void for_each_field(const L& layout, const typename L::Record& r, F&& f) {
    std::apply([&](const auto&... field) { (f(field.column, r.*(field.member)), ...); }, layout.fields);
}

// The fields that hold a value: every non-optional one, and each optional one that is present.
template <class L, class F>
void for_each_present_field(const L& layout, const typename L::Record& r, F&& f) {
    for_each_field(layout, r, [&](std::string_view column, const auto& v) {
        if constexpr (requires { v.has_value(); }) {
            if (!v.has_value()) return;
        }
        f(column, v);
    });
}

// The SET list of a changeset: every item, always, in layout order; an absent value binds NULL.
template <class L>
void write_set_list(Sql& s, const L& layout, const typename L::Record& r) {
    bool first = true;
    for_each_field(layout, r, [&](std::string_view column, const auto& v) {
        if (!first) s.sql(", ");
        first = false;
        write_set_item(s, column, bound(v));
    });
}

// The SET list of the present items only, for updates that change what a record carries and keep the
// rest. With no item present the update is refused: it would have nothing to set.
template <class L>
[[nodiscard]] std::expected<void, DbError> write_present_set_list(Sql& s, const L& layout,
                                                                  const typename L::Record& r) {
    bool first = true;
    for_each_present_field(layout, r, [&](std::string_view column, const auto& v) {
        if (!first) s.sql(", ");
        first = false;
        write_set_item(s, column, bound(v));
    });
    if (first) return std::unexpected(DbError::no_changes());
    return {};
}

// The column names and values of an insert: the present values of a record, in layout order. An
// absent optional value leaves its column out, so that the column keeps its default.
struct InsertValues {
    std::vector<std::string_view> columns;
    std::vector<BoundValue> values;
};
template <class L>
[[nodiscard]] InsertValues insert_values(const L& layout, const typename L::Record& r) {
    InsertValues out;
    for_each_present_field(layout, r, [&](std::string_view column, const auto& v) {
        out.columns.push_back(column);
        out.values.push_back(bound(v));
    });
    return out;
}

// "`a`, `b`": the bare names.
void write_insert_columns(Sql& s, const InsertValues& v);
// "?, ?", binding the values.
void write_insert_params(Sql& s, const InsertValues& v);
// "(`a`, `b`) VALUES (?, ?)", or "DEFAULT VALUES" when no value is present.
void write_insert_values(Sql& s, const InsertValues& v);
template <class L>
void write_insert_values(Sql& s, const L& layout, const typename L::Record& r) {
    write_insert_values(s, insert_values(layout, r));
}

}  // namespace quorvanel::models
