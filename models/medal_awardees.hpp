#pragma once
// The statements of the medal_awardees table: the medals of a class, gold first; the lookup of one
// participant's medal when a decision is undone; the insert of a medal and its removal. (The
// unordered list, the insert without its row and the deletion of a class's medals that storing a draw
// runs are with the class loaders and the class store.)

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "models/records.hpp"
#include "models/runnable.hpp"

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
