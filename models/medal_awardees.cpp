/*
 * Builds the medal statements as values for the caller to run; the exception is
 * replace_medal_awardees_of_event_class, which takes a connection and swaps a class's rows itself
 * inside a savepoint.
 */
#include "models/medal_awardees.hpp"

#include "models/class_store.hpp"
#include "models/clauses.hpp"
#include "models/expected.hpp"
#include "models/transaction.hpp"

namespace quorvanel::models::medal_awardees {

namespace {
constexpr auto& T = tables::medal_awardees;
}

Listing<MedalAwardee> write_select_medal_awardees_by_event_class_ordered(std::int64_t event_class_id) {
    // Types rise from gold to bronze, so ascending order lists gold first; two bronzes share a
    // type, and this key leaves their order open.
    return list_where_ordered<T>(
        [&](Sql& s) { write_where_medal_awardees_of_event_class(s, event_class_id); }, T["type"],
        Direction::Asc);
}

Lookup<MedalAwardee> write_select_medal_awardee_by_class_category_awardee(std::int64_t event_class_id,
                                                                          std::string_view category,
                                                                          std::int32_t awardee_id) {
    return lookup_where<T>([&](Sql& s) {
        write_where_medal_awardee_of_class_category_awardee(s, event_class_id, category, awardee_id);
    });
}

Lookup<MedalAwardee> write_insert_medal_awardees(const MedalAwardee& medal) {
    return insert_returning<T>(medal);
}

Change write_delete_medal_awardees_by_id(std::string_view id) {
    return {delete_where<T>([&](Sql& s) { write_where_medal_awardee_id(s, id); })};
}

std::expected<int, DbError> replace_medal_awardees_of_event_class(Connection& db, std::int64_t event_class_id,
                                                                  std::span<const MedalAwardee> medals) {
    // A TRY below that fails returns before release(), so the guard goes out of scope unreleased
    // and the delete is undone with it.
    auto guard = TRY(Savepoint::open(db));
    Sql clear;
    write_delete_medal_awardees_by_event_class(clear, event_class_id);
    TRY(execute(db, clear));
    const int inserted = TRY(insert_medal_awardees(db, medals));
    // A failed release is returned as an error in place of the count.
    TRY(guard.release());
    return inserted;
}

}  // namespace quorvanel::models::medal_awardees
