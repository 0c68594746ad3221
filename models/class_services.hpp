#pragma once
// What every bracket engine, command and route asks of an event class and its medals: the class of a
// pool, a new medal row and its insert, the medal of one awardee, and the medal list as the interface
// shows it (team classes with their contingent team and its athletes). They take no lock and open no
// transaction: the caller holds the database and, for writes, its own savepoint.

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "models/db_error.hpp"
#include "models/helpers.hpp"
#include "models/json_composites.hpp"
#include "models/records.hpp"
#include "models/sqlite.hpp"
#include "models/statement.hpp"

namespace quorvanel::models {

// ---- event classes ----

[[nodiscard]] std::expected<EventClass, DbError> find_event_class(Connection& db, std::int64_t id);
// The class a pool belongs to; a missing class is "not found".
[[nodiscard]] std::expected<EventClass, DbError> load_event_class(Connection& db,
                                                                  const KumiteTournament& pool);
[[nodiscard]] std::expected<EventClass, DbError> load_event_class(Connection& db, const KataTournament& pool);
[[nodiscard]] inline EventClass clone_event_class(const EventClass& event_class) {
    return event_class;
}

// ---- medal awardees ----

// A medal not stored yet has exactly the fields of a stored one.
using NewMedalAwardee = MedalAwardee;

// A fresh UUID v7 id; awardee, class and type 0, empty category, no athlete texts.
[[nodiscard]] NewMedalAwardee new_medal_awardee();
// Stores the medal (absent athlete texts left out, so they stay NULL) and gives the stored row.
[[nodiscard]] std::expected<MedalAwardee, DbError> insert_medal_awardee(Connection& db,
                                                                        const NewMedalAwardee& medal);
// The insertable values of a new or a downloaded medal, in column order.
inline constexpr auto& new_medal_awardee_row = convert_medal_awardee_for_insert;
inline constexpr auto& medal_awardee_row = convert_medal_awardee_for_insert;

// A participant id goes into the 32-bit awardee column only when it fits; a wider one is refused
// rather than cut to its low bits.
[[nodiscard]] inline std::expected<std::int32_t, DbError> checked_awardee_id(std::int64_t id) {
    if (id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(
            DbError::refused("Athlete id " + std::to_string(id) + " does not fit a medal awardee id"));
    return static_cast<std::int32_t>(id);
}

// A medal row of the class with the texts a node or a standing holds.
template <class From>
[[nodiscard]] NewMedalAwardee medal_row(const From& from, std::int32_t awardee, const EventClass& event_class,
                                        std::string category, std::int32_t type) {
    NewMedalAwardee medal = new_medal_awardee();
    medal.awardee_id = awardee;
    medal.event_class_id = event_class.id;
    medal.category = std::move(category);
    medal.type_ = type;
    medal.athlete_name = from.athlete_name;
    medal.athlete_nickname = from.athlete_nickname;
    medal.athlete_school = from.athlete_school;
    medal.athlete_contingent = from.athlete_contingent;
    return medal;
}

// The first row of the class whose category is the class's own category text and whose awardee is
// `awardee_id`; none is "not found".
[[nodiscard]] std::expected<MedalAwardee, DbError> find_medal_awardee(Connection& db,
                                                                      const EventClass& event_class,
                                                                      std::int32_t awardee_id);

// The class's medals, gold first. In a class whose category is not "single" each row carries the
// contingent team whose id is its awardee, with that team's athletes.
[[nodiscard]] std::expected<std::vector<MedalAwardeeWithTeam>, DbError> list_event_class_medals(
    Connection& db, const EventClass& event_class);

// ---- contingent teams ----

// The team with its members; not found when the team's row is missing.
[[nodiscard]] std::expected<ContingentTeamMembers, DbError> find_contingent_team_with_members(
    Connection& db, std::int32_t id);
// A member of a team by its id; not found when there is none.
[[nodiscard]] std::expected<AthleteTeam, DbError> find_athlete_team(Connection& db, std::int32_t id);
// Stores whether the member performs; the caller's record is left as it was.
[[nodiscard]] std::expected<void, DbError> set_athlete_team_performs(Connection& db,
                                                                     const AthleteTeam& member,
                                                                     bool performs);

// The members of one team out of a loaded list, in list order.
[[nodiscard]] std::vector<AthleteTeam> select_group_team_members(std::span<const AthleteTeam> members,
                                                                 std::int32_t team_id);
[[nodiscard]] std::vector<AthleteTeam> select_team_members(std::span<const AthleteTeam> members,
                                                           const ContingentTeam& team);

}  // namespace quorvanel::models
