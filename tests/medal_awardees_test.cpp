// The statements of the medals of a class.
#include "models/medal_awardees.hpp"

#include <gtest/gtest.h>

#include "tests/statement_support.hpp"

namespace quorvanel::models {
namespace {

// The fields run in column order: id, awardee, class, category, type, then the athlete's name,
// nickname, school and contingent. Type 1 is gold, 2 silver and 3 bronze. This medal has all four
// athlete texts, so its insert names all nine columns.
const MedalAwardee GOLD{"m1", 5, 10, "single", 1, "Aiko", "Ai", "Dojo", "North"};
// Has only a school, the third of the four optional texts, which shows that a gap before and after
// a given text is handled.
const MedalAwardee BRONZE{"m3", 6, 10, "single", 3, std::nullopt, std::nullopt, "Kan", std::nullopt};
// Has no athlete text and the other category, so its insert names the five required columns alone.
const MedalAwardee SILVER{"m2", 7, 10, "group", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
// The same awardee, category and type as GOLD but in class 30, so only the class tells the two
// apart in a lookup.
const MedalAwardee OTHER{"m4", 5, 30, "single", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

// An athlete text without a value drops its column from the insert instead of binding a null: GOLD
// binds nine values, BRONZE six and SILVER five. Column list, placeholders and values must shrink
// together, or a text would land in the wrong column.
TEST(MedalAwardees, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    test::expect_texts(
        db,
        {
            {"write_select_medal_awardees_by_event_class_ordered",
             medal_awardees::write_select_medal_awardees_by_event_class_ordered(10).sql,
             "SELECT medal_awardees.* FROM medal_awardees WHERE (medal_awardees.event_class_id = ?) ORDER BY "
             "medal_awardees.type ASC",
             {int64_value(10)}},
            {"write_select_medal_awardee_by_class_category_awardee",
             medal_awardees::write_select_medal_awardee_by_class_category_awardee(10, "single", 5).sql,
             "SELECT medal_awardees.* FROM medal_awardees WHERE (((medal_awardees.event_class_id = ?) AND "
             "(medal_awardees.category = ?)) AND (medal_awardees.awardee_id = ?)) LIMIT ?",
             {int64_value(10), text_value("single"), int32_value(5), int64_value(1)}},
            {"write_insert_medal_awardees",
             medal_awardees::write_insert_medal_awardees(GOLD).sql,
             "INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type, athlete_name, "
             "athlete_nickname, athlete_school, athlete_contingent) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
             "RETURNING "
             "medal_awardees.*",
             {text_value("m1"), int32_value(5), int64_value(10), text_value("single"), int32_value(1),
              text_value("Aiko"), text_value("Ai"), text_value("Dojo"), text_value("North")}},
            {"write_insert_medal_awardees, only a school",
             medal_awardees::write_insert_medal_awardees(BRONZE).sql,
             "INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type, athlete_school) "
             "VALUES (?, "
             "?, ?, ?, ?, ?) RETURNING medal_awardees.*",
             {text_value("m3"), int32_value(6), int64_value(10), text_value("single"), int32_value(3),
              text_value("Kan")}},
            {"write_insert_medal_awardees, no athlete text",
             medal_awardees::write_insert_medal_awardees(SILVER).sql,
             "INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type) VALUES (?, ?, ?, "
             "?, ?) "
             "RETURNING medal_awardees.*",
             {text_value("m2"), int32_value(7), int64_value(10), text_value("group"), int32_value(2)}},
            {"write_delete_medal_awardees_by_id",
             medal_awardees::write_delete_medal_awardees_by_id("m1").sql,
             "DELETE FROM medal_awardees WHERE (medal_awardees.id = ?)",
             {text_value("m1")}},
        });
}

TEST(MedalAwardees, medals_of_a_class_come_gold_first_and_one_is_found_by_category_and_awardee) {
    auto db = test::migrated_db();
    // Inserted bronze first, so that the gold-first order below cannot come from the order of
    // insertion. Comparing each returned row with its input also shows that the columns left out
    // read back as empty.
    for (const auto& m : {BRONZE, SILVER, GOLD, OTHER}) {
        EXPECT_EQ(test::value_or_fail(run(db, medal_awardees::write_insert_medal_awardees(m))), m);
    }
    // The types 3, 2, 1 come back as 1, 2, 3. OTHER is a gold too, but of class 30, and must stay
    // out.
    EXPECT_EQ(
        test::value_or_fail(run(db, medal_awardees::write_select_medal_awardees_by_event_class_ordered(10))),
        (std::vector<MedalAwardee>{GOLD, SILVER, BRONZE}));
    EXPECT_EQ(test::value_or_fail(run(
                  db, medal_awardees::write_select_medal_awardee_by_class_category_awardee(10, "single", 5))),
              GOLD);
    // Class and awardee match GOLD and only the category differs, so this fails if the category is
    // not part of the condition.
    EXPECT_TRUE(run(db, medal_awardees::write_select_medal_awardee_by_class_category_awardee(10, "group", 5))
                    .error()
                    .is_not_found());
    // The delete has no RETURNING and answers with a count: 1 for the stored medal, then 0 when it
    // is already gone, which is not an error.
    EXPECT_EQ(test::value_or_fail(run(db, medal_awardees::write_delete_medal_awardees_by_id("m1"))), 1);
    EXPECT_EQ(test::value_or_fail(run(db, medal_awardees::write_delete_medal_awardees_by_id("m1"))), 0);
    // OTHER is still stored from the loop above, so inserting it again breaks a unique key.
    EXPECT_EQ(run(db, medal_awardees::write_insert_medal_awardees(OTHER)).error().database_kind,
              DbError::DatabaseKind::UniqueViolation);
}

// Replacing the medals of a class must work as a whole: either the new list stands or the old rows
// stay as they were.
TEST(MedalAwardees, a_failing_medal_of_a_download_keeps_the_old_medals_of_the_class) {
    auto db = test::migrated_db();
    for (const auto& m : {GOLD, OTHER}) ASSERT_TRUE(run(db, medal_awardees::write_insert_medal_awardees(m)));
    // The full rows, ordered by id, are kept for comparison, so a changed column would show up as
    // well as a lost or added row.
    const auto before = test::rows(db, "SELECT * FROM medal_awardees ORDER BY id");
    // The trigger makes the database itself refuse each medal of type 3, and its text becomes the
    // error message checked below. Being TEMP, it belongs to this connection and is not part of
    // the stored schema.
    test::exec_or_fail(db,
                       "CREATE TEMP TRIGGER refuse_bronze BEFORE INSERT ON medal_awardees WHEN NEW.type = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The trigger lets SILVER pass and refuses BRONZE, so the download is only partly acceptable.
    // After the failure m1 must still be there and m2 must not.
    const std::vector<MedalAwardee> download{SILVER, BRONZE};
    auto failed = medal_awardees::replace_medal_awardees_of_event_class(db, 10, download);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "refused");
    EXPECT_EQ(test::rows(db, "SELECT * FROM medal_awardees ORDER BY id"), before);

    // With the trigger gone, the same download goes through, which shows that the failed attempt
    // left the connection usable.
    test::exec_or_fail(db, "DROP TRIGGER refuse_bronze;");
    // The answer counts the new medals, m2 and m3, and not the replaced m1.
    EXPECT_EQ(test::value_or_fail(medal_awardees::replace_medal_awardees_of_event_class(db, 10, download)),
              2);
    // m1 made way for the download, while m4 of class 30 is untouched.
    EXPECT_EQ(test::column(db, "SELECT id FROM medal_awardees ORDER BY id"),
              (std::vector<std::string>{"m2", "m3", "m4"}));
}

}  // namespace
}  // namespace quorvanel::models
