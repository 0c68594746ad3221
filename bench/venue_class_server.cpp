// The venue server over a database holding one kata class of 128 nodes (five jury scores each), for
// measuring the class route against a static file server (bench/event_class_vs_nginx.sh). Prints
// "port <port> class <id>" and serves until its standard input closes. With the argument "writing" a
// jury score of the class is written every 100 ms, under the database lock as a command writes it.
#include <stdlib.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "src/app_state.hpp"
#include "src/database_start.hpp"
#include "src/program.hpp"

namespace app = quorvanel::app;
namespace venue = quorvanel::venue;
namespace shell = quorvanel::shell;

constexpr int NODES = 128;
constexpr int JURIES = 5;

int main(int argc, char** argv) {
    const bool writing = argc > 1 && std::string_view(argv[1]) == "writing";
    char pattern[] = "/tmp/quorvanel-class-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::filesystem::path documents = pattern;
    {
        shell::App application(shell::AppOptions{
            .workers = 4,
            .documents = [&] { return std::expected<std::filesystem::path, std::string>(documents); }});
        auto db = app::start_database(documents);
        if (!db) {
            std::cerr << db.error().text() << "\n";
            return 1;
        }
        std::string sql =
            "BEGIN;"
            "INSERT INTO events VALUES (1, 'Open', 'single', '2023', '2025-03-01 09:00:00', NULL);"
            "INSERT INTO event_classes (id, event_id, name, type, category, sub_category, checksum)"
            " VALUES (20, 1, 'Kata', 'kata', 'single', 'female', 'c20');"
            "INSERT INTO kata_tournaments VALUES ('pool', 20, 1, 0, 'x');";
        for (int n = 0; n < NODES; ++n) {
            sql += fmt::format(
                "INSERT INTO kata_brackets (id, kata_tournament_id, type_, match_num, athlete_name, "
                "athlete_school,"
                " athlete_contingent, total_score) VALUES ('node-{0}', 'pool', 'athlete', {0}, 'Athlete {0}',"
                " 'School {0}', 'Contingent {0}', 23.5);",
                n);
            for (int j = 1; j <= JURIES; ++j)
                sql += fmt::format(
                    "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, atlh)"
                    " VALUES ('s-{0}-{1}', {1}, 'node-{0}', 7.5, 8.0);",
                    n, j);
        }
        sql += "COMMIT;";
        if (auto done = db->exec(sql); !done) {
            std::cerr << done.error().text() << "\n";
            return 1;
        }
        auto started = app::start_venue(application, std::move(*db),
                                        venue::VenueAddress{.host = "127.0.0.1", .port = 0});
        auto& server = *started;
        while (server.port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::atomic<bool> done = false;
        std::thread writer([&] {
            auto state = application.try_state<app::AppState>();
            for (int n = 0; writing && !done; ++n) {
                state->db->lock_blocking([&](quorvanel::models::Connection& db) {
                    (void)db.exec(fmt::format("UPDATE kata_bracket_scores SET tech = {} WHERE id = 's-0-1'",
                                              7.0 + (n % 10) / 10.0));
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        std::cout << "port " << server.port() << " class 20" << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        done = true;
        writer.join();
    }
    std::filesystem::remove_all(documents);
    return 0;
}
