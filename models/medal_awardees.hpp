#pragma once
// The statements of the medal_awardees table: the medals of a class, gold first; the lookup of one
// participant's medal when a decision is undone; the insert of a medal and its removal. (The
// unordered list, the insert without its row and the deletion of a class's medals that storing a draw
// runs are with the class loaders and the class store.)

#include <cstdint>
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

}  // namespace quorvanel::models::medal_awardees
