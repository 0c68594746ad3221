#pragma once
// The changesets of the node and class updates, each with its SET list: every item, always, in a fixed
// order; an absent value binds NULL, so the column is cleared rather than kept.

#include <cstdint>
#include <optional>
#include <string>

#include "models/db/datetime.hpp"
#include "models/sql/statement.hpp"
#include "models/sql/tables.hpp"

namespace quorvanel::models {

// A kata node as a downloaded draw fills it.
struct KataBracketChangeset {
    std::optional<std::int64_t> athlete_id;
    std::optional<std::string> athlete_contingent;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::int32_t> contingent_team_id;
    std::optional<std::string> status;
    std::optional<float> total_score;  // bound widened to a double
    std::optional<std::string> kata;
};

// A kumite node as a downloaded draw fills it.
struct KumiteBracketChangeset {
    std::optional<std::int64_t> athlete_id;
    std::optional<std::string> athlete_contingent;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> c1;
    std::optional<std::string> c2;
    std::optional<std::string> status;
    std::optional<std::int32_t> score;
    bool vr_status = true;
};

// The participant a status engine moves into a kumite node, or clears from it (every optional field
// absent and vr_status true).
struct KumiteBracketParticipant {
    std::optional<std::int64_t> athlete_id;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    bool vr_status = true;
};

// The kata twin; clearing a node sets all six columns to NULL.
struct KataBracketParticipant {
    std::optional<std::int64_t> athlete_id;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    std::optional<std::int32_t> contingent_team_id;
};

struct EventClassDrawChangeset {
    std::optional<DateTime> downloaded_at;
    std::optional<DateTime> drawn_at;
};

// A jury score's new value: tech and the lock, bound as a double and 0 or 1.
struct KataBracketScoreChangeset {
    float tech = 0;
    bool locked = true;
};

// A jury score as the upsert stores it.
struct KataBracketScoreUpsert {
    std::string id;
    std::int32_t jury = 0;
    std::string kata_bracket_id;
    float tech = 0;
    bool locked = true;
};

namespace changesets {
inline constexpr auto kata_bracket = layout<KataBracketChangeset>(
    "kata_brackets", col("athlete_id", &KataBracketChangeset::athlete_id),
    col("athlete_contingent", &KataBracketChangeset::athlete_contingent),
    col("athlete_name", &KataBracketChangeset::athlete_name),
    col("athlete_nickname", &KataBracketChangeset::athlete_nickname),
    col("athlete_school", &KataBracketChangeset::athlete_school),
    col("contingent_team_id", &KataBracketChangeset::contingent_team_id),
    col("status", &KataBracketChangeset::status), col("total_score", &KataBracketChangeset::total_score),
    col("kata", &KataBracketChangeset::kata));

inline constexpr auto kumite_bracket = layout<KumiteBracketChangeset>(
    "kumite_brackets", col("athlete_id", &KumiteBracketChangeset::athlete_id),
    col("athlete_contingent", &KumiteBracketChangeset::athlete_contingent),
    col("athlete_name", &KumiteBracketChangeset::athlete_name),
    col("athlete_nickname", &KumiteBracketChangeset::athlete_nickname),
    col("athlete_school", &KumiteBracketChangeset::athlete_school), col("c1", &KumiteBracketChangeset::c1),
    col("c2", &KumiteBracketChangeset::c2), col("status", &KumiteBracketChangeset::status),
    col("score", &KumiteBracketChangeset::score), col("vr_status", &KumiteBracketChangeset::vr_status));

inline constexpr auto kumite_bracket_participant = layout<KumiteBracketParticipant>(
    "kumite_brackets", col("athlete_id", &KumiteBracketParticipant::athlete_id),
    col("athlete_name", &KumiteBracketParticipant::athlete_name),
    col("athlete_nickname", &KumiteBracketParticipant::athlete_nickname),
    col("athlete_school", &KumiteBracketParticipant::athlete_school),
    col("athlete_contingent", &KumiteBracketParticipant::athlete_contingent),
    col("vr_status", &KumiteBracketParticipant::vr_status));

inline constexpr auto kata_bracket_participant =
    layout<KataBracketParticipant>("kata_brackets", col("athlete_id", &KataBracketParticipant::athlete_id),
                                   col("athlete_name", &KataBracketParticipant::athlete_name),
                                   col("athlete_nickname", &KataBracketParticipant::athlete_nickname),
                                   col("athlete_school", &KataBracketParticipant::athlete_school),
                                   col("athlete_contingent", &KataBracketParticipant::athlete_contingent),
                                   col("contingent_team_id", &KataBracketParticipant::contingent_team_id));

inline constexpr auto event_class_draw = layout<EventClassDrawChangeset>(
    "event_classes", col("downloaded_at", &EventClassDrawChangeset::downloaded_at),
    col("drawn_at", &EventClassDrawChangeset::drawn_at));

inline constexpr auto kata_bracket_score =
    layout<KataBracketScoreChangeset>("kata_bracket_scores", col("tech", &KataBracketScoreChangeset::tech),
                                      col("locked", &KataBracketScoreChangeset::locked));

inline constexpr auto kata_bracket_score_upsert = layout<KataBracketScoreUpsert>(
    "kata_bracket_scores", col("id", &KataBracketScoreUpsert::id), col("jury", &KataBracketScoreUpsert::jury),
    col("kata_bracket_id", &KataBracketScoreUpsert::kata_bracket_id),
    col("tech", &KataBracketScoreUpsert::tech), col("locked", &KataBracketScoreUpsert::locked));
}  // namespace changesets

void write_kata_bracket_changeset(Sql& s, const KataBracketChangeset& c);
void write_kumite_bracket_changeset(Sql& s, const KumiteBracketChangeset& c);
void write_kumite_bracket_participant(Sql& s, const KumiteBracketParticipant& c);
void write_kata_bracket_participant(Sql& s, const KataBracketParticipant& c);
void write_event_class_draw_changeset(Sql& s, const EventClassDrawChangeset& c);
void write_kata_bracket_score_changeset(Sql& s, const KataBracketScoreChangeset& c);

// "(`id`, `jury`, `kata_bracket_id`, `tech`, `locked`) VALUES (?, ?, ?, ?, ?)"
void write_kata_bracket_score_upsert_values(Sql& s, const KataBracketScoreUpsert& v);
// The insert, " ON CONFLICT (`kata_bracket_id`, `jury`) DO UPDATE SET `tech` = ?, `locked` = ?" and
// the bare RETURNING list; read in the first-row form it is the stored score. Never cached.
void write_upsert_kata_bracket_scores(Sql& s, const KataBracketScoreUpsert& v);

// Single SET items: "`status` = ?" and its value, NULL when absent.
void write_set_status(Sql& s, const std::optional<std::string>& v);
void write_set_athlete_school(Sql& s, const std::optional<std::string>& v);
void write_set_athlete_nickname(Sql& s, const std::optional<std::string>& v);
void write_set_kata(Sql& s, const std::optional<std::string>& v);
void write_set_total_score(Sql& s, std::optional<float> v);
void write_set_contingent_team_id(Sql& s, std::optional<std::int32_t> v);
void write_set_c1(Sql& s, const std::optional<std::string>& v);
void write_set_c2(Sql& s, const std::optional<std::string>& v);
void write_set_score(Sql& s, std::optional<std::int32_t> v);
void write_set_vr_status(Sql& s, bool v);

// An insert column name written only when the row has a value for it.
void write_ident_athlete_school(Sql& s, const std::optional<std::string>& v);
void write_ident_athlete_contingent(Sql& s, const std::optional<std::string>& v);
void write_ident_athlete_nickname(Sql& s, const std::optional<std::string>& v);

}  // namespace quorvanel::models
