#include "models/class_services.hpp"

#include <gtest/gtest.h>

#include "tests/query_support.hpp"

namespace quorvanel::models {
namespace {

using test::exec_or_fail;

TEST(ClassServices, class_of_a_pool_and_a_missing_class) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    KumiteTournament pool;
    pool.event_class_id = 10;
    auto found = load_event_class(db, pool);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->name, "Kumite -60");
    auto missing = find_event_class(db, 99);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
    EXPECT_EQ(missing.error().message, "Record not found");
}

TEST(ClassServices, new_medals_get_distinct_v7_ids_and_absent_texts_stay_null) {
    auto db = test::migrated_db();
    auto a = new_medal_awardee();
    auto b = new_medal_awardee();
    EXPECT_NE(a.id, b.id);
    ASSERT_EQ(a.id.size(), 36u);
    EXPECT_EQ(a.id[14], '7');
    a.awardee_id = 5;
    a.event_class_id = 10;
    a.category = "single";
    a.type_ = 1;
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

    exec_or_fail(db, "UPDATE event_classes SET category = 'single' WHERE id = 20;");
    auto single = list_event_class_medals(db, *find_event_class(db, 20));
    ASSERT_TRUE(single);
    EXPECT_FALSE((*single)[0].team);
    auto medal = find_medal_awardee(db, *find_event_class(db, 20), 7);
    ASSERT_FALSE(medal);  // category "single" matches none of the "group" rows
    EXPECT_TRUE(medal.error().is_not_found());
}

}  // namespace
}  // namespace quorvanel::models
