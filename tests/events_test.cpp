// The statements of the events table: their texts and values, and what they store and read.
#include "models/events.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models {
namespace {

// These tests check the exact SQL and bound values written for the events table, then run the same
// statements against a migrated database. A statement is built first and executed by run, so its
// text can be checked apart from its effect. The two times below feed both kinds of test; each
// test opens its own database, so no rows carry over.
const DateTime JAN_FIRST{2025, 1, 1, 9, 0, 0, 0};
// The last field counts nanoseconds: 500'000'000 is half a second, bound as "10:30:00.500".
// JAN_FIRST has none, and its text ends at the seconds.
const DateTime MARCH{2025, 3, 2, 10, 30, 0, 500'000'000};

// An absent updated_at drops its column and placeholder instead of binding a null. The name is
// bound twice, for the insert and for the conflict's SET, giving seven values with an update time
// and six without.
TEST(Events, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    const Event with_update{5, "Open", "wkf", "2023", JAN_FIRST, MARCH};
    const Event without_update{5, "Open", "wkf", "2023", JAN_FIRST, std::nullopt};
    test::expect_texts(db, {
                               {"write_select_events_by_id",
                                events::write_select_events_by_id(5).sql,
                                "SELECT events.* FROM events WHERE (events.id = ?) LIMIT ?",
                                {int64_value(5), int64_value(1)}},
                               {"write_upsert_events",
                                events::write_upsert_events(with_update).sql,
                                "INSERT INTO events (id, name, tournament_system, game_rule, created_at, "
                                "updated_at) VALUES (?, ?, "
                                "?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = ? RETURNING events.*",
                                {int64_value(5), text_value("Open"), text_value("wkf"), text_value("2023"),
                                 test::datetime_text("2025-01-01 09:00:00"),
                                 test::datetime_text("2025-03-02 10:30:00.500"), text_value("Open")}},
                               // Without an update time the name of the set list is the sixth value.
                               {"write_upsert_events without updated_at",
                                events::write_upsert_events(without_update).sql,
                                "INSERT INTO events (id, name, tournament_system, game_rule, created_at) "
                                "VALUES (?, ?, ?, ?, ?) ON "
                                "CONFLICT (id) DO UPDATE SET name = ? RETURNING events.*",
                                {int64_value(5), text_value("Open"), text_value("wkf"), text_value("2023"),
                                 test::datetime_text("2025-01-01 09:00:00"), text_value("Open")}},
                           });
}

TEST(Events, upsert_stores_a_new_event_and_changes_only_the_name_of_a_stored_one) {
    auto db = test::migrated_db();
    const Event first{5, "Open", "wkf", "2023", JAN_FIRST, std::nullopt};
    EXPECT_EQ(test::value_or_fail(run(db, events::write_upsert_events(first))), first);

    // Every field but the id differs from the stored row, so a column wrongly added to the SET
    // list would show in the result.
    const Event again{5, "Open Renamed", "other", "2019", MARCH, MARCH};
    const Event stored{5, "Open Renamed", "wkf", "2023", JAN_FIRST, std::nullopt};
    // RETURNING gives the row as it stands after the conflict, so the old system, rule and times
    // come back with the new name.
    EXPECT_EQ(test::value_or_fail(run(db, events::write_upsert_events(again))), stored);
    EXPECT_EQ(test::value_or_fail(run(db, events::write_select_events_by_id(5))), stored);
    EXPECT_EQ(test::rows(db, "SELECT count(*) FROM events"), (std::vector<std::vector<std::string>>{{"1"}}));
}

// No row has id 99, and the lookup reports this as an error, not as an empty event.
TEST(Events, lookup_of_an_absent_event_is_not_found) {
    auto db = test::migrated_db();
    auto found = run(db, events::write_select_events_by_id(99));
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().is_not_found());
}

}  // namespace
}  // namespace quorvanel::models
