// Identifiers, checksums and the event operations.
#include "models/helpers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "tests/query_support.hpp"

namespace quorvanel::models {
namespace {

using test::exec_or_fail;

// These tests cover the identifiers and checksums made for rows, and the helpers that write, store
// and find events and medal awardees. Generated values are checked by their form, order and
// spread, since they differ on each run. The event tests compare a statement's text and values
// first, then call the helper against a fresh migrated database.
TEST(Helpers, identifiers_are_version_7_lower_case_and_hyphenated) {
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_row_id();
        // The length is asserted because the checks below index as far as character 23.
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '7') << id;
        // Character 19 is the high digit of byte 8, whose top two bits are 10 in this variant,
        // which leaves 8, 9, a or b.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        for (std::size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[k], '-') << id;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
    }
    Uuid fixed;
    // Multiplying by 17 repeats a hex digit: 10 gives 170, or aa, and 15 gives 255, or ff. Each
    // byte is thus recognisable by its place in the text.
    for (std::uint8_t i = 0; i < 16; ++i) fixed.bytes[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(uuid_to_string(fixed), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(Helpers, identifiers_increase_in_the_order_they_are_made_across_threads) {
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back(new_row_id());
    // Plain string comparison gives the identifiers' order because all have the same width,
    // lower-case digits and hyphens in the same places. A version 7 time counts milliseconds, so
    // identifiers made within the same one need more than the time to stay in order.
    for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << i;

    // Made on four threads at once: all different, and each thread's own in increasing order.
    std::vector<std::vector<Uuid>> made(4);
    std::vector<std::thread> threads;
    // The outer vector already has its four lists, so the captured references stay valid, and each
    // thread appends only to its own list without a lock.
    for (auto& list : made) {
        threads.emplace_back([&list] {
            for (int i = 0; i < 2000; ++i) list.push_back(new_uuid_v7());
        });
    }
    // The lists are read only after every thread has ended.
    for (auto& t : threads) t.join();
    std::set<Uuid> all;
    for (const auto& list : made) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) {
                ASSERT_LT(list[i - 1], list[i]);
            }
            all.insert(list[i]);
        }
    }
    // A set keeps one of each value, so a duplicate between any of the threads would bring the
    // total below 4 × 2000.
    EXPECT_EQ(all.size(), 8000u);
}

TEST(Helpers, checksums_are_25_characters_spread_over_the_whole_alphabet) {
    std::map<char, int> seen;
    constexpr int N = 4000;
    for (int i = 0; i < N; ++i) {
        const std::string c = generate_checksum(thread_random());
        ASSERT_EQ(c.size(), 25u);
        for (char ch : c) {
            ASSERT_NE(CHECKSUM_ALPHABET.find(ch), std::string_view::npos) << c;
            ++seen[ch];
        }
    }
    // 100000 draws: about 1613 per character; a remainder-biased draw or a missing character stands out.
    ASSERT_EQ(seen.size(), 62u);
    // The standard deviation is about 40, so both bounds lie more than six deviations from 1613
    // and chance hardly ever crosses them. A byte taken modulo 62 would: 256 is 4 × 62 + 8, so
    // eight characters would get 5/256 of the draws, about 1953.
    for (const auto& [ch, count] : seen) {
        EXPECT_GT(count, 1350) << ch;
        EXPECT_LT(count, 1900) << ch;
    }
}

TEST(Helpers, an_upsert_inserts_a_new_event_and_only_renames_a_stored_one) {
    auto db = test::migrated_db();
    const DateTime created{2025, 3, 1, 9, 0, 0, 0};
    Event fresh{5, "Open", "single", "2023", created, std::nullopt};
    Sql text;
    write_upsert_events(text, fresh);
    EXPECT_EQ(
        text.text(),
        "INSERT INTO `events` (`id`, `name`, `tournament_system`, `game_rule`, `created_at`) VALUES (?, ?, "
        "?, "
        "?, ?) ON CONFLICT (`id`) DO UPDATE SET `name` = ? RETURNING `id`, `name`, `tournament_system`, "
        "`game_rule`, `created_at`, `updated_at`");
    EXPECT_EQ(text.values(), (std::vector{int64_value(5), text_value("Open"), text_value("single"),
                                          text_value("2023"), datetime_value(created), text_value("Open")}));
    auto stored = upsert_event(db, fresh);
    ASSERT_TRUE(stored) << stored.error().text();
    EXPECT_EQ(*stored, fresh);

    // The stored event's id with everything else changed, including an update time, shows which
    // columns a conflict may touch.
    Event changed{5, "Renamed", "double", "2024", DateTime{2026, 1, 1, 0, 0, 0, 0}, created};
    Sql with_update;
    write_upsert_events(with_update, changed);
    EXPECT_NE(with_update.text().find("`created_at`, `updated_at`) VALUES (?, ?, ?, ?, ?, ?)"),
              std::string::npos);
    auto renamed = upsert_event(db, changed);
    ASSERT_TRUE(renamed) << renamed.error().text();
    // Only the name is taken over; the update time passed in is not stored either.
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
    EXPECT_EQ(s.values(), (std::vector{int64_value(1), int64_value(1)}));
    auto found = find_event(db, 1);
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->name, "Open");
    EventClass ec;
    // The class needs only its event_id for this lookup, which must reach the same event.
    ec.event_id = 1;
    EXPECT_EQ(find_event_of_event_class(db, ec), *found);
    auto missing = find_event(db, 2);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
}

// Four of the nine fields are absent here. The columns and the values are written by separate
// calls from the same converted row, and both must skip the same fields, or the placeholders would
// no longer match the columns: five of each remain.
TEST(Helpers, a_medal_awardee_for_insert_leaves_out_its_absent_athlete_texts) {
    const MedalAwardee bare{"m", 3, 10, "group", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    auto values = convert_medal_awardee_for_insert(bare);
    Sql s;
    write_medal_awardee_insert_columns(s, values);
    s.sql(" | ");
    write_medal_awardee_values(s, values);
    EXPECT_EQ(s.text(), "`id`, `awardee_id`, `event_class_id`, `category`, `type` | ?, ?, ?, ?, ?");
    std::vector<MedalAwardee> list;
    push_medal_awardee(list, bare);
    push_medal_awardee(list, MedalAwardee{"n", 4, 10, "group", 3, "A", "a", "S", "C"});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.back().id, "n");
}

}  // namespace
}  // namespace quorvanel::models
