// Database start-up and backups, against real files in a temporary folder.
#include "src/database_start.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <thread>

#include "tests/support.hpp"

namespace quorvanel::app::database_start_test {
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

std::string insert_event(int id) {
    return "INSERT INTO events (id, name, tournament_system, created_at) VALUES (" + std::to_string(id) +
           ", 'Open', 'pool', '2025-01-01 00:00:00');";
}

std::vector<std::string> recorded_versions(const fs::path& p) {
    auto db = open_plain(p);
    return test::column(db, "SELECT version FROM __schema_migrations ORDER BY version");
}

TEST(Startup, a_first_start_makes_the_folder_and_file_and_applies_all_eighteen) {
    test::TempDir documents;
    auto db = start_database(documents.path());
    ASSERT_TRUE(db) << db.error().text();
    const fs::path file = documents.path() / "Quorvanel/database/quorvaneldb.sqlite";
    EXPECT_EQ(database_file(documents.path()), file);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(recorded_versions(file).size(), 18u);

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
    EXPECT_EQ(recorded_versions(file).size(), 18u);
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
    // A new file takes its migrations as one transaction: nothing of them stays.
    EXPECT_EQ(recorded_versions(file).size(), 0u);

    auto completed = run_migrations(file);
    ASSERT_TRUE(completed) << completed.error().text();
    EXPECT_EQ(recorded_versions(file).size(), 18u);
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

TEST(Startup, the_program_connection_keeps_a_write_ahead_log_synced_at_every_commit) {
    test::TempDir documents;
    auto db = start_database(documents.path());
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(test::rows(*db, "SELECT * FROM pragma_journal_mode, pragma_synchronous"),
              (std::vector<std::vector<std::string>>{{"wal", "2"}}));
}

// A child process commits one row at a time and reports each commit; it is killed mid-stream. Every
// reported row must be in the file afterwards, and the file must be sound.
TEST(Startup, every_commit_survives_a_kill_during_writes) {
    test::TempDir documents;
    const fs::path file = database_file(documents.path());
    ASSERT_TRUE(start_database(documents.path()));
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(reports[0]);
        auto db = open_app_connection(file);
        if (!db) _exit(2);
        for (int id = 1;; ++id) {
            if (!db->exec(insert_event(id))) _exit(3);
            if (write(reports[1], &id, sizeof id) != static_cast<ssize_t>(sizeof id)) _exit(4);
        }
    }
    close(reports[1]);
    int committed = 0;
    int id = 0;
    while (committed < 100 && read(reports[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id))
        committed = id;
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
    while (read(reports[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id)) committed = id;
    close(reports[0]);
    ASSERT_GE(committed, 100);

    auto db = open_app_connection(file);
    ASSERT_TRUE(db) << db.error().text();
    EXPECT_EQ(test::column(*db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(test::column(*db, "SELECT count(*) FROM events WHERE id <= " + std::to_string(committed)),
              std::vector<std::string>{std::to_string(committed)});
}

TEST(Startup, a_second_connection_reads_while_the_program_writes_and_then_waits_its_turn_to_write) {
    test::TempDir documents;
    auto program = start_database(documents.path());
    ASSERT_TRUE(program) << program.error().text();
    auto other = open_app_connection(database_file(documents.path()));
    ASSERT_TRUE(other) << other.error().text();
    auto count = [](models::Connection& db) { return test::column(db, "SELECT count(*) FROM events"); };

    test::exec_or_fail(*program, "BEGIN; " + insert_event(1));
    EXPECT_EQ(count(*other), std::vector<std::string>{"0"});  // the last commit, read at once
    std::thread committer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        test::exec_or_fail(*program, "COMMIT");
    });
    // Waits (busy timeout) until the program's transaction has committed, then writes.
    auto written = other->exec(insert_event(2));
    committer.join();
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(count(*program), std::vector<std::string>{"2"});
    EXPECT_EQ(count(*other), std::vector<std::string>{"2"});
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
    // The rows are still in the write-ahead log, not yet in the file itself; the copy must hold them.
    ASSERT_GT(fs::file_size(database_file(documents).string() + "-wal"), 0u);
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

// The name a backup taken at `t` starts from.
std::string backup_stamp(std::chrono::system_clock::time_point t) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &local);
    return name;
}

TEST_F(Backups, a_backup_in_a_second_that_has_backups_takes_the_next_number_and_leaves_them_as_they_were) {
    const fs::path folder = documents / "Quorvanel/database/backups";
    fs::create_directories(folder);
    // This second's first two names and the next seconds' are taken, wherever the clock is when the
    // backup runs.
    const auto now = std::chrono::system_clock::now();
    std::vector<fs::path> planted;
    for (int s = 0; s < 3; ++s) {
        const auto stamp = backup_stamp(now + std::chrono::seconds(s));
        for (const auto& name : {stamp + ".sqlite", stamp + "-2.sqlite"}) {
            planted.push_back(folder / name);
            std::ofstream(planted.back()) << "an earlier backup";
        }
    }
    auto made = backup_database(*db, documents);
    ASSERT_TRUE(made) << made.error().text();
    EXPECT_TRUE(std::regex_match(made->filename().string(),
                                 std::regex(R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-3\.sqlite)")))
        << made->filename();
    for (const auto& file : planted) EXPECT_EQ(file_bytes(file), "an earlier backup") << file;
    auto copy = open_plain(*made);
    EXPECT_EQ(test::rows(copy, "SELECT count(*) FROM events"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

// Two connections (two copies of the program on one Documents folder) back up at the same moment,
// again and again within a second or two: every backup is a whole copy in a file of its own.
TEST_F(Backups, backups_taken_at_once_on_two_connections_each_get_a_whole_file_of_their_own) {
    auto other = open_app_connection(database_file(documents));
    ASSERT_TRUE(other) << other.error().text();
    std::vector<fs::path> made;
    for (int round = 0; round < 4; ++round) {
        std::promise<void> go;
        auto started = go.get_future().share();
        auto backup = [&](models::Connection& connection) {
            started.wait();
            return backup_database(connection, documents);
        };
        auto mine = std::async(std::launch::async, backup, std::ref(*db));
        auto theirs = std::async(std::launch::async, backup, std::ref(*other));
        go.set_value();
        for (auto* result : {&mine, &theirs}) {
            auto file = result->get();
            ASSERT_TRUE(file) << file.error().text();
            made.push_back(*file);
        }
    }
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
    for (const auto& file : made) {
        auto copy = open_plain(file);
        EXPECT_EQ(test::rows(copy, "SELECT count(*) FROM events"),
                  (std::vector<std::vector<std::string>>{{"2"}}))
            << file;
    }
}

TEST_F(Backups, a_backups_folder_that_cannot_be_made_gives_an_io_error_and_writes_nothing) {
    std::ofstream(documents / "Quorvanel/database/backups").close();  // a file where the folder should be
    auto made = backup_database(*db, documents);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind(), AppError::Kind::Io);
}

}  // namespace
}  // namespace quorvanel::app::database_start_test
