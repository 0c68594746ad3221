// A kata side's total by the rule of its match's mode: the rule itself over a table of seats, the
// total settled on a migrated database with what the service is owed, and the migration that brings
// the totals of an older database in line with their marks.
#include "models/brackets/kata_totals.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "models/tables/kata_bracket_scores.hpp"
#include "models/tables/kata_brackets.hpp"
#include "models/tables/owed_pushes.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::kata_totals_test {
namespace {

namespace kb = kata_brackets;
namespace kbs = kata_bracket_scores;

// An empty seat in the tables below.
constexpr std::optional<std::int32_t> _ = std::nullopt;

// Seats hold marks in tenths, 80 for 8.0, while the total is in whole marks: 75 + 72 + 70 = 217
// gives 21.7F. An empty total means that the side has none.
struct RuleCase {
    const char* what;
    kb::KataSeats seats;
    std::int32_t juries;
    std::optional<float> total;
};

TEST(KataTotals, the_rule_leaves_out_the_highest_and_the_lowest_of_a_complete_panel) {
    // One mark goes at each end, even in a tie: of 80, 80, 75, 72 and 70 one 80 stays, and 80 + 75
    // + 72 = 227 gives 22.7F. An empty seat within the jury count means no total, and seats past
    // the count are left out.
    const RuleCase cases[] = {
        {"five juries", {80, 75, 72, 70, 65, _, _}, 5, 21.7F},
        {"five, the highest in the middle", {80, 75, 72, 70, 78, _, _}, 5, 22.5F},
        {"seven juries", {70, 80, 75, 72, 80, 69, 71}, 7, 36.8F},
        {"a tie at the highest counts the other", {80, 80, 75, 72, 70, _, _}, 5, 22.7F},
        {"a tie at the lowest counts the other", {70, 70, 70, 80, 90, _, _}, 5, 22.0F},
        {"every value the same", {70, 70, 70, 70, 70, 70, 70}, 7, 35.0F},
        {"the jury-1 zeroing", {0, 0, 0, 0, 0, _, _}, 5, 0.0F},
        {"a seat left after the panel shrank takes no part", {80, 75, 72, 70, 65, 99, 10}, 5, 21.7F},
        {"one seat of five empty", {80, 75, _, 70, 65, _, _}, 5, std::nullopt},
        {"seven juries with five marks", {80, 75, 72, 70, 65, _, _}, 7, std::nullopt},
        {"no marks", {_, _, _, _, _, _, _}, 5, std::nullopt},
        {"a panel too small to leave two out", {80, 75, _, _, _, _, _}, 2, std::nullopt},
    };
    // The comparison is exact, so the rule has to arrive at the very float of the literal.
    for (const auto& c : cases) EXPECT_EQ(kb::kata_side_total(c.seats, c.juries), c.total) << c.what;
}

TEST(KataTotals, the_jury_count_is_the_panels_or_else_what_the_seats_show) {
    const kb::KataSeats five{80, 75, 72, 70, 65, _, _};
    const kb::KataSeats seventh{_, _, _, _, _, _, 70};
    // A panel of 5 or 7 wins over the seats, even when they show otherwise. Without a panel, a
    // mark in seat 7 means seven juries and marks in just the first five seats mean five; 0 and 9
    // are treated like a missing panel.
    EXPECT_EQ(kb::kata_jury_count(5, seventh), 5);
    EXPECT_EQ(kb::kata_jury_count(7, five), 7);
    EXPECT_EQ(kb::kata_jury_count(std::nullopt, five), 5);
    EXPECT_EQ(kb::kata_jury_count(std::nullopt, seventh), 7);
    EXPECT_EQ(kb::kata_jury_count(0, seventh), 7) << "a panel that does not say";
    EXPECT_EQ(kb::kata_jury_count(9, five), 5);
}

// Match "m" over the sides "aka" and "ao", in the mode given (NULL: never chosen).
std::string pool(const std::string& mode) {
    // The mode goes into the SQL as it stands, so a caller passes 'flag' with its quotes, or a
    // bare NULL. Side "aka" starts with a total of 3, which shows whether settling replaces,
    // clears or keeps it.
    return fmt::format(
        "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'ck');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, lft_uuid, rgt_uuid, type_, "
        "scoring_mode)"
        " VALUES ('m', 't', 1, 'aka', 'ao', 'athlete', {});"
        "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, total_score) VALUES"
        " ('aka', 't', 'm', 'athlete', 3), ('ao', 't', 'm', 'athlete', NULL);",
        mode);
}

std::string stored_total(Connection& db, const std::string& side) {
    // A float read back as a double carries extra digits (21.7F is about 21.7000008), so the total
    // is rounded before it is compared as text. A NULL total reads as "none".
    return test::rows(db, "SELECT ifnull(round(total_score, 4), 'none') FROM kata_brackets WHERE id = '" +
                              side + "'")
        .at(0)
        .at(0);
}

TEST(KataTotals, a_side_settled_from_its_marks_by_each_mode_owes_the_service_what_changed) {
    struct ModeCase {
        const char* mode;
        const char* total;  // after five marks; the flags keep the 3 they had
    };
    for (const auto& c : {ModeCase{"'number'", "22.5"}, ModeCase{"'vote'", "22.5"}, ModeCase{"NULL", "22.5"},
                          ModeCase{"'flag'", "3.0"}}) {
        auto db = test::migrated_db();
        test::insert_event_with_classes(db);
        test::exec_or_fail(db, pool(c.mode));
        auto side = kb::find_kata_bracket(db, "aka").value();
        // The highest, 8.0, and the lowest, 7.0, drop out: 7.5 + 7.2 + 7.8 = 22.5.
        const float marks[] = {8.0F, 7.5F, 7.2F, 7.0F, 7.8F};
        for (std::int32_t jury = 1; jury <= 5; ++jury) {
            ASSERT_TRUE(kbs::upsert_kata_bracket_score(db, side, jury, marks[jury - 1]));
            ASSERT_TRUE(kb::settle_kata_total(db, side, 5));
            // The old 3 has to be gone by now: with the panel incomplete the total is cleared, not
            // left standing until the fifth mark.
            if (jury == 4 && std::string(c.mode) != "'flag'") {
                EXPECT_EQ(stored_total(db, "aka"), "none") << c.mode << ": four of five have no total";
            }
        }
        EXPECT_EQ(stored_total(db, "aka"), c.total) << c.mode;
        const auto owed = owed_pushes::list_owed_pushes(db).value();
        if (std::string(c.mode) == "'flag'") {
            EXPECT_TRUE(owed.empty()) << "the flags' total did not change";
            continue;
        }
        // Cleared once at the first mark, then the total: one row for the address, the newest value.
        ASSERT_EQ(owed.size(), 1u) << c.mode;
        EXPECT_EQ(owed[0].method, "PUT");
        EXPECT_EQ(owed[0].address, "/kata-brackets/aka/total-score");
        EXPECT_EQ(owed[0].body, std::optional<std::string>(R"({"total_score":22.5})"));
        // Settled no more once another value is owed for it.
        ASSERT_TRUE(owed_pushes::owe_push(db, "PUT", owed[0].address, R"({"total_score":null})"));
        // Owing again for the address has given the row a new turn. Settling with the old turn
        // returns false and leaves the row, so finishing an earlier push cannot drop a newer
        // value; the new turn removes it.
        EXPECT_FALSE(owed_pushes::settle_owed_push(db, owed[0].address, owed[0].turn).value());
        const auto newer = owed_pushes::list_owed_pushes(db).value();
        ASSERT_EQ(newer.size(), 1u);
        EXPECT_TRUE(owed_pushes::settle_owed_push(db, newer[0].address, newer[0].turn).value());
        EXPECT_TRUE(owed_pushes::list_owed_pushes(db).value().empty());
    }
}

TEST(KataTotals, the_migration_brings_older_totals_in_line_with_their_marks_once) {
    auto db = Connection::open(":memory:").value();
    // The first 15 migrations stop short of the one under test, so the rows below can be stored as
    // an older database held them. The name check makes a migration slipped in among those 15 fail
    // here, and not in the totals further down.
    const auto before = EMBEDDED_MIGRATIONS.first(15);
    ASSERT_EQ(before.back().name, "2025-10-19-000000_add_tree_and_reference_indexes");
    ASSERT_TRUE(run_pending_migrations(db, before));
    test::insert_event_with_classes(db);
    // Sides of "m" (numbers) and "f" (flags): an old total beside newer marks, a complete side left
    // without one, an incomplete side with one, seven juries, a side without marks, and flags.
    test::exec_or_fail(
        db,
        "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'ck');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, lft_uuid, rgt_uuid, type_, "
        "scoring_mode)"
        " VALUES ('m', 't', 1, 'old', 'none', 'athlete', 'number'), ('f', 't', 2, 'flags', 'x', 'athlete', "
        "'flag');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, total_score) VALUES"
        " ('old', 't', 'm', 'athlete', 21.7), ('none', 't', 'm', 'athlete', NULL),"
        " ('part', 't', 'm', 'athlete', 14.0), ('seven', 't', 'm', 'athlete', NULL),"
        " ('bare', 't', 'm', 'athlete', 4), ('flags', 't', 'f', 'athlete', 5);"
        "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, locked) VALUES"
        " ('o1', 1, 'old', 8.0, 1), ('o2', 2, 'old', 7.5, 1), ('o3', 3, 'old', 7.2, 1), ('o4', 4, 'old', "
        "7.0, 1),"
        " ('o5', 5, 'old', 7.8, 1),"
        " ('n1', 1, 'none', 7.1, 1), ('n2', 2, 'none', 7.2, 1), ('n3', 3, 'none', 7.3, 1), ('n4', 4, 'none', "
        "7.4, 1),"
        " ('n5', 5, 'none', 7.5, 1),"
        " ('p1', 1, 'part', 7.0, 1), ('p2', 2, 'part', 7.0, 1),"
        " ('s1', 1, 'seven', 7.0, 1), ('s2', 2, 'seven', 8.0, 1), ('s3', 3, 'seven', 7.5, 1),"
        " ('s4', 4, 'seven', 7.2, 1), ('s5', 5, 'seven', 8.0, 1), ('s6', 6, 'seven', 6.9, 1),"
        " ('s7', 7, 'seven', 7.1, 1), ('f1', 1, 'flags', 8.0, 1);");
    // The full list is passed this time, but only what is still pending runs, so the seeded rows
    // meet just the later migrations.
    const auto applied = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(applied) << applied.error().text();
    // "none" has 7.1 to 7.5 and keeps 7.2 + 7.3 + 7.4 = 21.9; "seven" drops one 8.0 and the 6.9,
    // which leaves 36.8. "part" has two marks, so its 14.0 is cleared. "bare", without marks, and
    // "flags", under a flag match, keep what they had.
    const std::pair<const char*, const char*> expected[] = {
        {"old", "22.5"},   {"none", "21.9"}, {"part", "none"},
        {"seven", "36.8"}, {"bare", "4.0"},  {"flags", "5.0"},
    };
    for (auto [side, total] : expected) EXPECT_EQ(stored_total(db, side), total) << side;
    // The native rule gives each side with marks the same total the migration stored.
    for (const char* side : {"old", "none", "part", "seven"}) {
        auto node = kb::find_kata_bracket(db, side).value();
        // false says that settling found nothing to change. With no panel given, the jury count
        // comes from the seats, so "seven" is settled as seven juries.
        EXPECT_FALSE(kb::settle_kata_total(db, node, std::nullopt).value()) << side;
    }
}

}  // namespace
}  // namespace quorvanel::models::kata_totals_test
