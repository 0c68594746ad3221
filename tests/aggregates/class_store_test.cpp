// The command layer's write statements and the changesets: their texts and values, and what they do
// to the rows.
#include "models/aggregates/class_store.hpp"
#include "models/tables/medal_awardees.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "models/sql/changesets.hpp"
#include "models/sql/decode.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::class_store_test {
namespace {

using test::exec_or_fail;
using Rows = std::vector<std::vector<std::string>>;

// One row of the table below: a call that writes a statement, the exact text it must produce, and
// the values in the order of their placeholders.
struct WriteCase {
    // Held as a callable so that the loop can hand it a fresh Sql. The lambdas capture the test's
    // locals by reference, so the cases must not outlive them.
    std::function<void(Sql&)> write;
    std::string text;
    std::vector<BoundValue> values;
};

// Three checks per statement. Text and values are compared with what is written here, and
// preparing against the migrated schema catches a table or column name that is wrong in both the
// writer and the expectation.
TEST(ClassStore, every_write_statement_has_its_text_and_values_and_prepares) {
    const std::vector<std::int32_t> numbers{1, 2};
    const std::vector<std::int64_t> classes{3, 4};
    const std::vector<std::string> sides{"a", "b"};
    // The fields are filled by position, so reordering the struct would silently move values
    // between columns of the same type. The nullopt is c1, and it must arrive as a bound NULL in
    // sixth place, not drop out of the SET list.
    const KumiteBracketChangeset kumite{9, "C", "N", "K", "S", std::nullopt, "c2", "done", 3, false};
    // 9.1f has no exact binary form. Widened to double for binding it becomes 9.100000381469727,
    // which is the value expected below; writing 9.1 there would fail.
    const KataBracketChangeset kata{9, "C", "N", std::nullopt, "S", 4, "done", 9.1f, "Unsu"};
    const EventClassDrawChangeset draw{DateTime{2025, 3, 1, 10, 0, 0, 0}, std::nullopt};
    // The contingent is last here, while both bracket changesets have it right after the athlete
    // id. The expected values therefore end in N, K, S, C, not C, N, K, S.
    const MedalAwardee full{"m", 1, 10, "single", 2, "N", "K", "S", "C"};
    const std::vector<WriteCase> cases = {
        {[&](Sql& s) { write_delete_contingent_teams_by_ids(s, numbers); },
         "DELETE FROM `contingent_teams` WHERE (`contingent_teams`.`id` IN (?, ?))",
         {int32_value(1), int32_value(2)}},
        {[&](Sql& s) { write_delete_contingent_teams_by_event_class(s, 5); },
         "DELETE FROM `contingent_teams` WHERE (`contingent_teams`.`event_class_id` = ?)",
         {int64_value(5)}},
        {[&](Sql& s) { write_delete_athlete_team_by_ids(s, numbers); },
         "DELETE FROM `athlete_team` WHERE (`athlete_team`.`id` IN (?, ?))",
         {int32_value(1), int32_value(2)}},
        {[&](Sql& s) { write_delete_kumite_group_sides_by_ids(s, sides); },
         "DELETE FROM `kumite_group_sides` WHERE (`kumite_group_sides`.`id` IN (?, ?))",
         {text_value("a"), text_value("b")}},
        {[&](Sql& s) { write_delete_kumite_tournaments_by_event_class(s, 5); },
         "DELETE FROM `kumite_tournaments` WHERE (`kumite_tournaments`.`event_class_id` = ?)",
         {int64_value(5)}},
        {[&](Sql& s) { write_delete_kata_tournaments_by_event_class(s, 5); },
         "DELETE FROM `kata_tournaments` WHERE (`kata_tournaments`.`event_class_id` = ?)",
         {int64_value(5)}},
        {[&](Sql& s) { write_delete_medal_awardees_by_event_class(s, 5); },
         "DELETE FROM `medal_awardees` WHERE (`medal_awardees`.`event_class_id` = ?)",
         {int64_value(5)}},
        {[&](Sql& s) { write_delete_event_classes_by_event_and_ids(s, 1, classes); },
         "DELETE FROM `event_classes` WHERE ((`event_classes`.`event_id` = ?) AND (`event_classes`.`id` IN "
         "(?, ?)))",
         {int64_value(1), int64_value(3), int64_value(4)}},
        {[&](Sql& s) { write_update_kumite_brackets(s, kumite, "n"); },
         "UPDATE `kumite_brackets` SET `athlete_id` = ?, `athlete_contingent` = ?, `athlete_name` = ?, "
         "`athlete_nickname` = ?, `athlete_school` = ?, `c1` = ?, `c2` = ?, `status` = ?, `score` = ?, "
         "`vr_status` = ? WHERE (`kumite_brackets`.`id` = ?)",
         {int64_value(9), text_value("C"), text_value("N"), text_value("K"), text_value("S"), null_value(),
          text_value("c2"), text_value("done"), int32_value(3), bool_value(false), text_value("n")}},
        {[&](Sql& s) { write_update_kata_brackets(s, kata, "n"); },
         "UPDATE `kata_brackets` SET `athlete_id` = ?, `athlete_contingent` = ?, `athlete_name` = ?, "
         "`athlete_nickname` = ?, `athlete_school` = ?, `contingent_team_id` = ?, `status` = ?, "
         "`total_score` = ?, "
         "`kata` = ? WHERE (`kata_brackets`.`id` = ?)",
         {int64_value(9), text_value("C"), text_value("N"), null_value(), text_value("S"), int32_value(4),
          text_value("done"), real_value(9.100000381469727), text_value("Unsu"), text_value("n")}},
        {[&](Sql& s) { write_update_event_classes_draw_times(s, draw, 5); },
         "UPDATE `event_classes` SET `downloaded_at` = ?, `drawn_at` = ? WHERE (`event_classes`.`id` = ?)",
         {datetime_value(DateTime{2025, 3, 1, 10, 0, 0, 0}), null_value(), int64_value(5)}},
        {[&](Sql& s) { write_insert_medal_awardees_without_returning(s, full); },
         "INSERT INTO `medal_awardees` (`id`, `awardee_id`, `event_class_id`, `category`, `type`, "
         "`athlete_name`, "
         "`athlete_nickname`, `athlete_school`, `athlete_contingent`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {text_value("m"), int32_value(1), int64_value(10), text_value("single"), int32_value(2),
          text_value("N"), text_value("K"), text_value("S"), text_value("C")}},
        {[&](Sql& s) { write_insert_applied_migration(s, "20250325040229"); },
         "INSERT INTO `__schema_migrations` (`version`) VALUES (?)",
         {text_value("20250325040229")}},
        {[&](Sql& s) {
             // Five columns but seven values, as tech and locked are bound once for the insert and
             // again for the update. The conflict is sought on node and jury, not on the id, and
             // the update names neither id nor atlh, so a stored row keeps both. 8.5 is exact as a
             // float and needs no widened digits.
             write_upsert_kata_bracket_scores(s, KataBracketScoreUpsert{"j", 2, "k", 8.5f, true});
         },
         "INSERT INTO `kata_bracket_scores` (`id`, `jury`, `kata_bracket_id`, `tech`, `locked`) VALUES (?, "
         "?, ?, ?, "
         "?) ON CONFLICT (`kata_bracket_id`, `jury`) DO UPDATE SET `tech` = ?, `locked` = ? RETURNING `id`, "
         "`jury`, "
         "`kata_bracket_id`, `tech`, `atlh`, `locked`",
         {text_value("j"), int32_value(2), text_value("k"), real_value(8.5), bool_value(true),
          real_value(8.5), bool_value(true)}},
    };
    auto db = test::migrated_db();
    for (const auto& c : cases) {
        // A new Sql per case, since text and values pile up in the object they are written to.
        Sql s;
        c.write(s);
        EXPECT_EQ(s.text(), c.text);
        EXPECT_EQ(s.values(), c.values) << c.text;
        test::expect_prepares(db, s);
    }
}

// These writers produce just the assignments, without UPDATE or WHERE, for a caller to place in a
// statement of its own. An absent value is written as NULL and not skipped, which is what lets an
// empty participant clear a node.
TEST(ClassStore, participant_changesets_write_all_six_items_and_clearing_binds_nulls) {
    Sql kumite;
    // A default participant is how a node is cleared: five NULLs, while vr_status comes out true,
    // so the emptied node has review allowed again.
    write_kumite_bracket_participant(kumite, KumiteBracketParticipant{});
    EXPECT_EQ(kumite.text(),
              "`athlete_id` = ?, `athlete_name` = ?, `athlete_nickname` = ?, `athlete_school` = ?, "
              "`athlete_contingent` = ?, `vr_status` = ?");
    EXPECT_EQ(kumite.values(), (std::vector{null_value(), null_value(), null_value(), null_value(),
                                            null_value(), bool_value(true)}));
    Sql kata;
    // The kata form has the team in sixth place where the kumite form has vr_status. The missing
    // nickname still takes its placeholder, so the values after it stay aligned.
    write_kata_bracket_participant(kata, KataBracketParticipant{5, "N", std::nullopt, "S", "C", 7});
    EXPECT_EQ(kata.text(),
              "`athlete_id` = ?, `athlete_name` = ?, `athlete_nickname` = ?, `athlete_school` = ?, "
              "`athlete_contingent` = ?, `contingent_team_id` = ?");
    EXPECT_EQ(kata.values(), (std::vector{int64_value(5), text_value("N"), null_value(), text_value("S"),
                                          text_value("C"), int32_value(7)}));
    // Two families of writers share one Sql here. The set writers add a column, a placeholder and
    // a value, and leave the separators to the caller.
    Sql items;
    write_set_status(items, std::nullopt);
    items.sql(", ");
    write_set_total_score(items, 9.1f);
    items.sql(", ");
    write_set_vr_status(items, false);
    items.sql(" | ");
    // The ident writers add the bare column name when a value is present and nothing when it is
    // absent. They bind nothing, so the text ends after `athlete_school` and the list of values
    // stays at three.
    write_ident_athlete_school(items, "S");
    write_ident_athlete_nickname(items, std::nullopt);
    EXPECT_EQ(items.text(), "`status` = ?, `total_score` = ?, `vr_status` = ? | `athlete_school`");
    EXPECT_EQ(items.values(), (std::vector{null_value(), real_value(9.100000381469727), bool_value(false)}));
}

class Stored : public ::testing::Test {
  protected:
    void SetUp() override {
        test::insert_event_with_classes(db);
        test::insert_decided_kumite_pool(db, "p", 0);
    }
    // Runs a written statement and returns the number of changed rows. On failure the error text
    // is reported and -1 comes back, a count no statement can give, so the caller's comparison
    // fails as well instead of throwing on a missing value.
    int run(const std::function<void(Sql&)>& write) {
        Sql s;
        write(s);
        auto changed = execute(db, s);
        EXPECT_TRUE(changed) << changed.error().text();
        return changed.value_or(-1);
    }
    Connection db = test::migrated_db();
};

TEST_F(Stored, an_update_with_absent_values_clears_the_columns) {
    // Gives the columns something to lose. Without this, NULL afterwards would not show that the
    // update had cleared them.
    exec_or_fail(db, "UPDATE kumite_brackets SET c1 = 'x', score = 3, status = 's' WHERE id = 'pQ1';");
    KumiteBracketChangeset empty;
    // The one field set, so it must read back as 0 while the other selected columns read NULL. The
    // changeset replaces the columns it covers; it doesn't merge into them.
    empty.vr_status = false;
    EXPECT_EQ(run([&](Sql& s) { write_update_kumite_brackets(s, empty, "pQ1"); }), 1);
    EXPECT_EQ(
        test::rows(db,
                   "SELECT athlete_id, athlete_name, c1, c2, status, score, vr_status FROM kumite_brackets "
                   "WHERE id = 'pQ1'"),
        (Rows{{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "0"}}));
    EXPECT_EQ(run([&](Sql& s) {
                  // The last DateTime field counts nanoseconds: 250'000'000 is a quarter of a
                  // second and is stored as ".250". The absent drawn_at is written as NULL here
                  // too, so a caller that wants to keep a stored draw time has to pass it in.
                  write_update_event_classes_draw_times(
                      s, EventClassDrawChangeset{DateTime{2025, 3, 2, 8, 30, 0, 250'000'000}, std::nullopt},
                      10);
              }),
              1);
    EXPECT_EQ(test::rows(db, "SELECT downloaded_at, drawn_at FROM event_classes WHERE id = 10"),
              (Rows{{"2025-03-02 08:30:00.250", "NULL"}}));
}

TEST_F(Stored, deletes_by_an_empty_list_delete_nothing) {
    // Event 1 has two classes, so if the empty id list dropped its half of the condition, both
    // would be deleted. The count after it confirms that they are still there.
    EXPECT_EQ(run([&](Sql& s) { write_delete_event_classes_by_event_and_ids(s, 1, {}); }), 0);
    EXPECT_EQ(test::column(db, "SELECT COUNT(*) FROM event_classes"), std::vector<std::string>{"2"});
    EXPECT_EQ(run([&](Sql& s) {
                  write_delete_event_classes_by_event_and_ids(s, 1, std::vector<std::int64_t>{20});
              }),
              1);
    // The result is 1 although the pool's nodes are deleted too: SQLite leaves rows removed by a
    // foreign key action out of the change count.
    EXPECT_EQ(run([&](Sql& s) { write_delete_kumite_tournaments_by_event_class(s, 10); }), 1);
    // The pool's nodes go with it.
    EXPECT_EQ(test::column(db, "SELECT COUNT(*) FROM kumite_brackets"), std::vector<std::string>{"0"});
}

TEST_F(Stored, a_medal_batch_is_stored_whole_or_not_at_all) {
    const MedalAwardee a{"m1", 1, 10, "single", 1, "A1", std::nullopt, std::nullopt, std::nullopt};
    const MedalAwardee b{"m2", 7, 10, "single", 2, std::nullopt, std::nullopt, "Dojo", std::nullopt};
    // The first row is valid and the second repeats its id, so the failure comes after an insert
    // that had worked. The count of 0 below shows that this first row is undone as well.
    const std::vector<MedalAwardee> broken = {a, a, b};
    auto failed = insert_medal_awardees(db, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().database_kind, DbError::DatabaseKind::UniqueViolation);
    EXPECT_EQ(test::column(db, "SELECT COUNT(*) FROM medal_awardees"), std::vector<std::string>{"0"});

    // An empty batch is a success with 0 rows, not an error, so callers need no check of their own
    // before the call.
    EXPECT_EQ(insert_medal_awardees(db, std::vector<MedalAwardee>{}), 0);
    // The same medal m1 goes in now, which it couldn't if the failed batch had left its row
    // behind.
    EXPECT_EQ(insert_medal_awardees(db, std::vector<MedalAwardee>{a, b}), 2);
    EXPECT_EQ(test::rows(db, "SELECT id, athlete_name, athlete_school FROM medal_awardees ORDER BY id"),
              (Rows{{"m1", "A1", "NULL"}, {"m2", "NULL", "Dojo"}}));
}

TEST_F(Stored, the_score_upsert_replaces_tech_and_locks_but_keeps_id_and_atlh) {
    // The stored mark has the same node and jury number as the one written below but another id,
    // and its atlh of 6.5 is a value the upsert doesn't carry.
    exec_or_fail(db,
                 "INSERT INTO kata_tournaments VALUES ('kt', 20, 0, 0, 'c');"
                 "INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES ('k', 'kt', 'athlete');"
                 "INSERT INTO kata_bracket_scores VALUES ('old', 2, 'k', 7.0, 6.5, 0);");
    Sql s;
    write_upsert_kata_bracket_scores(s, KataBracketScoreUpsert{"new", 2, "k", 8.5f, true});
    // The statement ends in RETURNING, so it is run as a query and its row decoded. What is
    // compared is the row as stored after the conflict was resolved, with no second SELECT.
    auto stored = query_first(db, s, decode_kata_bracket_score_row);
    ASSERT_TRUE(stored) << stored.error().text();
    // From the stored row come id "old" and atlh 6.5, from the new one tech 8.5 instead of 7.0 and
    // locked true instead of 0. The id "new" is dropped, so whoever sent it must go on with the
    // returned id.
    EXPECT_EQ(*stored, (KataBracketScore{"old", 2, "k", 8.5f, 6.5f, true}));
}

}  // namespace
}  // namespace quorvanel::models::class_store_test
