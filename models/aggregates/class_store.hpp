#pragma once
// The write statements the command layer runs itself when it stores a downloaded draw, fills open
// bracket slots, removes event classes, and the record of an applied migration.
// Each gives the number of rows it changed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/sql/changesets.hpp"
#include "models/sql/statement.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models {

// "DELETE FROM `t` WHERE (...)". A list without values deletes nothing.
void write_delete_contingent_teams_by_ids(Sql& s, std::span<const std::int32_t> ids);
void write_delete_contingent_teams_by_event_class(Sql& s, std::int64_t event_class_id);
void write_delete_athlete_team_by_ids(Sql& s, std::span<const std::int32_t> ids);
void write_delete_kumite_group_sides_by_ids(Sql& s, std::span<const std::string> ids);
void write_delete_kumite_tournaments_by_event_class(Sql& s, std::int64_t event_class_id);
void write_delete_kata_tournaments_by_event_class(Sql& s, std::int64_t event_class_id);
void write_delete_event_classes_by_event_and_ids(Sql& s, std::int64_t event_id,
                                                 std::span<const std::int64_t> ids);

// "UPDATE `t` SET <every item> WHERE (`t`.`id` = ?)"; prepared for each run.
void write_update_kumite_brackets(Sql& s, const KumiteBracketChangeset& c, std::string_view id);
void write_update_kata_brackets(Sql& s, const KataBracketChangeset& c, std::string_view id);
void write_update_event_classes_draw_times(Sql& s, const EventClassDrawChangeset& c, std::int64_t id);

void write_insert_applied_migration(Sql& s, std::string_view version);

// Each is run with execute() (models/sql/statement.hpp), which gives the number of rows changed.

}  // namespace quorvanel::models
