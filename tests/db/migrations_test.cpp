#include "models/db/migrations.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support.hpp"

namespace quorvanel::models::migrations_test {
namespace {

Connection memory_db() {
    auto db = Connection::open(":memory:");
    if (!db) throw std::runtime_error(db.error().message);
    return std::move(*db);
}

std::vector<std::string> versions_of(std::span<const EmbeddedMigration> list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(migration_version(m.name));
    return out;
}

std::vector<std::string> recorded(Connection& db) {
    return test::column(db, "SELECT version FROM __schema_migrations ORDER BY version");
}

TEST(Migrations, a_version_is_the_name_before_the_first_underscore_without_dashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-25-040229_init_migration", "20250325040229"},
        {"2025-10-17-000001_fix_classes", "20251017000001"},
        {"2025-09-14-151222_modify_kumite_groups", "20250914151222"},
        {"2025-01-01-000000_a_b_c", "20250101000000"},
        {"2025-01-01-000000", "20250101000000"},
    };
    for (auto [name, version] : cases) EXPECT_EQ(migration_version(name), version) << name;
}

TEST(Migrations, eighteen_are_embedded_in_version_order_with_their_line_endings) {
    ASSERT_EQ(EMBEDDED_MIGRATIONS.size(), 18u);
    EXPECT_EQ(EMBEDDED_MIGRATIONS.front().name, "2025-03-25-040229_init_migration");
    EXPECT_EQ(EMBEDDED_MIGRATIONS.back().name, "2025-10-20-000002_owed_pushes");
    auto versions = versions_of(EMBEDDED_MIGRATIONS);
    EXPECT_TRUE(std::ranges::is_sorted(versions));
    EXPECT_EQ(std::ranges::adjacent_find(versions), versions.end());

    for (std::size_t i = 0; i < EMBEDDED_MIGRATIONS.size(); ++i) {
        const auto& m = EMBEDDED_MIGRATIONS[i];
        const std::size_t number = i + 1;
        const bool bare_line_feeds = number == 4 || number == 5 || number == 7;
        const auto lines = std::ranges::count(m.up, '\n');
        std::size_t crlf = 0;
        for (auto at = m.up.find("\r\n"); at != std::string_view::npos; at = m.up.find("\r\n", at + 2))
            ++crlf;
        EXPECT_GT(lines, 0) << m.name;
        EXPECT_TRUE(m.up.ends_with('\n')) << m.name;
        EXPECT_EQ(crlf, bare_line_feeds ? 0u : static_cast<std::size_t>(lines)) << m.name;
        EXPECT_EQ(m.undo.has_value(), number <= 9) << m.name;
        EXPECT_TRUE(m.run_in_transaction);
    }
    EXPECT_EQ(EMBEDDED_MIGRATIONS[6].undo, std::optional<std::string_view>(""));
    EXPECT_TRUE(EMBEDDED_MIGRATIONS[0].undo->starts_with("--"));
}

TEST(Migrations, a_new_database_gets_all_in_order_and_a_second_run_applies_nothing) {
    auto db = memory_db();
    auto applied = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(applied) << applied.error().text();
    EXPECT_EQ(*applied, versions_of(EMBEDDED_MIGRATIONS));
    EXPECT_EQ(recorded(db), versions_of(EMBEDDED_MIGRATIONS));

    auto newest_first = load_applied_migration_versions(db);
    ASSERT_TRUE(newest_first);
    EXPECT_EQ(newest_first->front(), "20251020000002");
    EXPECT_EQ(newest_first->back(), "20250325040229");

    auto again = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_TRUE(again->empty());
}

TEST(Migrations, a_database_at_version_nine_runs_the_rest_and_keeps_or_loses_rows_as_they_say) {
    auto db = memory_db();
    ASSERT_TRUE(run_pending_migrations(db, EMBEDDED_MIGRATIONS.first(9)));
    test::exec_or_fail(
        db,
        "INSERT INTO events (id, name, tournament_system, created_at)"
        "  VALUES (1, 'Open', 'pool', '2025-01-01 00:00:00');"
        "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
        "  VALUES (10, 1, 'Kumite -60', 'kumite', 'male', 'senior', 'c'),"
        "         (11, 99, 'Kata', 'kata', 'female', 'senior', 'c');"
        "INSERT INTO kumite_tournaments (id, event_class_id, pool, checksum) VALUES ('t', 10, 0, 'c');"
        "INSERT INTO kumite_group_brackets (id, kumite_tournament_id, created_at)"
        "  VALUES ('g', 't', '2025-01-01 00:00:00');"
        "INSERT INTO kumite_score_histories (id, kumite_bracket_id, score, time, created_at)"
        "  VALUES ('7', 'b', 'yuko', 12, '2025-01-01 00:00:00');");

    auto applied = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(applied) << applied.error().text();
    EXPECT_EQ(*applied, (std::vector<std::string>{"20250914151222", "20251016000000", "20251017000000",
                                                  "20251017000001", "20251018000000", "20251019000000",
                                                  "20251020000000", "20251020000001", "20251020000002"}));
    EXPECT_TRUE(test::rows(db, "SELECT * FROM kumite_group_brackets").empty());
    EXPECT_EQ(test::rows(db, "SELECT id, score, time FROM kumite_score_histories"),
              (std::vector<std::vector<std::string>>{{"7", "yuko", "12"}}));
    // Migration 13: a class takes its event's system, or "referchange" when its event is missing.
    EXPECT_EQ(test::rows(db, "SELECT id, tournament_system FROM event_classes ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"10", "pool"}, {"11", "referchange"}}));
}

TEST(Migrations, an_integer_score_history_id_becomes_its_decimal_text) {
    auto db = memory_db();
    ASSERT_TRUE(run_pending_migrations(db, EMBEDDED_MIGRATIONS.first(8)));
    test::exec_or_fail(db,
                       "INSERT INTO kumite_score_histories (id, kumite_bracket_id, score, created_at)"
                       "  VALUES (7, 'b', 'wazaari', '2025-01-01 00:00:00');");
    ASSERT_TRUE(run_pending_migrations(db, EMBEDDED_MIGRATIONS));
    EXPECT_EQ(test::rows(db, "SELECT id, typeof(id), time FROM kumite_score_histories"),
              (std::vector<std::vector<std::string>>{{"7", "text", "0"}}));
}

// The schema as SQLite keeps it: every table, index and trigger with its text.
std::vector<std::vector<std::string>> schema_of(Connection& db) {
    return test::rows(
        db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
}

// A file made by a version whose tree-indexes migration had not yet the eight indexes later added to
// its text: that migration is recorded, its eight indexes are missing. The next start adds them, and
// the file's schema is then a new file's, the pool lookup reading the index made for it.
TEST(Migrations, a_database_recorded_without_the_pool_and_tree_indexes_gets_them_and_a_new_ones_schema) {
    std::vector<EmbeddedMigration> before(EMBEDDED_MIGRATIONS.begin(), EMBEDDED_MIGRATIONS.end());
    while (before.back().name != "2025-10-19-000000_add_tree_and_reference_indexes") before.pop_back();
    auto& tree = before.back();
    const auto cut = tree.up.find("CREATE INDEX IF NOT EXISTS kumite_tournaments_event_class_id_pool");
    ASSERT_NE(cut, std::string_view::npos);
    tree.up = tree.up.substr(0, cut);
    auto old = memory_db();
    ASSERT_TRUE(run_pending_migrations(old, before));
    const std::string missing =
        "SELECT count(*) FROM sqlite_master WHERE name LIKE '%_pool' OR name LIKE '%_uuid_parent_id'";
    ASSERT_EQ(test::column(old, missing), std::vector<std::string>{"0"});

    auto applied = run_pending_migrations(old, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(applied) << applied.error().text();
    EXPECT_EQ(*applied, (std::vector<std::string>{"20251020000000", "20251020000001", "20251020000002"}));
    EXPECT_EQ(test::column(old, missing), std::vector<std::string>{"8"});
    auto fresh = memory_db();
    ASSERT_TRUE(run_pending_migrations(fresh, EMBEDDED_MIGRATIONS));
    EXPECT_EQ(schema_of(old), schema_of(fresh));
    const auto plan = test::rows(
        old, "EXPLAIN QUERY PLAN SELECT id FROM kumite_tournaments WHERE event_class_id = 1 AND pool = 2");
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_NE(plan[0].back().find("kumite_tournaments_event_class_id_pool"), std::string::npos)
        << plan[0].back();
}

TEST(Migrations, a_version_no_migration_has_is_kept) {
    auto db = memory_db();
    ASSERT_TRUE(db.execute_once(CREATE_MIGRATIONS_TABLE));
    test::exec_or_fail(db, "INSERT INTO __schema_migrations (version) VALUES ('29990101000000')");
    auto applied = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(applied) << applied.error().text();
    EXPECT_EQ(applied->size(), 18u);
    auto all = recorded(db);
    EXPECT_EQ(all.size(), 19u);
    EXPECT_EQ(all.back(), "29990101000000");
}

TEST(Migrations, a_gap_is_filled_and_the_pending_run_in_version_order) {
    const EmbeddedMigration a{"2025-01-01-000000_a", "CREATE TABLE a (x);", std::nullopt, true};
    const EmbeddedMigration b{"2025-01-02-000000_b", "CREATE TABLE b (x);", std::nullopt, true};
    const EmbeddedMigration c{"2025-01-03-000000_c", "CREATE TABLE c (x);", std::nullopt, true};
    auto db = memory_db();
    const EmbeddedMigration without_b[] = {a, c};
    ASSERT_TRUE(run_pending_migrations(db, without_b));

    const EmbeddedMigration listed_out_of_order[] = {c, b, a};
    auto applied = run_pending_migrations(db, listed_out_of_order);
    ASSERT_TRUE(applied) << applied.error().text();
    EXPECT_EQ(*applied, std::vector<std::string>{"20250102000000"});
    EXPECT_EQ(recorded(db), (std::vector<std::string>{"20250101000000", "20250102000000", "20250103000000"}));
}

TEST(Migrations, a_failing_migration_is_rolled_back_alone_once_some_are_applied_and_the_next_run_completes) {
    auto db = memory_db();
    ASSERT_TRUE(run_pending_migrations(db, EMBEDDED_MIGRATIONS.first(1)));
    std::vector<EmbeddedMigration> list(EMBEDDED_MIGRATIONS.begin(), EMBEDDED_MIGRATIONS.end());
    // Migration 11 as a disk would fail it: its first statement has run when its second fails.
    list[10].up = "DROP TABLE kumite_group_sides; SELECT * FROM missing_table;";

    auto failed = run_pending_migrations(db, list);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().migration, std::optional<std::string>("2025-10-16-000000_fix_kumite_groups"));
    EXPECT_EQ(failed.error().text(),
              "Failed to run 2025-10-16-000000_fix_kumite_groups with: no such table: missing_table");
    EXPECT_EQ(recorded(db), versions_of(EMBEDDED_MIGRATIONS.first(10)));
    EXPECT_EQ(test::column(db, "SELECT name FROM sqlite_master WHERE name = 'kumite_group_sides'"),
              std::vector<std::string>{"kumite_group_sides"});

    auto completed = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(completed) << completed.error().text();
    EXPECT_EQ(*completed, versions_of(EMBEDDED_MIGRATIONS.subspan(10)));
}

TEST(Migrations, a_new_database_takes_all_in_one_transaction_and_a_failure_leaves_it_empty) {
    auto db = memory_db();
    std::vector<EmbeddedMigration> list(EMBEDDED_MIGRATIONS.begin(), EMBEDDED_MIGRATIONS.end());
    list[10].up = "DROP TABLE kumite_group_sides; SELECT * FROM missing_table;";
    auto failed = run_pending_migrations(db, list);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().migration, std::optional<std::string>("2025-10-16-000000_fix_kumite_groups"));
    EXPECT_TRUE(recorded(db).empty());
    EXPECT_EQ(test::column(db, "SELECT name FROM sqlite_master WHERE tbl_name <> '__schema_migrations'"),
              std::vector<std::string>{});

    // The bookkeeping table commits on its own; the migrations are the one commit after it.
    const auto commits = db.write_generation();
    const auto before = commits->load();
    auto applied = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
    ASSERT_TRUE(applied) << applied.error().text();
    EXPECT_EQ(*applied, versions_of(EMBEDDED_MIGRATIONS));
    EXPECT_EQ(commits->load() - before, 1u);
}

// Two copies of the program starting at once on a new file: while a third connection holds the write
// lock, both are made to wait for it, and only then is it let go. The one that comes second finds the
// first one's migrations recorded instead of running them again on tables that exist.
TEST(Migrations, two_copies_starting_at_once_on_a_new_file_apply_them_once) {
    test::TempDir dir;
    const auto file = std::filesystem::path(dir.path()) / "db.sqlite";
    auto open = [&] {
        auto db = Connection::open(file);
        if (!db) throw std::runtime_error(db.error().message);
        return std::move(*db);
    };
    auto holder = open();
    ASSERT_TRUE(holder.execute_once(CREATE_MIGRATIONS_TABLE));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));

    std::atomic<int> waiting = 0;
    auto wait_for_lock = [](void* count, int tries) {
        if (tries == 0) ++*static_cast<std::atomic<int>*>(count);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    };
    std::expected<std::vector<std::string>, MigrationRunError> runs[2];
    std::vector<std::thread> copies;
    for (auto& run : runs) {
        copies.emplace_back([&] {
            auto db = open();
            sqlite3_busy_handler(db.handle(), +wait_for_lock, &waiting);
            run = run_pending_migrations(db, EMBEDDED_MIGRATIONS);
        });
    }
    while (waiting.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(holder.exec("ROLLBACK"));
    for (auto& copy : copies) copy.join();

    for (const auto& run : runs) ASSERT_TRUE(run) << run.error().text();
    EXPECT_EQ(runs[0]->size() + runs[1]->size(), EMBEDDED_MIGRATIONS.size());
    EXPECT_EQ(recorded(holder), versions_of(EMBEDDED_MIGRATIONS));
}

}  // namespace
}  // namespace quorvanel::models::migrations_test
