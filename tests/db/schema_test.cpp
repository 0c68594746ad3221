// The schema the migrations leave behind, read back from the engine's own description of it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "models/db/migrations.hpp"
#include "src/database_start.hpp"
#include "tests/support.hpp"

namespace quorvanel::app::schema_test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// name, declared type, NOT NULL, default, position in the primary key
struct Column {
    // Both are compared as text with what SQLite reports, so the type is the wording of the CREATE
    // TABLE and not an affinity: "BIG BIGINT" or "VARCHAR(50)" must be spelled here exactly as
    // declared.
    std::string name, type;
    // SQLite reports a primary key column of an ordinary table as NOT NULL only where the
    // declaration says so, which is why the key columns below carry true explicitly rather than
    // having it inferred from pk.
    bool not_null;
    // The SQL text of the default expression, with its own quotes: the string 2023 is written
    // "'2023'" and an empty string "''". A column declared DEFAULT NULL reads the same as one
    // without a default, so this comparison cannot tell them apart.
    std::string default_value;
    // Counted from 1 within the key, and 0 for a column outside it.
    int pk;
};
// referring column, parent table, parent column, delete action
struct ForeignKey {
    // The members stand in the order in which the query below selects them, since each row is
    // copied in by position. The update action is not recorded, so a change to it would pass
    // unnoticed here.
    std::string from, table, to, on_delete;
    // std::set needs an order to store the keys, and the defaulted comparison also supplies the
    // equality by which two sets are compared. All four members take part, so a changed delete
    // action makes a different key.
    auto operator<=>(const ForeignKey&) const = default;
};
// The expected shape of one table. The order of columns and of index origins counts in the
// comparison, while that of foreign keys does not.
struct Table {
    std::vector<Column> columns;
    // A set, because the order in which the engine lists foreign keys is its own and says nothing
    // about the schema. Identical constraints declared twice would collapse into one entry.
    std::set<ForeignKey> foreign_keys;
    // "pk" and "u" of the engine's own indexes and "c" of the created ones, in the order of their names
    std::vector<std::string> index_origins;
};

// The text by which the test helpers show an SQL NULL. It stands for "no default" in a Column, and
// the same word appears again where a cleared reference is read back.
const std::string NONE = "NULL";

// A text key gets a separate unique index from SQLite, so a table that uses this helper also needs
// a "pk" among its index origins.
Column pk_text() {
    return {"id", "VARCHAR", true, NONE, 1};
}
Column text(const std::string& n, bool nn = false) {
    return {n, "VARCHAR", nn, NONE, 0};
}
// The default d is raw SQL text: a string literal must bring its single quotes along, a number
// must not. Key columns are written out as full initializers instead, because this helper fixes
// the key position at 0.
Column typed(const std::string& n, const std::string& t, bool nn = false, const std::string& d = NONE) {
    return {n, t, nn, d, 0};
}

// The one place to edit when a migration changes a table. Whether "pk" belongs in the origins
// depends on the key's type: a sole key declared exactly INTEGER is the rowid itself and has no
// index, so contingent_teams lists just "c", while the BIGINT key of events does get one. The
// engine's index names start with "sqlite_autoindex_" and sort after the created names used here,
// so each "c" comes before "pk".
const std::map<std::string, Table>& final_schema() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for loops that hold on to its entries.
    static const std::map<std::string, Table> schema = {
        {"events",
         {{{"id", "BIGINT", true, NONE, 1},
           text("name", true),
           text("tournament_system", true),
           typed("game_rule", "VARCHAR", true, "'2023'"),
           typed("created_at", "TIMESTAMP", true),
           typed("updated_at", "TIMESTAMP")},
          {},
          {"pk"}}},
        {"event_classes",
         {{{"id", "BIGINT", true, NONE, 1},
           typed("event_id", "BIGINT", true),
           text("name", true),
           text("type", true),
           text("category", true),
           text("sub_category", true),
           typed("botb", "TINYINT", true, "0"),
           text("checksum", true),
           typed("drawn_at", "TIMESTAMP"),
           typed("referchange_mode", "VARCHAR", true, "'multiple'"),
           typed("downloaded_at", "TIMESTAMP", false, "NULL"),
           typed("tournament_system", "VARCHAR", true, "''")},
          {{"event_id", "events", "id", "CASCADE"}},
          {"c", "pk"}}},
        {"kumite_tournaments",
         {{pk_text(), typed("event_class_id", "BIGINT", true), typed("pool", "INTEGER", true),
           typed("finalized", "TINYINT", true, "0"), text("checksum", true)},
          {{"event_class_id", "event_classes", "id", "CASCADE"}},
          {"c", "c", "pk"}}},
        {"kata_tournaments",
         {{pk_text(), typed("event_class_id", "BIGINT", true), typed("pool", "INTEGER", true),
           typed("finalized", "TINYINT", true, "0"), text("checksum", true)},
          {{"event_class_id", "event_classes", "id", "CASCADE"}},
          {"c", "c", "pk"}}},
        {"kumite_brackets",
         {{pk_text(), text("kumite_tournament_id", true), typed("match_num", "INTEGER"), text("status"),
           text("c1"), text("c2"), typed("score", "INTEGER"), text("parent_id"), text("lft_uuid"),
           text("rgt_uuid"), typed("athlete_id", "BIGINT"), text("athlete_name"), text("athlete_nickname"),
           text("athlete_school"), text("athlete_contingent"), typed("vr_status", "TINYINT", true, "1")},
          {{"kumite_tournament_id", "kumite_tournaments", "id", "CASCADE"}},
          {"c", "c", "c", "c", "pk"}}},
        {"kumite_score_histories",
         {{pk_text(), text("kumite_bracket_id", true), text("score", true), typed("time", "INTEGER", true),
           typed("created_at", "TIMESTAMP", true)},
          {},
          {"c", "pk"}}},
        {"kata_brackets",
         {{pk_text(), text("kata_tournament_id", true), text("kata"), typed("match_num", "INTEGER"),
           text("status"), typed("total_score", "REAL"), text("parent_id"), text("lft_uuid"),
           text("rgt_uuid"), text("type_", true), typed("athlete_id", "BIGINT"), text("athlete_name"),
           text("athlete_nickname"), text("athlete_school"), text("athlete_contingent"),
           typed("contingent_team_id", "INTEGER"), text("scoring_mode")},
          {{"kata_tournament_id", "kata_tournaments", "id", "CASCADE"},
           {"contingent_team_id", "contingent_teams", "id", "CASCADE"}},
          {"c", "c", "c", "c", "c", "pk"}}},
        {"owed_pushes",
         {{{"address", "TEXT", true, NONE, 1},
           typed("method", "TEXT", true),
           typed("body", "TEXT"),
           typed("turn", "INTEGER", true)},
          {},
          {"pk"}}},
        {"kata_bracket_scores",
         {{pk_text(), typed("jury", "INTEGER", true), text("kata_bracket_id", true), typed("tech", "REAL"),
           typed("atlh", "REAL"), typed("locked", "TINYINT", true, "0")},
          {{"kata_bracket_id", "kata_brackets", "id", "CASCADE"}},
          {"pk", "u"}}},
        {"contingent_teams",
         {{{"id", "INTEGER", true, NONE, 1},
           typed("contingent_id", "INTEGER", true),
           text("name", true),
           text("contingent_name", true),
           typed("event_class_id", "BIGINT", true)},
          {{"event_class_id", "event_classes", "id", "CASCADE"}},
          {"c"}}},
        {"athlete_team",
         {{{"id", "INTEGER", true, NONE, 1},
           typed("athlete_id", "BIGINT", true),
           text("athlete_name", true),
           text("athlete_nickname", true),
           text("athlete_school", true),
           typed("performs", "BOOLEAN", true),
           typed("team_id", "INTEGER", true)},
          {{"team_id", "contingent_teams", "id", "CASCADE"}},
          {"c"}}},
        {"medal_awardees",
         {{pk_text(), typed("awardee_id", "INTEGER", true), typed("event_class_id", "BIG BIGINT", true),
           text("category", true), typed("type", "INT", true), text("athlete_name"), text("athlete_nickname"),
           text("athlete_school"), text("athlete_contingent")},
          {},
          {"c", "pk"}}},
        {"kumite_group_brackets",
         {{pk_text(), typed("team_id", "INTEGER"), text("kumite_tournament_id", true),
           typed("match_num", "INTEGER"), text("status"), typed("score", "INTEGER"), text("parent_id"),
           text("lft_uuid"), text("rgt_uuid"), typed("created_at", "TIMESTAMP", true),
           typed("updated_at", "TIMESTAMP"), typed("vr_status", "TINYINT", true, "1")},
          {{"team_id", "contingent_teams", "id", "SET NULL"},
           {"kumite_tournament_id", "kumite_tournaments", "id", "CASCADE"}},
          {"c", "c", "c", "c", "c", "pk"}}},
        {"kumite_group_matches",
         {{pk_text(), text("kumite_group_bracket_id", true), typed("match_num", "INTEGER", true),
           text("lft_side_id"), text("rgt_side_id"), typed("created_at", "TIMESTAMP"),
           typed("updated_at", "TIMESTAMP")},
          {{"kumite_group_bracket_id", "kumite_group_brackets", "id", "CASCADE"},
           {"lft_side_id", "kumite_group_sides", "id", "CASCADE"},
           {"rgt_side_id", "kumite_group_sides", "id", "CASCADE"}},
          {"c", "c", "c", "pk"}}},
        {"kumite_group_sides",
         {{pk_text(), typed("athlete_team_id", "INTEGER", true), text("status"), text("c1"), text("c2"),
           typed("score", "INTEGER"), typed("created_at", "TIMESTAMP"), typed("updated_at", "TIMESTAMP")},
          {},
          {"pk"}}},
        {"kumite_group_scores",
         {{pk_text(), text("kumite_group_side_id", true), typed("time", "INTEGER", true, "0"),
           text("score", true), typed("created_at", "TIMESTAMP", true)},
          {{"kumite_group_side_id", "kumite_group_sides", "id", "CASCADE"}},
          {"c", "pk"}}},
        {"kata_groups",
         {{{"id", "INTEGER", true, NONE, 1},
           typed("event_class_id", "BIGINT", true),
           typed("match_num", "INTEGER"),
           typed("finalized", "INTEGER", false, "0"),
           typed("parent_id", "INTEGER"),
           typed("_lft", "INTEGER", true),
           typed("_rgt", "INTEGER", true),
           text("checksum", true)},
          {{"event_class_id", "event_classes", "id", "CASCADE"}},
          {"c"}}},
        {"kata_group_athletes",
         {{{"id", "INTEGER", true, NONE, 1},
           typed("kata_group_id", "INTEGER", true),
           text("kata"),
           text("position"),
           typed("total_score", "REAL"),
           typed("rank", "INTEGER"),
           typed("athlete_id", "BIGINT"),
           text("athlete_name"),
           text("athlete_nickname"),
           text("athlete_school"),
           text("athlete_contingent")},
          {{"kata_group_id", "kata_groups", "id", "CASCADE"}},
          {"c"}}},
        {"kata_athlete_scores",
         {{pk_text(), typed("jury", "INTEGER", true), typed("kata_group_athlete_id", "INTEGER", true),
           typed("tech", "REAL"), typed("atlh", "REAL")},
          {{"kata_group_athlete_id", "kata_group_athletes", "id", "CASCADE"}},
          {"c", "pk"}}},
        {"kata_group_teams",
         {{{"id", "INTEGER", true, NONE, 1},
           typed("kata_group_id", "INTEGER", true),
           text("kata"),
           text("position"),
           typed("total_score", "REAL"),
           typed("rank", "INTEGER"),
           typed("contingent_team_id", "INTEGER")},
          {{"kata_group_id", "kata_groups", "id", "CASCADE"},
           {"contingent_team_id", "contingent_teams", "id", "CASCADE"}},
          {"c", "c"}}},
        {"kata_team_scores",
         {{pk_text(), typed("jury", "INTEGER", true), typed("kata_group_team_id", "INTEGER", true),
           typed("tech", "REAL"), typed("atlh", "REAL")},
          {{"kata_group_team_id", "kata_group_teams", "id", "CASCADE"}},
          {"c", "pk"}}},
        {"__schema_migrations",
         {{{"version", "VARCHAR(50)", true, NONE, 1},
           typed("run_on", "TIMESTAMP", true, "CURRENT_TIMESTAMP")},
          {},
          {"pk"}}},
    };
    return schema;
}

// Each test gets a new fixture, hence its own directory and its own migrated database. Rows
// inserted by one test cannot reach another, and ids such as 1 or 'kt' can be reused freely.
class Schema : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = start_database(dir.path());
        // A fatal failure in SetUp makes the framework skip the test body, so conn() is not
        // reached with an empty optional when the start fails.
        ASSERT_TRUE(started) << started.error().text();
        db.emplace(std::move(*started));
    }
    // Valid only once SetUp has filled db, since dereferencing an empty optional is undefined.
    models::Connection& conn() { return *db; }

    // Declared before db and therefore destroyed after it: the connection is gone before the
    // directory that holds its database is.
    test::TempDir dir;
    // Optional because the connection exists only after start_database has succeeded, which is
    // later than the construction of the fixture.
    std::optional<models::Connection> db;
};

TEST_F(Schema, the_final_tables_match_column_by_column) {
    std::set<std::string> expected_names;
    for (const auto& [name, table] : final_schema()) expected_names.insert(name);
    // SQLite's own tables would show up here too. A key declared AUTOINCREMENT would bring in
    // sqlite_sequence and fail the comparison of names.
    auto names = test::column(conn(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected_names);
    // A migration that adds or drops a table has to change this number as well as the map.
    EXPECT_EQ(names.size(), 22u);

    for (const auto& [name, table] : final_schema()) {
        // Puts the table's name into each failure message of this pass; without it a mismatch in
        // the loop would not say which table it belongs to.
        SCOPED_TRACE(name);
        Rows expected_columns;
        // SQLite numbers columns from 0 in declared order, so a column that moved fails even if
        // nothing else about it changed.
        int cid = 0;
        for (const auto& c : table.columns) {
            expected_columns.push_back({std::to_string(cid++), c.name, c.type, c.not_null ? "1" : "0",
                                        c.default_value, std::to_string(c.pk)});
        }
        EXPECT_EQ(test::rows(conn(), "PRAGMA table_info(" + name + ")"), expected_columns);

        std::set<ForeignKey> keys;
        for (const auto& row : test::rows(conn(),
                                          "SELECT \"from\", \"table\", \"to\", on_delete FROM "
                                          "pragma_foreign_key_list('" +
                                              name + "')")) {
            keys.insert({row[0], row[1], row[2], row[3]});
        }
        EXPECT_EQ(keys, table.foreign_keys);

        // Sorting by name gives the origins a fixed order. For kata_tournaments the two created
        // indexes come first and the automatic one last, which reads as "c", "c", "pk".
        Rows indexes = test::rows(
            conn(), "SELECT origin, \"unique\" FROM pragma_index_list('" + name + "') ORDER BY name");
        std::vector<std::string> origins;
        for (const auto& row : indexes) {
            // Indexes behind a primary key or a UNIQUE constraint are unique by nature. A created
            // index that is unique would fail here, so uniqueness has to be declared as a
            // constraint of the table.
            EXPECT_EQ(row[1], row[0] == "c" ? "0" : "1");  // the created ones only speed up reads
            origins.push_back(row[0]);
        }
        // Compares the number and kinds of indexes only; their names are checked by the next test,
        // and their leading columns by the one after it.
        EXPECT_EQ(origins, table.index_origins);
    }
}

TEST_F(Schema, has_the_three_triggers_the_indexes_of_the_reads_and_references_and_no_view) {
    // One exact list covers all three claims of the test's name: a view, an extra trigger or a
    // missing index each changes the result. Automatic indexes are filtered out because the engine
    // names them. Triggers are compared by name and table, not by what they do.
    EXPECT_EQ(test::rows(conn(),
                         "SELECT type, name, tbl_name FROM sqlite_master WHERE type <> 'table' AND "
                         "name NOT LIKE 'sqlite_autoindex_%' ORDER BY name"),
              (Rows{{"index", "athlete_team_team_id", "athlete_team"},
                    {"index", "contingent_teams_event_class_id", "contingent_teams"},
                    {"index", "event_classes_event_id", "event_classes"},
                    {"index", "kata_athlete_scores_kata_group_athlete_id", "kata_athlete_scores"},
                    {"index", "kata_brackets_contingent_team_id", "kata_brackets"},
                    {"index", "kata_brackets_kata_tournament_id", "kata_brackets"},
                    {"index", "kata_brackets_lft_uuid_parent_id", "kata_brackets"},
                    {"index", "kata_brackets_parent_id", "kata_brackets"},
                    {"index", "kata_brackets_rgt_uuid_parent_id", "kata_brackets"},
                    {"index", "kata_group_athletes_kata_group_id", "kata_group_athletes"},
                    {"index", "kata_group_teams_contingent_team_id", "kata_group_teams"},
                    {"index", "kata_group_teams_kata_group_id", "kata_group_teams"},
                    {"index", "kata_groups_event_class_id", "kata_groups"},
                    {"index", "kata_team_scores_kata_group_team_id", "kata_team_scores"},
                    {"index", "kata_tournaments_event_class_id", "kata_tournaments"},
                    {"index", "kata_tournaments_event_class_id_pool", "kata_tournaments"},
                    {"index", "kumite_brackets_kumite_tournament_id", "kumite_brackets"},
                    {"index", "kumite_brackets_lft_uuid_parent_id", "kumite_brackets"},
                    {"index", "kumite_brackets_parent_id", "kumite_brackets"},
                    {"index", "kumite_brackets_rgt_uuid_parent_id", "kumite_brackets"},
                    {"index", "kumite_group_brackets_kumite_tournament_id", "kumite_group_brackets"},
                    {"index", "kumite_group_brackets_lft_uuid_parent_id", "kumite_group_brackets"},
                    {"index", "kumite_group_brackets_parent_id", "kumite_group_brackets"},
                    {"index", "kumite_group_brackets_rgt_uuid_parent_id", "kumite_group_brackets"},
                    {"index", "kumite_group_brackets_team_id", "kumite_group_brackets"},
                    {"index", "kumite_group_matches_kumite_group_bracket_id", "kumite_group_matches"},
                    {"index", "kumite_group_matches_lft_side_id", "kumite_group_matches"},
                    {"index", "kumite_group_matches_rgt_side_id", "kumite_group_matches"},
                    {"index", "kumite_group_scores_kumite_group_side_id", "kumite_group_scores"},
                    {"index", "kumite_score_histories_kumite_bracket_id", "kumite_score_histories"},
                    {"index", "kumite_tournaments_event_class_id", "kumite_tournaments"},
                    {"index", "kumite_tournaments_event_class_id_pool", "kumite_tournaments"},
                    {"index", "medal_awardees_event_class_id", "medal_awardees"},
                    {"trigger", "trigger_kata_athlete_scores_inserted", "kata_athlete_scores"},
                    {"trigger", "trigger_kata_athlete_scores_updated", "kata_athlete_scores"},
                    {"trigger", "trigger_kata_group_athletes_updated", "kata_group_athletes"}}));
}

// A delete of a parent row looks for the rows that refer to it, and its cascade reaches them: through
// an index that the referring column leads, or else by reading the whole referring table each time.
TEST_F(Schema, every_referring_column_leads_an_index) {
    // Lists each foreign key column for which no index has that column at position 0, and expects
    // none. An index behind a constraint counts too: kata_bracket_scores has no created index, and
    // its key index leads with id, so it passes only because its UNIQUE constraint begins with
    // kata_bracket_id. A column in second place does not help a lookup by that column alone.
    EXPECT_EQ(
        test::rows(conn(),
                   "SELECT m.name, f.\"from\" FROM sqlite_master m, pragma_foreign_key_list(m.name) f"
                   " WHERE m.type = 'table' AND NOT EXISTS (SELECT 1 FROM pragma_index_list(m.name) i,"
                   " pragma_index_info(i.name) c WHERE c.seqno = 0 AND c.name = f.\"from\") ORDER BY 1, 2"),
        Rows{});
}

TEST_F(Schema, deletes_cascade_or_clear_as_the_relations_say) {
    // Parents are inserted before their children, as foreign keys are checked at each statement.
    // Class 10 holds the kata side with team 5 and class 20 the team-kumite side with team 6, so
    // the two delete actions can be seen separately. Columns left out are nullable or have a
    // default.
    test::exec_or_fail(conn(), R"sql(
        INSERT INTO events (id, name, tournament_system, created_at) VALUES (1, 'Open', 'pool', '2025-01-01 00:00:00');
        INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)
            VALUES (10, 1, 'Kata', 'kata', 'male', 'senior', 'c'), (20, 1, 'Team', 'kumite', 'male', 'senior', 'c');
        INSERT INTO contingent_teams (id, contingent_id, name, contingent_name, event_class_id)
            VALUES (5, 1, 'A', 'North', 10), (6, 2, 'B', 'South', 20);
        INSERT INTO athlete_team (id, athlete_id, athlete_name, athlete_nickname, athlete_school, performs, team_id)
            VALUES (1, 100, 'Ann', 'A', 'S', 1, 5);
        INSERT INTO kata_tournaments (id, event_class_id, pool, checksum) VALUES ('kt', 10, 0, 'c');
        INSERT INTO kata_brackets (id, kata_tournament_id, type_, contingent_team_id) VALUES ('kb', 'kt', 'team', 5),
            ('kb2', 'kt', 'athlete', NULL);
        INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id) VALUES ('s1', 1, 'kb2');
        INSERT INTO kumite_tournaments (id, event_class_id, pool, checksum) VALUES ('mt', 20, 0, 'c');
        INSERT INTO kumite_group_brackets (id, team_id, kumite_tournament_id, created_at)
            VALUES ('gb', 6, 'mt', '2025-01-01 00:00:00');
        INSERT INTO kumite_group_sides (id, athlete_team_id) VALUES ('l', 1), ('r', 1);
        INSERT INTO kumite_group_matches (id, kumite_group_bracket_id, match_num, lft_side_id, rgt_side_id)
            VALUES ('m', 'gb', 1, 'l', 'r');
        INSERT INTO kumite_group_scores (id, kumite_group_side_id, score, created_at)
            VALUES ('sc', 'l', 'ippon', '2025-01-01 00:00:00');
        INSERT INTO medal_awardees (id, awardee_id, event_class_id, category, type) VALUES ('md', 5, 10, 'group', 1);
    )sql");

    // A contingent team takes its kata nodes with it and leaves its team-kumite nodes without a team.
    test::exec_or_fail(
        conn(), "DELETE FROM contingent_teams WHERE id = 5; DELETE FROM contingent_teams WHERE id = 6");
    // 'kb' referred to team 5 and went with it. 'kb2' has NULL there, which refers to no parent,
    // so it stays and keeps its score 's1' for the last step.
    EXPECT_EQ(test::column(conn(), "SELECT id FROM kata_brackets"), std::vector<std::string>{"kb2"});
    // The node 'gb' referred to team 6 by a SET NULL key, so the row is still there and only its
    // reference is cleared.
    EXPECT_EQ(test::column(conn(), "SELECT team_id FROM kumite_group_brackets"),
              std::vector<std::string>{"NULL"});
    // The member row belonged to team 5. The sides 'l' and 'r' still hold its id, but
    // athlete_team_id is no foreign key, so they survive for the next delete.
    EXPECT_TRUE(test::rows(conn(), "SELECT * FROM athlete_team").empty());

    // A side takes its bouts and scores; the bout's other side stays.
    test::exec_or_fail(conn(), "DELETE FROM kumite_group_sides WHERE id = 'l'");
    // The bout 'm' refers to both sides with CASCADE, so losing either one is enough to remove it.
    EXPECT_TRUE(test::rows(conn(), "SELECT * FROM kumite_group_matches").empty());
    EXPECT_TRUE(test::rows(conn(), "SELECT * FROM kumite_group_scores").empty());
    // The references run from the bout to its sides and not back, so a cascade that removes the
    // bout stops there and does not reach 'r'.
    EXPECT_EQ(test::column(conn(), "SELECT id FROM kumite_group_sides"), std::vector<std::string>{"r"});

    // An event takes its classes and everything below them, but not the medals.
    test::exec_or_fail(conn(), "DELETE FROM events WHERE id = 1");
    // Up to this delete both classes, both tournaments, 'kb2', 's1' and 'gb' were still present.
    // The longest path has four steps: event 1, class 10, 'kt', 'kb2', then 's1'. A single key on
    // it without CASCADE would make the delete fail or leave rows behind.
    for (const char* table : {"event_classes", "kata_tournaments", "kata_brackets", "kata_bracket_scores",
                              "kumite_tournaments", "kumite_group_brackets", "contingent_teams"}) {
        EXPECT_TRUE(test::rows(conn(), std::string("SELECT * FROM ") + table).empty()) << table;
    }
    // medal_awardees has no foreign key, so 'md' remains with event_class_id 10 although that
    // class no longer exists.
    EXPECT_EQ(test::column(conn(), "SELECT id FROM medal_awardees"), std::vector<std::string>{"md"});
}

TEST_F(Schema, the_engine_refuses_a_second_jury_score_and_a_missing_parent) {
    test::exec_or_fail(conn(), R"sql(
        INSERT INTO events (id, name, tournament_system, created_at) VALUES (1, 'Open', 'pool', '2025-01-01 00:00:00');
        INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)
            VALUES (10, 1, 'Kata', 'kata', 'male', 'senior', 'c');
        INSERT INTO kata_tournaments (id, event_class_id, pool, checksum) VALUES ('kt', 10, 0, 'c');
        INSERT INTO kata_brackets (id, kata_tournament_id, type_) VALUES ('kb', 'kt', 'athlete');
        INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id) VALUES ('s1', 1, 'kb');
    )sql");
    // The new id 's2' keeps the primary key out of it. Only the pair of jury 1 and bracket 'kb'
    // repeats, so the refusal has to come from the table's UNIQUE constraint.
    auto twice =
        conn().exec("INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id) VALUES ('s2', 1, 'kb')");
    // Fatal on purpose: had the insert succeeded, there would be no error for the next line to
    // read.
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().database_kind, models::DbError::DatabaseKind::UniqueViolation);

    // The tournament 'kt' exists and the id is new, which leaves team 77 as the only thing that
    // can be refused. SQLite by default does not enforce foreign keys until a connection turns
    // them on, so this also shows that the connection from start_database has them on.
    auto orphan = conn().exec(
        "INSERT INTO kata_brackets (id, kata_tournament_id, type_, contingent_team_id)"
        " VALUES ('kb3', 'kt', 'team', 77)");
    ASSERT_FALSE(orphan);
    // The kind is checked as well as the failure, so an insert refused for another reason, such as
    // a missing NOT NULL value, would not pass for a missing parent.
    EXPECT_EQ(orphan.error().database_kind, models::DbError::DatabaseKind::ForeignKeyViolation);
}

}  // namespace
}  // namespace quorvanel::app::schema_test
