// The medals of a class: the statements, a new medal row and its insert, and the list with teams.
#include "models/tables/medal_awardees.hpp"

#include <gtest/gtest.h>

#include "models/tables/event_classes.hpp"

#include "tests/query_support.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::medal_awardees_test {
namespace {

// Tests the medals of a class from the single statements up to the services built on them:
// replacing a whole list, making a new medal, and listing medals with their teams. GOLD, SILVER
// and BRONZE belong to class 10 and OTHER to class 30, so a list or a replacement that ignored the
// class would show. Their type is the rank, 1 for gold to 3 for bronze, and sorting by it gives
// the order of the list. An awardee id means a team when the class category is group.
const MedalAwardee GOLD{"m1", 5, 10, "single", 1, "Aiko", "Ai", "Dojo", "North"};
// Only the school is given here and no athlete text at all in SILVER, so together with GOLD they
// cover inserts of nine, six and five columns.
const MedalAwardee BRONZE{"m3", 6, 10, "single", 3, std::nullopt, std::nullopt, "Kan", std::nullopt};
const MedalAwardee SILVER{"m2", 7, 10, "group", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
// Shares awardee 5 and category single with GOLD; in a lookup only the class tells the two apart.
const MedalAwardee OTHER{"m4", 5, 30, "single", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt};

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
    // Inserted with bronze first, so the order expected below cannot come from the order of
    // insertion.
    for (const auto& m : {BRONZE, SILVER, GOLD, OTHER}) {
        EXPECT_EQ(test::value_or_fail(run(db, medal_awardees::write_insert_medal_awardees(m))), m);
    }
    EXPECT_EQ(
        test::value_or_fail(run(db, medal_awardees::write_select_medal_awardees_by_event_class_ordered(10))),
        (std::vector<MedalAwardee>{GOLD, SILVER, BRONZE}));
    EXPECT_EQ(test::value_or_fail(run(
                  db, medal_awardees::write_select_medal_awardee_by_class_category_awardee(10, "single", 5))),
              GOLD);
    // Awardee 5 has a medal in class 10, but as single: the same number under group would be a
    // team, so the category has to be part of the lookup.
    EXPECT_TRUE(run(db, medal_awardees::write_select_medal_awardee_by_class_category_awardee(10, "group", 5))
                    .error()
                    .is_not_found());
    EXPECT_EQ(test::value_or_fail(run(db, medal_awardees::write_delete_medal_awardees_by_id("m1"))), 1);
    EXPECT_EQ(test::value_or_fail(run(db, medal_awardees::write_delete_medal_awardees_by_id("m1"))), 0);
    EXPECT_EQ(run(db, medal_awardees::write_insert_medal_awardees(OTHER)).error().database_kind,
              DbError::DatabaseKind::UniqueViolation);
}

TEST(MedalAwardees, a_failing_medal_of_a_download_keeps_the_old_medals_of_the_class) {
    auto db = test::migrated_db();
    for (const auto& m : {GOLD, OTHER}) ASSERT_TRUE(run(db, medal_awardees::write_insert_medal_awardees(m)));
    // Takes every column of every class, so the comparison after the failure also notices a
    // changed field or a loss in class 30.
    const auto before = test::rows(db, "SELECT * FROM medal_awardees ORDER BY id");
    // The trigger refuses bronze alone, so silver would be accepted and the download fails on one
    // of its rows. RAISE(ABORT) undoes just the statement that fired it; anything the replacement
    // did in earlier statements has to be undone by the replacement itself.
    test::exec_or_fail(db,
                       "CREATE TEMP TRIGGER refuse_bronze BEFORE INSERT ON medal_awardees WHEN NEW.type = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::vector<MedalAwardee> download{SILVER, BRONZE};
    auto failed = medal_awardees::replace_medal_awardees_of_event_class(db, 10, download);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "refused");
    EXPECT_EQ(test::rows(db, "SELECT * FROM medal_awardees ORDER BY id"), before);

    // With the trigger gone the same download goes through. The 2 is the number of medals written,
    // not removed: the class had just one old medal, m1.
    test::exec_or_fail(db, "DROP TRIGGER refuse_bronze;");
    EXPECT_EQ(test::value_or_fail(medal_awardees::replace_medal_awardees_of_event_class(db, 10, download)),
              2);
    // The class now holds exactly the download: m1 is gone, and m4 remains because it belongs to
    // class 30.
    EXPECT_EQ(test::column(db, "SELECT id FROM medal_awardees ORDER BY id"),
              (std::vector<std::string>{"m2", "m3", "m4"}));
}

using test::exec_or_fail;

TEST(Helpers, a_medal_awardee_for_insert_leaves_out_its_absent_athlete_texts) {
    const MedalAwardee bare{"m", 3, 10, "group", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // Both writers take the same converted values, which keeps names and placeholders matched:
    // without the four athlete texts there are five of each. The bar between them is only a
    // divider for the comparison.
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

TEST(ClassServices, new_medals_get_distinct_v7_ids_and_absent_texts_stay_null) {
    auto db = test::migrated_db();
    auto a = new_medal_awardee();
    auto b = new_medal_awardee();
    EXPECT_NE(a.id, b.id);
    ASSERT_EQ(a.id.size(), 36u);
    // In the text form of a UUID the version digit sits at index 14, after eight digits, a hyphen,
    // four digits and another hyphen.
    EXPECT_EQ(a.id[14], '7');
    a.awardee_id = 5;
    a.event_class_id = 10;
    a.category = "single";
    a.type_ = 1;
    // The other athlete texts stay unset; the query below asks IS NULL for two of them, so an
    // empty string stored in place of a null would fail.
    a.athlete_nickname = "Ace";
    auto stored = insert_medal_awardee(db, a);
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(*stored, a);
    EXPECT_EQ(test::rows(db,
                         "SELECT athlete_name IS NULL, athlete_nickname, athlete_school IS NULL "
                         "FROM medal_awardees"),
              (std::vector<std::vector<std::string>>{{"1", "Ace", "1"}}));
}

TEST(ClassServices, medal_list_of_a_team_class_carries_teams_and_members_gold_first) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    // Class 20 becomes a team class. Team 7 has the members P and R, team 8 has Q; the silver m1
    // is stored before the gold m2, and m3 names a team 99 that does not exist.
    exec_or_fail(db,
                 "UPDATE event_classes SET category = 'group' WHERE id = 20;"
                 "INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id) "
                 "VALUES (7, 1, 'Red', 'C', 20), (8, 1, 'Blue', 'C', 20);"
                 "INSERT INTO athlete_team (id, athlete_id, athlete_name, athlete_nickname, athlete_school,"
                 " performs, team_id) VALUES (1, 11, 'P', '', '', 0, 7), (2, 12, 'Q', '', '', 0, 8),"
                 " (3, 13, 'R', '', '', 0, 7);"
                 "INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type) VALUES"
                 " ('m1', 8, 20, 'group', 2), ('m2', 7, 20, 'group', 1), ('m3', 99, 20, 'group', 3);");
    auto event_class = find_event_class(db, 20);
    ASSERT_TRUE(event_class);
    auto list = list_event_class_medals(db, *event_class);
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].awardee.id, "m2");
    ASSERT_TRUE((*list)[0].team);
    EXPECT_EQ((*list)[0].team->members.size(), 2u);
    EXPECT_EQ((*list)[1].team->team.name, "Blue");
    EXPECT_FALSE((*list)[2].team);  // no team of that id

    // The medal rows still say group, but the list goes by the category of the class and attaches
    // no team. The class is loaded again because event_class still holds the old category.
    exec_or_fail(db, "UPDATE event_classes SET category = 'single' WHERE id = 20;");
    auto single = list_event_class_medals(db, *find_event_class(db, 20));
    ASSERT_TRUE(single);
    EXPECT_FALSE((*single)[0].team);
    auto medal = find_medal_awardee(db, *find_event_class(db, 20), 7);
    ASSERT_FALSE(medal);  // category "single" matches none of the "group" rows
    EXPECT_TRUE(medal.error().is_not_found());
}

}  // namespace
}  // namespace quorvanel::models::medal_awardees_test
