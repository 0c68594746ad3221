// The statements of the events table: their texts and values, and what they store and read.
#include "models/tables/events.hpp"

#include <gtest/gtest.h>

#include "tests/query_support.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::events_test {
namespace {

// Checks the upsert and the lookup of events through two sets of functions: those in the events
// namespace, whose result carries the statement and can be run, and those that write into a Sql
// passed to them, along with upsert_event and find_event. Both sets are held to the same rule: a
// new id is stored as given, while a stored id takes the new name and keeps everything else. Each
// test starts from its own migrated database, so event ids can repeat between tests.
const DateTime JAN_FIRST{2025, 1, 1, 9, 0, 0, 0};
// The last field is the fraction of a second in billionths: 500'000'000 is bound as ".500", while
// the zero in JAN_FIRST leaves the fraction out of the text.
const DateTime MARCH{2025, 3, 2, 10, 30, 0, 500'000'000};

// The name is bound twice, once for the inserted row and once more at the end for the set list.
// That makes seven values with an update time and six without, because an empty updated_at drops
// its column as well as its value.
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

    // Every field except the id differs from the stored event, so a column wrongly added to the
    // set list would show up in the comparison. The update time is also ignored: updated_at stays
    // empty although MARCH was given.
    const Event again{5, "Open Renamed", "other", "2019", MARCH, MARCH};
    const Event stored{5, "Open Renamed", "wkf", "2023", JAN_FIRST, std::nullopt};
    EXPECT_EQ(test::value_or_fail(run(db, events::write_upsert_events(again))), stored);
    EXPECT_EQ(test::value_or_fail(run(db, events::write_select_events_by_id(5))), stored);
    // A count of one shows that the second upsert changed the row instead of adding another.
    EXPECT_EQ(test::rows(db, "SELECT count(*) FROM events"), (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST(Events, lookup_of_an_absent_event_is_not_found) {
    auto db = test::migrated_db();
    // Nothing has been stored, so the lookup ends in a not-found error and not in an event with
    // empty fields.
    auto found = run(db, events::write_select_events_by_id(99));
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().is_not_found());
}

using test::exec_or_fail;

TEST(Helpers, an_upsert_inserts_a_new_event_and_only_renames_a_stored_one) {
    auto db = test::migrated_db();
    const DateTime created{2025, 3, 1, 9, 0, 0, 0};
    Event fresh{5, "Open", "single", "2023", created, std::nullopt};
    Sql text;
    write_upsert_events(text, fresh);
    // The text is spelled out here with its backticks instead of going through exact_text, so it
    // also fixes the column order of RETURNING without asking the schema.
    EXPECT_EQ(
        text.text(),
        "INSERT INTO `events` (`id`, `name`, `tournament_system`, `game_rule`, `created_at`) VALUES (?, ?, "
        "?, "
        "?, ?) ON CONFLICT (`id`) DO UPDATE SET `name` = ? RETURNING `id`, `name`, `tournament_system`, "
        "`game_rule`, `created_at`, `updated_at`");
    EXPECT_EQ(text.values(), (std::vector{int64_value(5), text_value("Open"), text_value("single"),
                                          text_value("2023"), datetime_value(created), text_value("Open")}));
    // upsert_event returns the stored row. The message after the assertion is evaluated only on
    // failure, when there is an error to read.
    auto stored = upsert_event(db, fresh);
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_EQ(*stored, fresh);

    // This event has an update time, so the insert part gains updated_at and a sixth placeholder.
    // The check looks for that fragment alone, as the rest of the text was compared above.
    Event changed{5, "Renamed", "double", "2024", DateTime{2026, 1, 1, 0, 0, 0, 0}, created};
    Sql with_update;
    write_upsert_events(with_update, changed);
    EXPECT_NE(with_update.text().find("`created_at`, `updated_at`) VALUES (?, ?, ?, ?, ?, ?)"),
              std::string::npos);
    auto renamed = upsert_event(db, changed);
    ASSERT_TRUE(renamed) << renamed.error().text();
    // Of the changed values only the name arrives: "double", "2024", the 2026 creation time and
    // the update time are all dropped because the id was already stored.
    EXPECT_EQ(*renamed, (Event{5, "Renamed", "single", "2023", created, std::nullopt}));
}

TEST(Helpers, finding_an_event_reads_it_and_a_missing_one_is_not_found) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    Sql s;
    write_select_events_by_id(s, 1, 1);
    EXPECT_EQ(s.text(),
              "SELECT `events`.`id`, `events`.`name`, `events`.`tournament_system`, `events`.`game_rule`, "
              "`events`.`created_at`, `events`.`updated_at` FROM `events` WHERE (`events`.`id` = ?) LIMIT ?");
    // The event id and the limit are both 1 here, bound as two separate int64 values.
    EXPECT_EQ(s.values(), (std::vector{int64_value(1), int64_value(1)}));
    auto found = find_event(db, 1);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->name, "Open");
    // Setting event_id is enough: the class itself is not stored or looked up by this test, and
    // the result must equal the event found by its id.
    EventClass ec;
    ec.event_id = 1;
    EXPECT_EQ(find_event_of_event_class(db, ec), *found);
    auto missing = find_event(db, 2);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
}

}  // namespace
}  // namespace quorvanel::models::events_test
