// Start-up in-process: the first start on an empty Documents folder, fatal start-up failures, and a
// venue port that is taken.
#include "src/program.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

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
        // The product's port is for the product: a test's start takes a free one, or the one it names.
        if (options.venue.port == venue::VenueAddress{}.port) options.venue.port = 0;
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
    EXPECT_EQ(settings, (std::vector<std::vector<std::string>>{{"18", "1", "5000"}}));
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

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A free loopback port of this moment, for a start that must be reached at a port known beforehand.
int free_port() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

TEST(Start, a_key_file_that_is_a_link_a_fifo_a_device_or_readable_by_others_never_stops_the_start) {
    constexpr auto KEPT = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string what;
        // Lays out the data folder's key files; `outside` is a file of the user's elsewhere.
        std::function<void(const fs::path& key, const fs::path& outside)> lay_out;
        bool key_kept;
    };
    const std::vector<Case> cases = {
        {"the temporary file a link to another file",
         [](const fs::path& key, const fs::path& outside) {
             fs::path temporary = key;
             temporary += ".tmp";
             fs::create_symlink(outside, temporary);
         },
         false},
        {"a key readable by others",
         [&](const fs::path& key, const fs::path&) {
             std::ofstream(key) << KEPT << "\n";
             fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
         },
         true},
        {"a FIFO", [](const fs::path& key, const fs::path&) { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); },
         false},
        {"a link to /dev/zero",
         [](const fs::path& key, const fs::path&) { fs::create_symlink("/dev/zero", key); }, false},
        {"a link to a key",
         [&](const fs::path& key, const fs::path& outside) {
             std::ofstream(outside) << KEPT << "\n";
             fs::create_symlink(outside, key);
         },
         false},
        {"a file of a megabyte",
         [](const fs::path& key, const fs::path&) { std::ofstream(key) << std::string(1 << 20, 'a'); },
         false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto folder = dir.path() / "data" / "com.quorvanel.app";
        fs::create_directories(folder);
        const auto key_file = folder / "jury-key";
        const auto outside = dir.path() / "outside.txt";
        std::ofstream(outside) << "the user's own file\n";
        fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
        c.lay_out(key_file, outside);
        const auto outside_text = read_file(outside);

        StartOptions options;
        options.documents = [&] { return std::expected<fs::path, std::string>(dir.path() / "Documents"); };
        options.local_data = [&] { return std::expected<fs::path, std::string>(dir.path() / "data"); };
        options.venue.host = "127.0.0.1";
        options.venue.port = free_port();
        Started started(options);
        shell::App* app = started.wait_running();
        ASSERT_NE(app, nullptr) << c.what << ": " << started.err.str();
        // The venue server listens: any answer of it will do.
        httplib::Client venue("127.0.0.1", options.venue.port);
        venue.set_connection_timeout(1s);
        bool listening = false;
        for (int i = 0; i < 200 && !listening; ++i) {
            listening = static_cast<bool>(venue.Get("/jury-panel"));
            if (!listening) std::this_thread::sleep_for(25ms);
        }
        EXPECT_TRUE(listening) << c.what;
        const auto key = app->try_state<AppState>()->jury_key;
        EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << c.what;
        EXPECT_EQ(key == KEPT, c.key_kept) << c.what;
        const auto status = fs::symlink_status(key_file);
        EXPECT_EQ(status.type(), fs::file_type::regular) << c.what;
        EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
            << c.what;
        EXPECT_EQ(read_file(key_file), key + "\n") << c.what;
        EXPECT_EQ(read_file(outside), outside_text) << c.what << ": the linked file was written";
        EXPECT_EQ(
            fs::status(outside).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
            << c.what;
        app->request_exit(0);
        EXPECT_EQ(started.result.get(), 0) << c.what;
    }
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
