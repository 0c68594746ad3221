/*
 * Plain value records that carry table rows between the database code and its callers. They hold
 * no pointers to each other: a record refers to another by a stored id, as AthleteTeam::team_id
 * does to ContingentTeam::id, and the loaders do the joining. Each compares field by field, so two
 * copies of a row differ as soon as one column does. Since rows are read by position, moving a
 * field means moving the column its reader expects.
 */
#pragma once
// The records of the 15 tables the program reads and writes, one struct per table, fields in the
// order of the table's columns (rows are read by position). A column without NOT NULL is optional.
// INTEGER/INT columns are 32-bit, BIGINT 64-bit, TINYINT/BOOLEAN bool, REAL float, TIMESTAMP DateTime.

#include <cstdint>
#include <optional>
#include <string>

#include "models/db/datetime.hpp"

namespace quorvanel::models {

struct Event {
    std::int64_t id = 0;
    std::string name;
    std::string tournament_system;
    std::string game_rule;
    DateTime created_at;
    std::optional<DateTime> updated_at;
    bool operator==(const Event&) const = default;
};

struct EventClass {
    std::int64_t id = 0;
    std::int64_t event_id = 0;
    std::string name;
    std::string type_;  // column `type`: "kata" or "kumite"
    // Medals are looked up by this exact text, so a medal row must carry the same spelling as its
    // class. Any value other than "single" makes the medal listing attach contingent teams.
    std::string category;
    std::string sub_category;
    bool botb = false;
    std::string checksum;
    std::optional<DateTime> drawn_at;
    std::string referchange_mode;
    std::optional<DateTime> downloaded_at;
    std::string tournament_system;
    bool operator==(const EventClass&) const = default;
};

// One pool of a class; kata and kumite pools share the layout.
struct Tournament {
    std::string id;
    std::int64_t event_class_id = 0;
    std::int32_t pool = 0;
    bool finalized = false;
    std::string checksum;
    bool operator==(const Tournament&) const = default;
};
// Separate types over one layout, so overloads and templates can tell the two kinds of pool apart.
// Equality comes from the base and sees only the shared fields.
struct KataTournament : Tournament {};
struct KumiteTournament : Tournament {};

struct KataBracket {
    std::string id;
    std::string kata_tournament_id;
    std::optional<std::string> kata;
    std::optional<std::int32_t> match_num;
    std::optional<std::string> status;
    // Absent and 0 are different values and compare unequal. The float holds 21.7 as about
    // 21.7000008, so comparing it with the double 21.7 gives false.
    std::optional<float> total_score;
    std::optional<std::string> parent_id;
    std::optional<std::string> lft_uuid;
    std::optional<std::string> rgt_uuid;
    std::string type_;  // "athlete" or "team"
    // Wider than MedalAwardee::awardee_id, so it must pass checked_awardee_id before it goes into
    // a medal: 2147483648 is refused, 2147483647 fits.
    std::optional<std::int64_t> athlete_id;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    // Already 32-bit like ContingentTeam::id, so it fits a medal's awardee_id without narrowing.
    std::optional<std::int32_t> contingent_team_id;
    std::optional<std::string> scoring_mode;
    bool operator==(const KataBracket&) const = default;
};

struct KataBracketScore {
    std::string id;
    std::int32_t jury = 0;
    std::string kata_bracket_id;
    std::optional<float> tech;
    std::optional<float> atlh;
    bool locked = false;
    bool operator==(const KataBracketScore&) const = default;
};

struct KumiteBracket {
    std::string id;
    std::string kumite_tournament_id;
    std::optional<std::int32_t> match_num;
    std::optional<std::string> status;
    std::optional<std::string> c1;
    std::optional<std::string> c2;
    std::optional<std::int32_t> score;
    std::optional<std::string> parent_id;
    std::optional<std::string> lft_uuid;
    std::optional<std::string> rgt_uuid;
    std::optional<std::int64_t> athlete_id;
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    // Starts true, unlike the flags of the other tables, which start false; a record built without
    // setting it therefore carries true.
    bool vr_status = true;
    bool operator==(const KumiteBracket&) const = default;
};

struct KumiteScoreHistory {
    std::string id;
    std::string kumite_bracket_id;
    // Text here, whereas the score of a KumiteBracket is an optional integer; the two cannot be
    // assigned to each other.
    std::string score;  // the kind of point
    std::int32_t time = 0;
    DateTime created_at;
    bool operator==(const KumiteScoreHistory&) const = default;
};

struct KumiteGroupBracket {
    std::string id;
    std::optional<std::int32_t> team_id;
    std::string kumite_tournament_id;
    std::optional<std::int32_t> match_num;
    std::optional<std::string> status;
    std::optional<std::int32_t> score;
    std::optional<std::string> parent_id;
    std::optional<std::string> lft_uuid;
    std::optional<std::string> rgt_uuid;
    DateTime created_at;
    std::optional<DateTime> updated_at;
    bool vr_status = true;
    bool operator==(const KumiteGroupBracket&) const = default;
};

struct KumiteGroupMatch {
    std::string id;
    std::string kumite_group_bracket_id;
    std::int32_t match_num = 0;
    // A default-built record holds empty strings here, which are values and not NULL.
    std::string lft_side_id;  // NULL allowed by the table, not by the record
    std::string rgt_side_id;
    std::optional<DateTime> created_at;
    std::optional<DateTime> updated_at;
    bool operator==(const KumiteGroupMatch&) const = default;
};

struct KumiteGroupSide {
    std::string id;
    std::int32_t athlete_team_id = 0;
    std::optional<std::string> status;
    std::optional<std::string> c1;
    std::optional<std::string> c2;
    std::optional<std::int32_t> score;
    std::optional<DateTime> created_at;
    std::optional<DateTime> updated_at;
    bool operator==(const KumiteGroupSide&) const = default;
};

struct KumiteGroupScore {
    std::string id;
    std::string kumite_group_side_id;
    std::int32_t time = 0;
    std::string score;  // the kind of point
    DateTime created_at;
    bool operator==(const KumiteGroupScore&) const = default;
};

struct ContingentTeam {
    std::int32_t id = 0;
    std::int32_t contingent_id = 0;
    std::string name;
    std::string contingent_name;
    std::int64_t event_class_id = 0;
    bool operator==(const ContingentTeam&) const = default;
};

// One athlete's membership of a team, with its own id beside the athlete's.
// set_athlete_team_performs finds the row by id, not by athlete_id.
struct AthleteTeam {
    std::int32_t id = 0;
    std::int64_t athlete_id = 0;
    std::string athlete_name;
    std::string athlete_nickname;
    std::string athlete_school;
    bool performs = false;
    // Loading a team selects its members by this value, so it decides the membership even if a
    // downloaded list placed the athlete under another team.
    std::int32_t team_id = 0;
    bool operator==(const AthleteTeam&) const = default;
};

struct MedalAwardee {
    std::string id;
    // The number alone does not say which kind it is; the category of the class does.
    std::int32_t awardee_id = 0;  // an athlete or a contingent team
    std::int64_t event_class_id = 0;
    std::string category;    // "single" or "group"
    // Sorting ascending puts gold first. The initial 0 is none of the three and would sort ahead
    // of gold, so it must be set before the row is stored.
    std::int32_t type_ = 0;  // column `type`: 1 gold, 2 silver, 3 bronze
    // The four athlete texts are left out of the insert when absent, while an empty string counts
    // as present and is stored.
    std::optional<std::string> athlete_name;
    std::optional<std::string> athlete_nickname;
    std::optional<std::string> athlete_school;
    std::optional<std::string> athlete_contingent;
    bool operator==(const MedalAwardee&) const = default;
};

}  // namespace quorvanel::models
