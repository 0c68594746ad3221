#pragma once
// The medal_awardees table: the medals of a class, gold first (team classes with their contingent
// team and its athletes); the lookup of one participant's medal when a decision is undone; a new
// medal row, its insert and its removal; the deletion of a class's medals and the all-or-nothing
// insert of a downloaded list. (The unordered list of a class's medals is with the class loaders.)

#include <cstdint>
#include <expected>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/ids.hpp"
#include "models/json/json_composites.hpp"
#include "models/sql/runnable.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::medal_awardees {

// SELECT medal_awardees.* FROM medal_awardees WHERE (medal_awardees.event_class_id = ?)
// ORDER BY medal_awardees.type ASC
[[nodiscard]] Listing<MedalAwardee> write_select_medal_awardees_by_event_class_ordered(
    std::int64_t event_class_id);
// ... WHERE (((event_class_id = ?) AND (category = ?)) AND (awardee_id = ?)) LIMIT ?
[[nodiscard]] Lookup<MedalAwardee> write_select_medal_awardee_by_class_category_awardee(
    std::int64_t event_class_id, std::string_view category, std::int32_t awardee_id);
// INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type[, athlete texts present])
// VALUES (...) RETURNING medal_awardees.*
[[nodiscard]] Lookup<MedalAwardee> write_insert_medal_awardees(const MedalAwardee& medal);
// DELETE FROM medal_awardees WHERE (medal_awardees.id = ?)
[[nodiscard]] Change write_delete_medal_awardees_by_id(std::string_view id);

// Replaces the medals of a class by a downloaded list: the class's medals are deleted and the list
// inserted under one savepoint, so a failing insert leaves the class with its old medals rather than
// with none. Gives the number of medals inserted.
[[nodiscard]] std::expected<int, DbError> replace_medal_awardees_of_event_class(
    Connection& db, std::int64_t event_class_id, std::span<const MedalAwardee> medals);

}  // namespace quorvanel::models::medal_awardees

namespace quorvanel::models {

void push_medal_awardee(std::vector<MedalAwardee>& list, MedalAwardee awardee);

// The values every awardee has, always; each athlete text only when present, so an absent one leaves
// its column to its default (NULL).
[[nodiscard]] InsertValues convert_medal_awardee_for_insert(const MedalAwardee& awardee);
// "`id`, `awardee_id`, ..." of the present values, and "?, ?, ..." binding them.
inline constexpr auto& write_medal_awardee_insert_columns = write_insert_columns;
inline constexpr auto& write_medal_awardee_values = write_insert_params;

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

// "DELETE FROM `medal_awardees` WHERE (`medal_awardees`.`event_class_id` = ?)".
void write_delete_medal_awardees_by_event_class(Sql& s, std::int64_t event_class_id);
// "INSERT INTO `medal_awardees` (<present columns>) VALUES (<one ? each>)".
void write_insert_medal_awardees_without_returning(Sql& s, const MedalAwardee& awardee);
// The awardees of one downloaded class, all or none: the first failing insert undoes the ones before
// it and is the result. Gives the number of rows inserted.
[[nodiscard]] std::expected<int, DbError> insert_medal_awardees(Connection& db,
                                                                std::span<const MedalAwardee> awardees);

}  // namespace quorvanel::models
