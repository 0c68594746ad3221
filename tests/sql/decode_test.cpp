// Reading rows into records: every table's fields by position, the reading forms and their errors,
// and the date-time text forms.
#include "models/sql/decode.hpp"

#include <gtest/gtest.h>

#include "models/json/json_read.hpp"
#include "models/json/json_write.hpp"
#include "tests/query_support.hpp"

namespace quorvanel::models::decode_test {
namespace {

using test::exec_or_fail;

// Builds a time on the given day of March 2025 at 10:00, matching the dates in the SQL below:
// at(7) equals '2025-03-07 10:00:00'. Day and second are cast down to eight bits without a check,
// so a caller must pass values in their real ranges.
DateTime at(int day, int second = 0, std::uint32_t nanos = 0) {
    return DateTime{2025, 3, static_cast<std::uint8_t>(day), 10, 0, static_cast<std::uint8_t>(second), nanos};
}

// Writes the select and decodes the row from the same layout, so the column order of both comes
// from one place. There is no WHERE or ORDER BY, so the result is definite only while the table
// holds a single row; an empty table gives query_first's not-found error.
template <class L>
std::expected<typename L::Record, DbError> read_only_row(Connection& db, const L& layout) {
    Sql s;
    write_select_from(s, layout.view());
    return query_first(db, s, [&](const Row& r) { return decode_row(layout, r); });
}

// One row per table in which every column holds a value of its own: a field read from the wrong
// position cannot come out equal.
TEST(Decode, a_sentinel_row_of_every_table_lands_in_the_right_fields) {
    auto db = test::migrated_db();
    exec_or_fail(db, "PRAGMA foreign_keys = OFF;");
    // Inserts without a column list depend on the column order of the migrated schema. Many values
    // carry their zero-based position: in kata_brackets, 53 is position 3, 'k11' position 11 and
    // 65 position 15. Keep values distinct within a row when adding a column, or a swap of two
    // fields would go unseen.
    exec_or_fail(
        db,
        "INSERT INTO events VALUES (11, 'n', 'ts', 'gr', '2025-03-01 10:00:00', '2025-03-02 10:00:00');"
        "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, botb, checksum,"
        " drawn_at, referchange_mode, downloaded_at, tournament_system) VALUES (21, 22, 'nm', 'kata',"
        " 'cat', 'sub', 1, 'ck', '2025-03-03 10:00:00', 'single', '2025-03-04 10:00:00', 'sys');"
        "INSERT INTO kata_tournaments VALUES ('kt', 31, 32, 1, 'ck');"
        "INSERT INTO kumite_tournaments VALUES ('mt', 41, 42, 1, 'ck2');"
        "INSERT INTO kata_brackets (id, kata_tournament_id, kata, match_num, status, total_score,"
        " parent_id, lft_uuid, rgt_uuid, type_, athlete_id, athlete_name, athlete_nickname,"
        " athlete_school, athlete_contingent, contingent_team_id, scoring_mode) VALUES ('k0', 'k1',"
        " 'k2', 53, 'k4', 8.5, 'k6', 'k7', 'k8', 'team', 60, 'k11', 'k12', 'k13', 'k14', 65, 'k16');"
        "INSERT INTO kata_bracket_scores VALUES ('s0', 71, 's2', 7.5, 6.5, 1);"
        "INSERT INTO kumite_brackets (id, kumite_tournament_id, match_num, status, c1, c2, score,"
        " parent_id, lft_uuid, rgt_uuid, athlete_id, athlete_name, athlete_nickname, athlete_school,"
        " athlete_contingent, vr_status) VALUES ('b0', 'b1', 82, 'b3', 'b4', 'b5', 86, 'b7', 'b8',"
        " 'b9', 90, 'b11', 'b12', 'b13', 'b14', 0);"
        "INSERT INTO kumite_score_histories VALUES ('h0', 'h1', 'h2', 93, '2025-03-05 10:00:00');"
        "INSERT INTO kumite_group_brackets VALUES ('g0', 101, 'g2', 103, 'g4', 105, 'g6', 'g7', 'g8',"
        " '2025-03-06 10:00:00', '2025-03-07 10:00:00', 0);"
        "INSERT INTO kumite_group_matches VALUES ('m0', 'm1', 112, 'm3', 'm4', '2025-03-08 10:00:00',"
        " '2025-03-09 10:00:00');"
        "INSERT INTO kumite_group_sides VALUES ('d0', 121, 'd2', 'd3', 'd4', 125,"
        " '2025-03-10 10:00:00', '2025-03-11 10:00:00');"
        "INSERT INTO kumite_group_scores VALUES ('c0', 'c1', 132, 'c3', '2025-03-12 10:00:00');"
        "INSERT INTO contingent_teams VALUES (141, 142, 't2', 't3', 144);"
        "INSERT INTO athlete_team VALUES (151, 152, 'a2', 'a3', 'a4', 1, 156);"
        "INSERT INTO medal_awardees VALUES ('w0', 161, 162, 'w3', 164, 'w5', 'w6', 'w7', 'w8');");

    // The result is compared as a std::expected with a plain record, which is unequal when it
    // holds an error. A failed read therefore fails the expectation here without an ASSERT before
    // it.
    EXPECT_EQ(read_only_row(db, tables::events), (Event{11, "n", "ts", "gr", at(1), at(2)}));
    EXPECT_EQ(read_only_row(db, tables::event_classes),
              (EventClass{21, 22, "nm", "kata", "cat", "sub", true, "ck", at(3), "single", at(4), "sys"}));
    EXPECT_EQ(read_only_row(db, tables::kata_tournaments), (KataTournament{{"kt", 31, 32, true, "ck"}}));
    EXPECT_EQ(read_only_row(db, tables::kumite_tournaments), (KumiteTournament{{"mt", 41, 42, true, "ck2"}}));
    // 8.5 is exact in binary, as are the 7.5 and 6.5 of the next table, so narrowing from SQLite's
    // double to float loses nothing and exact equality holds.
    EXPECT_EQ(read_only_row(db, tables::kata_brackets),
              (KataBracket{"k0", "k1", "k2", 53, "k4", 8.5f, "k6", "k7", "k8", "team", 60, "k11", "k12",
                           "k13", "k14", 65, "k16"}));
    EXPECT_EQ(read_only_row(db, tables::kata_bracket_scores),
              (KataBracketScore{"s0", 71, "s2", 7.5f, 6.5f, true}));
    EXPECT_EQ(read_only_row(db, tables::kumite_brackets),
              (KumiteBracket{"b0", "b1", 82, "b3", "b4", "b5", 86, "b7", "b8", "b9", 90, "b11", "b12", "b13",
                             "b14", false}));
    EXPECT_EQ(read_only_row(db, tables::kumite_score_histories),
              (KumiteScoreHistory{"h0", "h1", "h2", 93, at(5)}));
    // Two date columns stand side by side here; days 6 and 7 differ so that an exchange of created
    // and updated times shows.
    EXPECT_EQ(read_only_row(db, tables::kumite_group_brackets),
              (KumiteGroupBracket{"g0", 101, "g2", 103, "g4", 105, "g6", "g7", "g8", at(6), at(7), false}));
    EXPECT_EQ(read_only_row(db, tables::kumite_group_matches),
              (KumiteGroupMatch{"m0", "m1", 112, "m3", "m4", at(8), at(9)}));
    EXPECT_EQ(read_only_row(db, tables::kumite_group_sides),
              (KumiteGroupSide{"d0", 121, "d2", "d3", "d4", 125, at(10), at(11)}));
    EXPECT_EQ(read_only_row(db, tables::kumite_group_scores),
              (KumiteGroupScore{"c0", "c1", 132, "c3", at(12)}));
    EXPECT_EQ(read_only_row(db, tables::contingent_teams), (ContingentTeam{141, 142, "t2", "t3", 144}));
    EXPECT_EQ(read_only_row(db, tables::athlete_team), (AthleteTeam{151, 152, "a2", "a3", "a4", true, 156}));
    EXPECT_EQ(read_only_row(db, tables::medal_awardees),
              (MedalAwardee{"w0", 161, 162, "w3", 164, "w5", "w6", "w7", "w8"}));
}

// Reads one row of a statement as a kumite tournament, with the columns the statement gives.
[[nodiscard]] std::expected<KumiteTournament, DbError> read_as_tournament(Connection& db,
                                                                          const std::string& select) {
    // Nothing is bound and the record is filled by position, so the statement must give its values
    // in the record's field order. An alias in the select matters for the column name in an error
    // message.
    return query_first(db, hand_written(select, {}), decode_tournament_row<KumiteTournament>);
}

// A literal in a bare SELECT has no declared column type, so the decoder meets the storage class
// of the literal itself and must convert it.
TEST(Decode, values_of_other_storage_classes_read_as_the_field_type) {
    auto db = test::migrated_db();
    // A text field holding an integer, a boolean holding 2, extra columns after the record's last.
    auto t = read_as_tournament(db, "SELECT 42, 7, 3, 2, '', 'extra'");
    ASSERT_TRUE(t) << t.error().text();
    // Integer 42 becomes the text "42", 2 becomes true as a nonzero value, and the empty text
    // stays a present value, not a null. The sixth column has no field and is passed over.
    EXPECT_EQ(*t, (KumiteTournament{{"42", 7, 3, true, ""}}));
    auto f = read_as_tournament(db, "SELECT 'x', 7, 3, 0, 'c'");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->finalized);
    // Single precision: 8.7 reads as the float nearest to it.
    auto k =
        query_first(db, hand_written("SELECT 's', 1, 'b', 8.7, NULL, 0", {}), decode_kata_bracket_score_row);
    ASSERT_TRUE(k) << k.error().text();
    // The expected value must be written 8.7f: comparing with the double 8.7 would fail, because
    // the two nearest values differ.
    EXPECT_EQ(k->tech, 8.7f);
    // A NULL in an optional field is an empty optional, unlike the NULL in the required pool
    // column tested next.
    EXPECT_EQ(k->atlh, std::nullopt);
}

TEST(Decode, rows_that_do_not_fit_their_record_give_the_decoding_errors) {
    struct Case {
        const char* select;
        DbError::DecodeKind kind;
        const char* message_part;
    };
    // The first select puts NULL in the required third column, and the second stops after four of
    // five values. -2147483649 is one below the smallest signed 32-bit value. The alias `pool`
    // gives the column a name that the error can quote.
    const Case cases[] = {
        {"SELECT 'x', 7, NULL, 0, 'c'", DbError::DecodeKind::UnexpectedNull,
         "Unexpected null for non-null column"},
        {"SELECT 'x', 7, 3, 0", DbError::DecodeKind::EndOfRow, "end of row"},
        // A 32-bit field never wraps: 4294967297 would otherwise read as 1.
        {"SELECT 'x', 7, 4294967297 AS pool, 0, 'c'", DbError::DecodeKind::Field, "`pool`"},
        {"SELECT 'x', 7, -2147483649 AS pool, 0, 'c'", DbError::DecodeKind::Field, "does not fit"},
    };
    auto db = test::migrated_db();
    for (const auto& c : cases) {
        auto t = read_as_tournament(db, c.select);
        ASSERT_FALSE(t) << c.select;
        EXPECT_EQ(t.error().kind, DbError::Kind::Decode) << c.select;
        EXPECT_EQ(t.error().decode_kind, c.kind) << c.select;
        // A substring is enough here, so the wording around it may change; the kinds above are
        // what callers can branch on.
        EXPECT_NE(t.error().text().find(c.message_part), std::string::npos) << t.error().text();
    }
    // 2147483647 is the largest value that fits, so the range check must accept the limit itself
    // and reject just what lies beyond it.
    auto edge = read_as_tournament(db, "SELECT 'x', 7, 2147483647, 0, 'c'");
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->pool, 2147483647);
}

TEST(Decode, an_unreadable_date_time_names_its_column_and_quotes_the_text) {
    auto db = test::migrated_db();
    // The empty text is not NULL, so it passes the null check of the required created_at and fails
    // in the date parser. The NULL in updated_at is allowed and cannot be the cause.
    exec_or_fail(db, "INSERT INTO events VALUES (1, 'n', 'ts', 'gr', '', NULL);");
    auto e = read_only_row(db, tables::events);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().decode_kind, DbError::DecodeKind::Field);
    // Reading by position puts the column name before the parser's message. Reading by name passes
    // on the parser's message alone, as the readers test expects.
    EXPECT_EQ(e.error().text(), "Error reading column `created_at`: invalid date-time text \"\"");
}

TEST(Decode, a_bout_without_a_side_fails_the_whole_list) {
    auto db = test::migrated_db();
    // Neither the parent 'g' nor the sides exist, so foreign keys are off. Row m1 is complete and
    // m2 lacks its left side, which the record requires.
    exec_or_fail(db,
                 "PRAGMA foreign_keys = OFF;"
                 "INSERT INTO kumite_group_matches VALUES ('m1', 'g', 1, 's1', 's2', NULL, NULL);"
                 "INSERT INTO kumite_group_matches VALUES ('m2', 'g', 2, NULL, 's2', NULL, NULL);");
    Sql s;
    write_select_from(s, tables::kumite_group_matches.view());
    // One bad row turns the result into an error, so a caller gets no partial list with m1 in it.
    // This holds whichever row is read first, which matters as the select sets no order.
    auto all = query_all(db, s, decode_kumite_group_match_row);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().decode_kind, DbError::DecodeKind::UnexpectedNull);
}

TEST(Decode, the_first_row_form_reads_one_row_and_no_row_is_not_found) {
    auto db = test::migrated_db();
    Sql s;
    write_select_from(s, tables::events.view());
    // The same statement is run in both forms on an empty table: reading a first row reports the
    // absence as an error, while reading a list below succeeds with no elements.
    auto none = query_first(db, s, decode_event_row);
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().is_not_found());
    EXPECT_EQ(none.error().text(), "Record not found");
    auto empty = query_all(db, s, decode_event_row);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Decode, a_constraint_failure_while_stepping_keeps_its_kind_and_message) {
    auto db = test::migrated_db();
    exec_or_fail(db, "INSERT INTO events VALUES (1, 'n', 'ts', 'gr', '2025-03-01 10:00:00', NULL);");
    Sql s;
    s.sql("INSERT INTO ").ident("events").sql(" ");
    // Id 1 is already taken by the row above, and the repeated id alone causes the conflict.
    write_insert_values(s, tables::events, Event{1, "again", "ts", "gr", at(1), std::nullopt});
    // RETURNING makes the insert yield a row for query_first to decode. The conflict appears while
    // stepping for that row, and it must not be mistaken for an insert that returned nothing.
    write_returning(s, tables::events.view());
    auto again = query_first(db, s, decode_event_row);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().database_kind, DbError::DatabaseKind::UniqueViolation);
    EXPECT_EQ(again.error().code, 1555);
    EXPECT_NE(again.error().text().find("UNIQUE constraint failed: events.id"), std::string::npos);
}

TEST(DateTimeText, every_accepted_form_reads_and_offsets_are_dropped) {
    struct Case {
        const char* text;
        DateTime value;
    };
    // Fractions are scaled to nanoseconds, so .5 gives 500'000'000, and missing seconds read as 0.
    // An offset leaves the clock time as written: 14:05+01:00 stays 14:05. A bare number is a
    // Julian day, which starts at noon: 2460000.5 is therefore a midnight, and 2440587.25 lies six
    // hours before 1970 began.
    const Case cases[] = {
        {"2025-03-25 14:05:09", {2025, 3, 25, 14, 5, 9, 0}},
        {"2025-03-25 14:05:09.5", {2025, 3, 25, 14, 5, 9, 500'000'000}},
        {"2025-03-25T14:05:09Z", {2025, 3, 25, 14, 5, 9, 0}},
        {"2025-03-25 14:05", {2025, 3, 25, 14, 5, 0, 0}},
        {"2025-03-25T14:05:09.123+07:00", {2025, 3, 25, 14, 5, 9, 123'000'000}},
        {"2025-03-25 14:05:09.123456789-02:30", {2025, 3, 25, 14, 5, 9, 123'456'789}},
        {"2025-03-25 14:05Z", {2025, 3, 25, 14, 5, 0, 0}},
        {"2025-03-25T14:05+01:00", {2025, 3, 25, 14, 5, 0, 0}},
        {"2024-02-29 00:00:00", {2024, 2, 29, 0, 0, 0, 0}},
        {"2460000.5", {2023, 2, 25, 0, 0, 0, 0}},
        {"2440587.25", {1969, 12, 31, 18, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto v = parse_datetime(c.text);
        ASSERT_TRUE(v) << c.text << ": " << v.error();
        EXPECT_EQ(*v, c.value) << c.text;
    }
    // The near misses mark the limits: 29 February outside a leap year, hour 24, second 61 where
    // 60 is accepted, a point with no digits after it, and a year one above the signed 32-bit
    // maximum.
    for (const char* bad :
         {"", "2025-02-29 00:00:00", "2025-03-25", "2025-03-25 24:00:00", "yesterday", "2025-03-25 14:05:09.",
          "1e300", "2016-12-31 23:59:61", "+2147483648-01-01 00:00:00"}) {
        auto v = parse_datetime(bad);
        ASSERT_FALSE(v) << bad;
        // The message must quote the rejected text, which for the empty input means a pair of
        // quotes with nothing between.
        EXPECT_NE(v.error().find(std::string("\"") + bad + "\""), std::string::npos) << v.error();
    }
}

TEST(DateTimeText, what_is_written_reads_back_exactly_with_the_fewest_places) {
    struct Case {
        DateTime value;
        const char* text;
    };
    // Fractions are written in groups of three digits: none for 0, three for .5, six for
    // 123'456'000 and nine for a single nanosecond. The year is padded to four digits, so 987
    // becomes 0987.
    const Case cases[] = {
        {{2025, 3, 25, 14, 5, 9, 0}, "2025-03-25 14:05:09"},
        {{2025, 3, 25, 14, 5, 9, 500'000'000}, "2025-03-25 14:05:09.500"},
        {{2025, 3, 25, 14, 5, 9, 123'456'000}, "2025-03-25 14:05:09.123456"},
        {{2025, 3, 25, 14, 5, 9, 1}, "2025-03-25 14:05:09.000000001"},
        {{987, 1, 2, 3, 4, 5, 0}, "0987-01-02 03:04:05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_datetime(c.value), c.text);
        EXPECT_EQ(parse_datetime(c.text), c.value) << c.text;
    }
}

// Every form a received date-time may take, read, stored in both date-time columns of a row, read back
// and written again: the value comes back unchanged and is written in its one form.
TEST(DateTimeText, every_received_form_is_stored_and_read_back_as_it_came) {
    struct Case {
        const char* received;
        const char* written;
    };
    // Digits past the ninth place are dropped. A year from 0 to 9999 is written in four digits
    // without a plus, so +0001 becomes 0001, while +12345 keeps its sign and -44 becomes -0044.
    // Second 60 survives the whole trip.
    const Case cases[] = {
        {"2024-05-01T09:30:00", "2024-05-01T09:30:00"},
        {"2024-5-1T9:3:7", "2024-05-01T09:03:07"},
        {"5-01-02T03:04:05", "0005-01-02T03:04:05"},
        {" 2024 -05- 1 T 09 :30: 00 ", "2024-05-01T09:30:00"},
        {"2024-05-01T09:30:00.5", "2024-05-01T09:30:00.500"},
        {"2024-05-01T09:30:00.250000", "2024-05-01T09:30:00.250"},
        {"2024-05-01T09:30:00.000001", "2024-05-01T09:30:00.000001"},
        {"2024-05-01T09:30:00.1234567", "2024-05-01T09:30:00.123456700"},
        {"2024-05-01T09:30:00.123456789123", "2024-05-01T09:30:00.123456789"},
        {"2016-12-31T23:59:60", "2016-12-31T23:59:60"},
        {"2016-12-31T23:59:60.999999999", "2016-12-31T23:59:60.999999999"},
        {"2024-02-29T00:00:00", "2024-02-29T00:00:00"},
        {"0000-01-01T00:00:00", "0000-01-01T00:00:00"},
        {"+12345-06-07T08:09:10", "+12345-06-07T08:09:10"},
        {"+0001-06-07T08:09:10", "0001-06-07T08:09:10"},
        {"-0001-12-31T23:59:60", "-0001-12-31T23:59:60"},
        {"-44-03-15T12:00:00", "-0044-03-15T12:00:00"},
        {"+2147483639-12-31T23:59:59", "+2147483639-12-31T23:59:59"},
        {"-2147483639-01-01T00:00:00", "-2147483639-01-01T00:00:00"},
    };
    auto db = test::migrated_db();
    std::int64_t id = 0;
    for (const auto& c : cases) {
        auto received = parse_json_datetime(c.received);
        ASSERT_TRUE(received) << c.received << ": " << received.error().message;
        // The id is raised before the insert, giving each case its own key. The same time goes
        // into the required and the optional column, so both ways of reading a date are tested.
        const Event sent{++id, "n", "ts", "gr", *received, *received};
        Sql s;
        s.sql("INSERT INTO ").ident("events").sql(" ");
        write_insert_values(s, tables::events, sent);
        write_returning(s, tables::events.view());
        auto stored = query_first(db, s, decode_event_row);
        // A failed case is recorded and skipped so that the remaining forms still run, and the
        // value is not dereferenced.
        if (!stored) {
            ADD_FAILURE() << c.received << ": " << stored.error().text();
            continue;
        }
        // Comparing records first separates a loss in storage from a fault in the text form
        // checked next.
        EXPECT_EQ(*stored, sent) << c.received;
        EXPECT_EQ(format_json_datetime(stored->created_at), c.written) << c.received;
        // The optional must hold a value before it is dereferenced below.
        ASSERT_TRUE(stored->updated_at) << c.received;
        EXPECT_EQ(format_json_datetime(*stored->updated_at), c.written) << c.received;
    }
    // Read again as one list, as an event list is read.
    Sql all;
    write_select_from(all, tables::events.view());
    auto listed = query_all(db, all, decode_event_row);
    ASSERT_TRUE(listed) << listed.error().text();
    // The id has counted the cases tried, so a case whose insert failed makes this count differ
    // too.
    EXPECT_EQ(listed->size(), static_cast<std::size_t>(id));
}

}  // namespace
}  // namespace quorvanel::models::decode_test
