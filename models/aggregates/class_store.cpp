#include "models/aggregates/class_store.hpp"

#include "models/db/expected.hpp"
#include "models/db/transaction.hpp"
#include "models/sql/tables.hpp"

namespace quorvanel::models {

namespace {

void write_delete(Sql& s, const TableView& t, const Condition& where) {
    s.sql("DELETE").sql(" FROM ").ident(t.name);
    write_where(s, where);
}

template <class L, class C>
void write_update_by_id(Sql& s, const TableView& t, const L& changeset, const C& values,
                        const Column& id_column, const auto& id) {
    s.sql("UPDATE ").ident(t.name).sql(" SET ");
    write_set_list(s, changeset, values);
    write_where(s, eq(id_column, id));
    s.no_cache();
}

}  // namespace

void write_delete_contingent_teams_by_ids(Sql& s, std::span<const std::int32_t> ids) {
    write_delete(s, tables::contingent_teams.view(), in(tables::contingent_teams["id"], ids));
}

void write_delete_contingent_teams_by_event_class(Sql& s, std::int64_t event_class_id) {
    write_delete(s, tables::contingent_teams.view(),
                 eq(tables::contingent_teams["event_class_id"], event_class_id));
}

void write_delete_athlete_team_by_ids(Sql& s, std::span<const std::int32_t> ids) {
    write_delete(s, tables::athlete_team.view(), in(tables::athlete_team["id"], ids));
}

void write_delete_kumite_group_sides_by_ids(Sql& s, std::span<const std::string> ids) {
    write_delete(s, tables::kumite_group_sides.view(), in(tables::kumite_group_sides["id"], ids));
}

void write_delete_kumite_tournaments_by_event_class(Sql& s, std::int64_t event_class_id) {
    write_delete(s, tables::kumite_tournaments.view(),
                 eq(tables::kumite_tournaments["event_class_id"], event_class_id));
}

void write_delete_kata_tournaments_by_event_class(Sql& s, std::int64_t event_class_id) {
    write_delete(s, tables::kata_tournaments.view(),
                 eq(tables::kata_tournaments["event_class_id"], event_class_id));
}

void write_delete_event_classes_by_event_and_ids(Sql& s, std::int64_t event_id,
                                                 std::span<const std::int64_t> ids) {
    write_delete(s, tables::event_classes.view(),
                 and_(eq(tables::event_classes["event_id"], event_id), in(tables::event_classes["id"], ids)));
}

void write_update_kumite_brackets(Sql& s, const KumiteBracketChangeset& c, std::string_view id) {
    write_update_by_id(s, tables::kumite_brackets.view(), changesets::kumite_bracket, c,
                       tables::kumite_brackets["id"], id);
}

void write_update_kata_brackets(Sql& s, const KataBracketChangeset& c, std::string_view id) {
    write_update_by_id(s, tables::kata_brackets.view(), changesets::kata_bracket, c,
                       tables::kata_brackets["id"], id);
}

void write_update_event_classes_draw_times(Sql& s, const EventClassDrawChangeset& c, std::int64_t id) {
    write_update_by_id(s, tables::event_classes.view(), changesets::event_class_draw, c,
                       tables::event_classes["id"], id);
}

void write_insert_applied_migration(Sql& s, std::string_view version) {
    s.sql("INSERT INTO ").ident(tables::schema_migrations.name).sql(" ");
    write_insert_values(s, tables::schema_migrations, tables::MigrationVersion{std::string(version)});
}

}  // namespace quorvanel::models
