// The statements of the event_classes table, the class-wide root lookups and the class of a pool.
#include "models/tables/event_classes.hpp"

#include <gtest/gtest.h>

#include "tests/query_support.hpp"
#include "tests/statement_support.hpp"

namespace quorvanel::models::event_classes_test {
namespace {

// Checks the event_classes statements, the root lookups of kata and kumite brackets, and the
// helpers that find the class of a pool or report a missing one. kata_class builds a class of
// event 1 under a given id; it serves as the row to insert, through NewEventClass::from, and as
// the row expected back, so its two empty fields must read back empty. Tests that store such a
// class call seed_event_classes first, because event 1 has to exist. The last test uses another
// fixture, insert_event_with_classes, whose ids mean different classes.
EventClass kata_class(std::int64_t id) {
    return {id,   1,     "Kata U14",   "kata",   "single",     "regular",
            true, "ck1", std::nullopt, "single", std::nullopt, "wkf-repechage"};
}

// The insert names ten columns although kata_class fills twelve fields: the two that are
// std::nullopt have no column in the statement. In the root lookups the null test on parent_id
// takes no placeholder, so the values are just the pool id and the limit.
TEST(EventClasses, statements_write_their_texts_and_values) {
    auto db = test::migrated_db();
    test::expect_texts(
        db,
        {
            {"write_select_event_classes_by_id",
             event_classes::write_select_event_classes_by_id(10).sql,
             "SELECT event_classes.* FROM event_classes WHERE (event_classes.id = ?) LIMIT ?",
             {int64_value(10), int64_value(1)}},
            {"write_insert_event_classes",
             event_classes::write_insert_event_classes(NewEventClass::from(kata_class(11))).sql,
             "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, botb, checksum, "
             "referchange_mode, tournament_system) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING "
             "event_classes.*",
             {int64_value(11), int64_value(1), text_value("Kata U14"), text_value("kata"),
              text_value("single"), text_value("regular"), bool_value(true), text_value("ck1"),
              text_value("single"), text_value("wkf-repechage")}},
            {"event_classes::write_select_kata_bracket_root",
             event_classes::write_select_kata_bracket_root("p").sql,
             "SELECT kata_brackets.* FROM kata_brackets WHERE ((kata_brackets.parent_id IS NULL) AND "
             "(kata_brackets.kata_tournament_id = ?)) LIMIT ?",
             {text_value("p"), int64_value(1)}},
            {"event_classes::write_select_kumite_bracket_root",
             event_classes::write_select_kumite_bracket_root("p").sql,
             "SELECT kumite_brackets.* FROM kumite_brackets WHERE ((kumite_brackets.parent_id IS NULL) AND "
             "(kumite_brackets.kumite_tournament_id = ?)) LIMIT ?",
             {text_value("p"), int64_value(1)}},
            {"event_classes::write_select_kata_tournament_by_class_and_pool",
             event_classes::write_select_kata_tournament_by_class_and_pool(10, 0).sql,
             "SELECT kata_tournaments.* FROM kata_tournaments WHERE ((kata_tournaments.event_class_id = ?) "
             "AND "
             "(kata_tournaments.pool = ?)) LIMIT ?",
             {int64_value(10), int32_value(0), int64_value(1)}},
        });
}

TEST(EventClasses, an_inserted_class_reads_back_without_draw_times_and_with_the_values_it_was_given) {
    auto db = test::migrated_db();
    test::seed_event_classes(db);
    // The row comes from the RETURNING clause, so it shows what the database holds, including the
    // columns the insert did not name. The lookup by id then has to read the same row.
    auto stored = test::value_or_fail(
        run(db, event_classes::write_insert_event_classes(NewEventClass::from(kata_class(11)))));
    EXPECT_EQ(stored, kata_class(11));
    EXPECT_EQ(test::value_or_fail(run(db, event_classes::write_select_event_classes_by_id(11))), stored);

    // A stored id fails on the primary key; a class of an unknown event on the foreign key.
    auto again = run(db, event_classes::write_insert_event_classes(NewEventClass::from(kata_class(11))));
    // The assertion stops the test if the insert succeeded, since error() may be read only when
    // there is no value.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().database_kind, DbError::DatabaseKind::UniqueViolation);
    // Id 12 is free, so the primary key cannot fail first and hide the foreign key on event 99.
    auto orphan = kata_class(12);
    orphan.event_id = 99;
    auto refused = run(db, event_classes::write_insert_event_classes(NewEventClass::from(orphan)));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().database_kind, DbError::DatabaseKind::ForeignKeyViolation);
    EXPECT_TRUE(run(db, event_classes::write_select_event_classes_by_id(99)).error().is_not_found());
}

TEST(EventClasses, root_lookups_find_the_node_without_parent) {
    auto db = test::migrated_db();
    test::seed_event_classes(db);
    // In both trees the child is inserted before its parent, so the order of insertion cannot give
    // the right answer: 'root' and 'final' are found by their null parent_id.
    test::exec_or_fail(
        db,
        "INSERT INTO kata_tournaments (id, event_class_id, pool, checksum) VALUES ('p', 10, 0, 'x');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_) VALUES "
        "('side', 'p', 'root', 'athlete'), ('root', 'p', NULL, 'athlete');"
        "INSERT INTO kumite_tournaments (id, event_class_id, pool, checksum) VALUES ('q', 20, 0, 'x');"
        "INSERT INTO kumite_brackets (id, kumite_tournament_id, parent_id) VALUES "
        "('aka', 'q', 'final'), ('final', 'q', NULL);");
    EXPECT_EQ(test::value_or_fail(run(db, event_classes::write_select_kata_bracket_root("p"))).id, "root");
    EXPECT_EQ(test::value_or_fail(run(db, event_classes::write_select_kumite_bracket_root("q"))).id, "final");
    // Pool "p" exists, but as a kata pool. The kumite lookup searches kumite_brackets alone and so
    // finds nothing.
    EXPECT_TRUE(run(db, event_classes::write_select_kumite_bracket_root("p")).error().is_not_found());
}

using test::exec_or_fail;

TEST(ClassServices, class_of_a_pool_and_a_missing_class) {
    auto db = test::migrated_db();
    test::insert_event_with_classes(db);
    // The pool is never stored; its event_class_id is all this test sets before load_event_class
    // reads the class. In this fixture class 10 is "Kumite -60", while seed_event_classes gives
    // that name to class 20, so the two fixtures' ids must not be mixed.
    KumiteTournament pool;
    pool.event_class_id = 10;
    auto found = load_event_class(db, pool);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->name, "Kumite -60");
    // A class that is not stored comes back as an error, and its message text is pinned too, so
    // rewording it breaks this test.
    auto missing = find_event_class(db, 99);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is_not_found());
    EXPECT_EQ(missing.error().message, "Record not found");
}

}  // namespace
}  // namespace quorvanel::models::event_classes_test
