// Database start-up and backups, against real files in a temporary folder.
#include "src/migration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <chrono>
#include <regex>
#include <thread>

#include "tests/support.hpp"

namespace quorvanel::app {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

models::Connection open_plain(const fs::path& p) {
    auto db = models::Connection::open(p);
    if (!db) throw std::runtime_error(db.error().message);
    return std::move(*db);
}

std::vector<std::string> recorded_versions(const fs::path& p) {
    auto db = open_plain(p);
    return test::column(db, "SELECT version FROM __schema_migrations ORDER BY version");
}

TEST(Startup, a_first_start_makes_the_folder_and_file_and_applies_all_thirteen) {
    test::TempDir documents;
    auto db = start_database(documents.path());
    ASSERT_TRUE(db) << db.error().text();
    const fs::path file = documents.path() / "Quorvanel/database/quorvaneldb.sqlite";
    EXPECT_EQ(database_file(documents.path()), file);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(recorded_versions(file).size(), 13u);

    auto settings = test::rows(*db, "SELECT * FROM pragma_foreign_keys, pragma_busy_timeout");
    EXPECT_EQ(settings, (std::vector<std::vector<std::string>>{{"1", "5000"}}));
}

TEST(Startup, a_second_start_applies_nothing_and_keeps_the_rows) {
    test::TempDir documents;
    {
        auto db = start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        test::exec_or_fail(*db,
                           "INSERT INTO events (id, name, tournament_system, created_at)"
                           " VALUES (1, 'Open', 'pool', '2025-01-01 00:00:00')");
    }
    const fs::path file = database_file(documents.path());
    auto before = recorded_versions(file);
    auto db = start_database(documents.path());
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(recorded_versions(file), before);
    EXPECT_EQ(test::column(*db, "SELECT name FROM events"), std::vector<std::string>{"Open"});
}

TEST(Startup, a_zero_byte_file_is_taken_for_a_new_database) {
    test::TempDir dir;
    const fs::path file = dir.path() / "db.sqlite";
    std::ofstream(file).close();
    ASSERT_EQ(fs::file_size(file), 0u);
    auto done = run_migrations(file);
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_EQ(recorded_versions(file).size(), 13u);
}

TEST(Startup, a_file_that_is_no_database_gives_a_migration_error_and_is_left_as_it_was) {
    test::TempDir dir;
    const fs::path file = dir.path() / "db.sqlite";
    const std::string content(4096, 'x');
    std::ofstream(file, std::ios::binary) << content;
    auto done = run_migrations(file);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind(), AppError::Kind::MigrationError);
    EXPECT_EQ(done.error().text(), "file is not a database");
    EXPECT_EQ(file_bytes(file), content);
}

TEST(Startup, a_folder_that_cannot_be_made_gives_an_io_error) {
    test::TempDir dir;
    std::ofstream(dir.path() / "plain-file").close();
    auto done = run_migrations(dir.path() / "plain-file" / "database" / "db.sqlite");
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().kind(), AppError::Kind::Io);
    EXPECT_FALSE(done.error().text().empty());
}

TEST(Startup, a_failed_migration_stops_start_up_and_the_next_start_completes) {
    test::TempDir dir;
    const fs::path file = dir.path() / "db.sqlite";
    std::vector<models::EmbeddedMigration> failing(models::EMBEDDED_MIGRATIONS.begin(),
                                                   models::EMBEDDED_MIGRATIONS.end());
    failing[10].up = "DROP TABLE kumite_group_sides; INSERT INTO nowhere VALUES (1);";

    auto failed = run_migrations(file, failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), AppError::Kind::MigrationError);
    EXPECT_EQ(failed.error().text(),
              "Failed to run 2025-10-16-000000_fix_kumite_groups with: no such table: nowhere");
    EXPECT_EQ(recorded_versions(file).size(), 10u);

    auto completed = run_migrations(file);
    ASSERT_TRUE(completed) << completed.error().text();
    EXPECT_EQ(recorded_versions(file).size(), 13u);
}

TEST(Startup, foreign_keys_are_enforced_on_the_program_connection) {
    test::TempDir documents;
    auto db = start_database(documents.path());
    ASSERT_TRUE(db) << db.error().text();
    test::exec_or_fail(*db, R"sql(
        INSERT INTO events (id, name, tournament_system, created_at) VALUES (1, 'Open', 'pool', '2025-01-01 00:00:00');
        INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)
            VALUES (10, 1, 'Kata', 'kata', 'male', 'senior', 'c');
        DELETE FROM events WHERE id = 1;
    )sql");
    EXPECT_TRUE(test::rows(*db, "SELECT * FROM event_classes").empty());
}

class Backups : public ::testing::Test {
  protected:
    // A Documents path with a double quote, which must not reach the statement's text.
    void SetUp() override {
        documents = dir.path() / "Docs \"quoted\" folder";
        auto started = start_database(documents);
        ASSERT_TRUE(started) << started.error().text();
        db.emplace(std::move(*started));
        test::exec_or_fail(*db,
                           "INSERT INTO events (id, name, tournament_system, created_at)"
                           " VALUES (1, 'Open', 'pool', '2025-01-01 00:00:00'),"
                           "        (2, 'Cup', 'round_robin', '2025-02-01 00:00:00')");
    }

    test::TempDir dir;
    fs::path documents;
    std::optional<models::Connection> db;
};

TEST_F(Backups, a_backup_is_a_full_copy_named_by_the_local_time_in_a_new_backups_folder) {
    const fs::path folder = documents / "Quorvanel/database/backups";
    ASSERT_FALSE(fs::exists(folder));
    auto made = backup_database(*db, documents);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_EQ(made->parent_path(), folder);
    EXPECT_TRUE(std::regex_match(made->filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.sqlite)")));

    auto copy = open_plain(*made);
    const char* queries[] = {"SELECT * FROM events ORDER BY id",
                             "SELECT version FROM __schema_migrations ORDER BY version",
                             "SELECT type, name, sql FROM sqlite_master ORDER BY name"};
    for (const char* q : queries) EXPECT_EQ(test::rows(copy, q), test::rows(*db, q)) << q;
}

TEST_F(Backups, a_second_backup_in_the_same_second_fails_and_leaves_the_first_intact) {
    // Each attempt starts just after a second begins, so its first backup names a new file; retry when
    // a loaded machine lets the clock tick between the two calls.
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto now = std::chrono::system_clock::now();
        std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(5));
        auto first = backup_database(*db, documents);
        ASSERT_TRUE(first) << first.error().text();
        const std::string bytes = file_bytes(*first);
        auto second = backup_database(*db, documents);
        if (second) {
            ASSERT_NE(*second, *first);
            continue;
        }
        EXPECT_EQ(second.error().kind(), AppError::Kind::QueryResultError);
        EXPECT_EQ(file_bytes(*first), bytes);
        auto copy = open_plain(*first);
        EXPECT_EQ(test::rows(copy, "SELECT count(*) FROM events"),
                  (std::vector<std::vector<std::string>>{{"2"}}));
        return;
    }
    FAIL() << "no two backups fell within one second";
}

TEST_F(Backups, a_backups_folder_that_cannot_be_made_gives_an_io_error_and_writes_nothing) {
    std::ofstream(documents / "Quorvanel/database/backups").close();  // a file where the folder should be
    auto made = backup_database(*db, documents);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), AppError::Kind::Io);
}

}  // namespace
}  // namespace quorvanel::app
