// The table descriptors against the migrated schema, and the lists and items generated from them.
#include "models/sql/tables.hpp"

#include <gtest/gtest.h>

#include "tests/query_support.hpp"

namespace quorvanel::models::tables_test {
namespace {

// SQLite's own view of the table, one name per column; ordering by cid gives the declared order.
// The name is pasted into a quoted SQL literal, so it must hold no single quote. An unknown table
// yields an empty list, not an error, and the comparison with the descriptor then fails.
std::vector<std::string> schema_columns(Connection& db, std::string_view table) {
    return test::column(db, "SELECT name FROM pragma_table_info('" + std::string(table) + "') ORDER BY cid");
}

std::vector<std::string> layout_columns(const TableView& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns) out.emplace_back(c.name);
    return out;
}

TEST(Tables, every_descriptor_names_the_columns_of_its_table_in_schema_order) {
    // The counts are written by hand as a second check. If a column were dropped from both the
    // migration and the descriptor, the two name lists would still agree and only the count would
    // fail.
    const std::vector<std::pair<TableView, std::size_t>> cases = {
        {tables::events.view(), 6},
        {tables::event_classes.view(), 12},
        {tables::kata_tournaments.view(), 5},
        {tables::kumite_tournaments.view(), 5},
        {tables::kata_brackets.view(), 17},
        {tables::kata_bracket_scores.view(), 6},
        {tables::kumite_brackets.view(), 16},
        {tables::kumite_score_histories.view(), 5},
        {tables::kumite_group_brackets.view(), 12},
        {tables::kumite_group_matches.view(), 7},
        {tables::kumite_group_sides.view(), 8},
        {tables::kumite_group_scores.view(), 5},
        {tables::contingent_teams.view(), 5},
        {tables::athlete_team.view(), 7},
        {tables::medal_awardees.view(), 9},
    };
    auto db = test::migrated_db();
    for (const auto& [table, count] : cases) {
        EXPECT_EQ(table.columns.size(), count) << table.name;
        EXPECT_EQ(layout_columns(table), schema_columns(db, table.name)) << table.name;
    }
    // Only the size of this descriptor is checked; its column name is not compared with the
    // schema.
    EXPECT_EQ(tables::schema_migrations.view().columns.size(), 1u);
}

TEST(Tables, select_lists_are_qualified_and_become_bare_after_returning) {
    Sql select;
    write_select_from(select, tables::events.view());
    EXPECT_EQ(select.text(),
              "SELECT `events`.`id`, `events`.`name`, `events`.`tournament_system`, `events`.`game_rule`, "
              "`events`.`created_at`, `events`.`updated_at` FROM `events`");

    // The statement is put together piece by piece, so the order of the calls is the order of the
    // SQL. The WHERE part keeps qualified names, and only the columns written after RETURNING lose
    // their table.
    Sql remove;
    remove.sql("DELETE FROM ").ident("kata_bracket_scores");
    write_where(remove, and_(eq(tables::kata_bracket_scores["kata_bracket_id"], std::string("n1")),
                             eq(tables::kata_bracket_scores["jury"], 3)));
    write_returning(remove, tables::kata_bracket_scores.view());
    EXPECT_EQ(
        remove.text(),
        "DELETE FROM `kata_bracket_scores` WHERE ((`kata_bracket_scores`.`kata_bracket_id` = ?) AND "
        "(`kata_bracket_scores`.`jury` = ?)) RETURNING `id`, `jury`, `kata_bracket_id`, `tech`, `atlh`, "
        "`locked`");
    // Values stand in the order of the question marks: the bracket id first, then the jury.
    EXPECT_EQ(remove.values(), (std::vector{text_value("n1"), int32_value(3)}));

    // The column is `type_` in kata_brackets but `type` in event_classes and medal_awardees. The
    // closing backtick in the searched text keeps one from matching the other.
    Sql kata;
    write_columns(kata, tables::kata_brackets);
    EXPECT_NE(kata.text().find(
                  ", `kata_brackets`.`rgt_uuid`, `kata_brackets`.`type_`, `kata_brackets`.`athlete_id`"),
              std::string::npos);
    Sql classes;
    write_columns(classes, tables::event_classes);
    EXPECT_NE(classes.text().find("`event_classes`.`type`, "), std::string::npos);
    Sql medals;
    write_columns(medals, tables::medal_awardees);
    EXPECT_NE(medals.text().find("`medal_awardees`.`type`, "), std::string::npos);

    // Equal text alone would not show that SQLite accepts it, so both full statements are prepared
    // against the real schema. The three column lists above are fragments and cannot be prepared.
    auto db = test::migrated_db();
    test::expect_prepares(db, select);
    test::expect_prepares(db, remove);
}

TEST(Tables, an_alias_copy_writes_its_alias_in_every_mode) {
    Sql s;
    write_columns(s, tables::kumite_group_sides.as(tables::LEFT_SIDES));
    // 66 is the exact length of the expected text, which stops inside the second column's name.
    // Change the two together.
    EXPECT_EQ(s.text().substr(0, 66), "`left_kumite_group_sides`.`id`, `left_kumite_group_sides`.`athlete");
    // After returning() a plain table's column is written bare, while a column of an alias copy
    // keeps its qualifier: `bracket_parent`.`id` next to `id`.
    Sql after;
    after.returning();
    after.column(tables::kata_brackets.as(tables::BRACKET_PARENT)["id"]);
    after.sql(", ").column(tables::kata_brackets["id"]);
    EXPECT_EQ(after.text(), " RETURNING `bracket_parent`.`id`, `id`");
}

TEST(Tables, identifiers_double_their_backticks) {
    EXPECT_EQ(quote_ident("a`b"), "`a``b`");
    EXPECT_EQ(quote_ident("kata_brackets"), "`kata_brackets`");
}

TEST(Tables, insert_values_leave_absent_optional_columns_out) {
    // Three of the nine fields are empty, so six columns and six placeholders remain.
    MedalAwardee m{"m1", 7, 42, "single", 1, std::nullopt, std::nullopt, "Dojo", std::nullopt};
    Sql s;
    s.sql("INSERT INTO ").ident("medal_awardees").sql(" ");
    write_insert_values(s, tables::medal_awardees, m);
    EXPECT_EQ(s.text(),
              "INSERT INTO `medal_awardees` (`id`, `awardee_id`, `event_class_id`, `category`, `type`, "
              "`athlete_school`) VALUES (?, ?, ?, ?, ?, ?)");
    // 7 and 42 are both plain integers here, yet awardee_id binds as 32 bits and event_class_id as
    // 64, following the fields of the struct.
    EXPECT_EQ(s.values(), (std::vector{text_value("m1"), int32_value(7), int64_value(42),
                                       text_value("single"), int32_value(1), text_value("Dojo")}));
    auto db = test::migrated_db();
    ASSERT_TRUE(execute(db, s));
    // The athlete_name left out of the insert reads back as NULL.
    EXPECT_EQ(test::rows(db, "SELECT athlete_name, athlete_school FROM medal_awardees"),
              (std::vector<std::vector<std::string>>{{"NULL", "Dojo"}}));
}

TEST(Tables, an_update_of_present_items_only_is_refused_when_none_is_present) {
    struct Change {
        std::optional<std::string> status;
        std::optional<std::int32_t> score;
    };
    // A layout may cover just some columns of a table, here two of the eight in
    // kumite_group_sides.
    constexpr auto change =
        layout<Change>("kumite_group_sides", col("status", &Change::status), col("score", &Change::score));
    Sql one;
    // An empty optional means "leave the column alone", not "set it to NULL": status is absent
    // from the list, and only score is written.
    ASSERT_TRUE(write_present_set_list(one, change, Change{std::nullopt, 3}));
    EXPECT_EQ(one.text(), "`score` = ?");
    Sql none;
    // An UPDATE with an empty SET list is not valid SQL, so the writer returns an error instead of
    // text.
    auto refused = write_present_set_list(none, change, Change{});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "There are no changes to save. This query cannot be built");

    // An insert with nothing present is still valid, since SQLite accepts DEFAULT VALUES in place
    // of the column and value lists.
    Sql empty_insert;
    write_insert_values(empty_insert, change, Change{});
    EXPECT_EQ(empty_insert.text(), "DEFAULT VALUES");
}

TEST(Tables, bound_values_take_the_kind_of_their_field) {
    EXPECT_EQ(bound(std::optional<std::string>{}), null_value());
    EXPECT_EQ(bound(true), (BoundValue{ValueKind::Bool, std::int64_t{1}}));
    // The float is widened to double before binding, so the expected number is the nearest float
    // to 9.1, not 9.1 itself.
    EXPECT_EQ(bound(9.1f), real_value(9.100000381469727));
    // The last field counts nanoseconds; 500'000'000 of them are written as three digits, ".500".
    EXPECT_EQ(bound(DateTime{2025, 3, 25, 14, 5, 9, 500'000'000}),
              (BoundValue{ValueKind::DateTime, std::string("2025-03-25 14:05:09.500")}));
    // A comparison binds with the column's kind, not the caller's type.
    EXPECT_EQ(eq(tables::kata_tournaments["pool"], std::int64_t{100}).values, std::vector{int32_value(100)});
    // The int 5 widens to 64 bits because event_class_id is a 64-bit column.
    EXPECT_EQ(eq(tables::kata_tournaments["event_class_id"], 5).values, std::vector{int64_value(5)});
}

}  // namespace
}  // namespace quorvanel::models::tables_test
