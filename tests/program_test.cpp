// Start-up in-process: the first start on an empty Documents folder, fatal start-up failures, and a
// venue port that is taken.
#include "src/program.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "src/app_state.hpp"
#include "tests/support.hpp"

namespace quorvanel::app::program_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the application on a thread of its own, with its folders in a temporary directory.
class Started {
  public:
    explicit Started(StartOptions options = {}) {
        if (!options.documents)
            options.documents = [this] { return std::expected<fs::path, std::string>(docs()); };
        if (!options.local_data)
            options.local_data = [this] { return std::expected<fs::path, std::string>(dir.path() / "data"); };
        options.venue.port = 0;
        options.out = &out;
        options.err = &err;
        options.attach = [this](shell::App* app) {
            std::lock_guard lock(mutex);
            running = app;
            if (app == nullptr) ended = true;
            attached.notify_all();
        };
        result = std::async(std::launch::async, [options] { return run_app(options); });
    }
    ~Started() {
        if (!result.valid()) return;
        if (auto* app = wait_running()) app->request_exit(0);
        result.wait();
    }

    fs::path docs() const { return dir.path() / "Documents"; }

    shell::App* wait_running() {
        std::unique_lock lock(mutex);
        attached.wait_for(lock, 30s, [&] { return running != nullptr || ended; });
        return running;
    }

    test::TempDir dir;
    std::ostringstream out, err;
    std::mutex mutex;
    std::condition_variable attached;
    shell::App* running = nullptr;
    bool ended = false;
    std::future<int> result;
};

TEST(Start, a_first_start_makes_database_and_stores_and_registers_the_state_with_both_settings) {
    Started started;
    shell::App* app = started.wait_running();
    ASSERT_NE(app, nullptr) << started.err.str();

    EXPECT_TRUE(fs::is_directory(started.docs() / "Quorvanel/stores"));
    EXPECT_TRUE(fs::is_regular_file(started.docs() / "Quorvanel/database/quorvaneldb.sqlite"));
    auto state = app->try_state<AppState>();
    ASSERT_NE(state, nullptr);
    auto settings = state->db->lock_blocking([](models::Connection& db) {
        return test::rows(db,
                          "SELECT (SELECT count(*) FROM __schema_migrations), * FROM pragma_foreign_keys, "
                          "pragma_busy_timeout");
    });
    EXPECT_EQ(settings, (std::vector<std::vector<std::string>>{{"16", "1", "5000"}}));
    EXPECT_EQ(app->plugin_names(), (std::vector<std::string>{"process", "updater", "fs", "dialog", "log",
                                                             "store", "opener", "http"}));
    EXPECT_NE(app->window("main"), nullptr);
    EXPECT_TRUE(std::regex_search(
        started.out.str(), std::regex(R"(^main window: http://127\.0\.0\.1:\d+/#token=[0-9a-f]{32}\n)")))
        << started.out.str();

    app->request_exit(0);
    EXPECT_EQ(started.result.get(), 0);
}

TEST(Start, the_jury_key_is_kept_from_one_start_to_the_next_readable_by_the_user_alone) {
    test::TempDir shared;
    StartOptions options;
    options.documents = [&] { return std::expected<fs::path, std::string>(shared.path() / "Documents"); };
    options.local_data = [&] { return std::expected<fs::path, std::string>(shared.path() / "data"); };
    auto key_of_a_start = [&]() -> std::string {
        Started started(options);
        shell::App* app = started.wait_running();
        if (app == nullptr) {
            ADD_FAILURE() << started.err.str();
            return "";
        }
        return app->try_state<AppState>()->jury_key;
    };
    const auto first = key_of_a_start();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    EXPECT_EQ(key_of_a_start(), first) << "a restart of the desk made the phones' links out of date";
    fs::path file;
    for (const auto& entry : fs::recursive_directory_iterator(shared.path() / "data"))
        if (entry.path().filename() == "jury-key") file = entry.path();
    ASSERT_FALSE(file.empty()) << "the key is kept nowhere in the data folder";
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // A new key only when its file is gone.
    fs::remove(file);
    const auto renewed = key_of_a_start();
    EXPECT_NE(renewed, first);
    EXPECT_EQ(key_of_a_start(), renewed);
}

TEST(Start, start_up_failures_end_with_status_101_and_their_reason) {
    std::vector<models::EmbeddedMigration> failing(models::EMBEDDED_MIGRATIONS.begin(),
                                                   models::EMBEDDED_MIGRATIONS.end());
    failing[12].up = "INSERT INTO nowhere VALUES (1);";
    struct Case {
        StartOptions options;
        std::string reason;
    };
    std::vector<Case> cases(2);
    cases[0].options.migrations = failing;
    cases[0].reason =
        "error while running the application: Failed to run 2025-10-17-000001_fix_classes with: no such "
        "table: "
        "nowhere";
    cases[1].options.documents = [] {
        return std::expected<fs::path, std::string>(std::unexpected("unknown path"));
    };
    cases[1].reason = "error while running the application: unknown path";
    for (auto& c : cases) {
        Started started(c.options);
        EXPECT_EQ(started.result.get(), FATAL_EXIT);
        EXPECT_NE(started.err.str().find(c.reason), std::string::npos) << started.err.str();
    }
}

TEST(Start, each_missing_program_folder_is_named_with_what_will_not_work) {
    test::TempDir dir;
    const fs::path view = dir.path() / "view", audio = dir.path() / "audio";
    const auto line = [&](const fs::path& folder, std::string_view without) {
        return fmt::format("the folder {} is missing, so {}: the program reads its own files beside its executable",
                           folder.string(), without);
    };
    const std::string pages = line(view, "the venue pages answer 404");
    const std::string sounds = line(audio, "the signal sounds will not play");
    EXPECT_EQ(missing_program_folders(view, audio), (std::vector<std::string>{pages, sounds}));
    fs::create_directory(view);
    EXPECT_EQ(missing_program_folders(view, audio), (std::vector<std::string>{sounds}));
    fs::create_directory(audio);
    EXPECT_EQ(missing_program_folders(view, audio), std::vector<std::string>{});
    // A file of the folder's name is no folder.
    fs::remove(audio);
    std::ofstream(audio) << "";
    EXPECT_EQ(missing_program_folders(view, audio), (std::vector<std::string>{sounds}));
}

TEST(Start, with_the_venue_port_taken_the_state_is_registered_and_the_bind_is_retried) {
    test::TempDir dir;
    auto db = models::Connection::open(dir.path() / "db.sqlite");
    ASSERT_TRUE(db);
    shell::App app;
    httplib::Server squatter;
    int port = squatter.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread squatting([&] { squatter.listen_after_bind(); });
    while (!squatter.is_running()) std::this_thread::sleep_for(1ms);

    auto started = app::start_venue(app, std::move(*db), venue::VenueAddress{"127.0.0.1", port, 20ms});
    auto& server = *started;
    auto state = app.try_state<AppState>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->db->lock_blocking([](models::Connection& c) { return test::column(c, "SELECT 1"); }),
              std::vector<std::string>{"1"});
    // The bind is refused (the port is not shared) and tried again, and refused again while the
    // port stays taken.
    for (int i = 0; i < 2000 && server.failed_binds() < 2; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(server.failed_binds(), 2);
    EXPECT_EQ(server.port(), 0);

    squatter.stop();
    squatting.join();
    for (int i = 0; i < 2000 && server.port() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.port(), port);
}

}  // namespace
}  // namespace quorvanel::app::program_test
