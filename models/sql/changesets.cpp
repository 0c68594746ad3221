/*
 * Writes the SET lists, single SET items and insert pieces that update and insert statements on
 * nodes, classes and jury scores are built from. The struct writers leave column order and binding
 * to the layouts in the changesets namespace, so a new column is added there and not here. Each
 * writer appends to the Sql it is given, and the surrounding commas and keywords are mostly the
 * caller's task.
 */
#include "models/sql/changesets.hpp"

namespace quorvanel::models {

void write_kata_bracket_changeset(Sql& s, const KataBracketChangeset& c) {
    write_set_list(s, changesets::kata_bracket, c);
}
void write_kumite_bracket_changeset(Sql& s, const KumiteBracketChangeset& c) {
    write_set_list(s, changesets::kumite_bracket, c);
}
void write_kumite_bracket_participant(Sql& s, const KumiteBracketParticipant& c) {
    write_set_list(s, changesets::kumite_bracket_participant, c);
}
void write_kata_bracket_participant(Sql& s, const KataBracketParticipant& c) {
    write_set_list(s, changesets::kata_bracket_participant, c);
}
void write_event_class_draw_changeset(Sql& s, const EventClassDrawChangeset& c) {
    write_set_list(s, changesets::event_class_draw, c);
}
void write_kata_bracket_score_changeset(Sql& s, const KataBracketScoreChangeset& c) {
    write_set_list(s, changesets::kata_bracket_score, c);
}

void write_kata_bracket_score_upsert_values(Sql& s, const KataBracketScoreUpsert& v) {
    write_insert_values(s, changesets::kata_bracket_score_upsert, v);
}

// Binds seven values in text order: id, jury, kata_bracket_id, tech and locked for the insert,
// then tech and locked again for the update. SQLite accepts the conflict target only if a unique
// index or key covers kata_bracket_id and jury.
void write_upsert_kata_bracket_scores(Sql& s, const KataBracketScoreUpsert& v) {
    s.sql("INSERT").sql(" INTO ").ident(tables::kata_bracket_scores.name).sql(" ");
    write_kata_bracket_score_upsert_values(s, v);
    s.sql(" ON CONFLICT").sql(" (").ident("kata_bracket_id").sql(", ").ident("jury").sql(")");
    s.sql(" DO UPDATE SET ");
    // On a conflict only tech and locked change. The stored row keeps its old id, so v.id is lost
    // and the returned row is the one to go by.
    write_kata_bracket_score_changeset(s, KataBracketScoreChangeset{v.tech, v.locked});
    // Kept in the connection's cache: a kata's every score runs this text (one per set of fields).
    write_returning(s, tables::kata_bracket_scores.view());
}

void write_set_status(Sql& s, const std::optional<std::string>& v) {
    write_set_item(s, "status", bound(v));
}
void write_set_athlete_school(Sql& s, const std::optional<std::string>& v) {
    write_set_item(s, "athlete_school", bound(v));
}
void write_set_athlete_nickname(Sql& s, const std::optional<std::string>& v) {
    write_set_item(s, "athlete_nickname", bound(v));
}
void write_set_kata(Sql& s, const std::optional<std::string>& v) {
    write_set_item(s, "kata", bound(v));
}
void write_set_total_score(Sql& s, std::optional<float> v) {
    write_set_item(s, "total_score", bound(v));
}
void write_set_contingent_team_id(Sql& s, std::optional<std::int32_t> v) {
    write_set_item(s, "contingent_team_id", bound(v));
}
void write_set_c1(Sql& s, const std::optional<std::string>& v) {
    write_set_item(s, "c1", bound(v));
}
void write_set_c2(Sql& s, const std::optional<std::string>& v) {
    write_set_item(s, "c2", bound(v));
}
void write_set_score(Sql& s, std::optional<std::int32_t> v) {
    write_set_item(s, "score", bound(v));
}
void write_set_vr_status(Sql& s, bool v) {
    write_set_item(s, "vr_status", bound(v));
}

namespace {
// An empty text still counts as present. No comma is written, so the caller must place separators,
// and leave out the matching value when the column is left out, or the two insert lists differ in
// length.
void write_ident_if_present(Sql& s, std::string_view column, const std::optional<std::string>& v) {
    if (v) s.ident(column);
}
}  // namespace

void write_ident_athlete_school(Sql& s, const std::optional<std::string>& v) {
    write_ident_if_present(s, "athlete_school", v);
}
void write_ident_athlete_contingent(Sql& s, const std::optional<std::string>& v) {
    write_ident_if_present(s, "athlete_contingent", v);
}
void write_ident_athlete_nickname(Sql& s, const std::optional<std::string>& v) {
    write_ident_if_present(s, "athlete_nickname", v);
}

}  // namespace quorvanel::models
