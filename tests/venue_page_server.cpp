// The venue server for the browser tests: the real start-up over a fresh Documents folder whose
// stores hold a kata match (jury 2 locked) and a kumite match, the stream pages following the
// kumite one. Prints "port <port> keys <jury 1's key> ... <jury 7's>" and serves until its standard
// input closes; each line it reads there, {"store": name, "state": {...}}, is patched into that store
// as the operator window would, and answered "patched" (or "refused: <reason>").
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "src/app_state.hpp"
#include "src/database_start.hpp"
#include "src/program.hpp"
#include "venue/jury_keys.hpp"
#include "venue/relays/device_relays.hpp"

namespace app = quorvanel::app;
namespace venue = quorvanel::venue;
namespace shell = quorvanel::shell;
using Json = nlohmann::json;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: venue_page_server <view folder>\n";
        return 2;
    }
    // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/quorvanel-pages-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::filesystem::path documents = pattern;
    auto folder = documents / "Quorvanel" / "stores";
    std::filesystem::create_directories(folder);
    {
        // What uses the folder lives in this block, so it is destroyed before the folder is
        // removed at the end.
        auto stores = std::make_shared<shell::StateStores>(folder);
        Json scores = Json::array();
        // i counts from 0, so i == 1 locks the second of the seven rows, jury 2's.
        for (int i = 0; i < 7; ++i)
            scores.push_back({{"id", nullptr}, {"value", nullptr}, {"locked", i == 1}});
        // The stores are filled before the server starts, so a page's first read already finds the
        // matches.
        static_cast<void>(stores->patch(
            "kataMatch",
            {{"active", "aka"},
             {"type", "single"},
             {"aka",
              {{"scores", scores},
               {"participant", {{"name", "Ann Lee"}, {"school", "North Dojo"}, {"contingent", "North"}}},
               {"kata", "Unsu"}}}}));
        static_cast<void>(stores->patch(
            "kumiteMatch",
            {{"aka",
              {{"participant", {{"name", "Aka Fighter"}, {"contingent", "East"}}},
               {"score", 3},
               {"penalty", "c1"}}},
             {"ao", {{"participant", {{"name", "Ao Fighter"}, {"contingent", "West"}}}, {"score", 1}}}}));
        static_cast<void>(stores->patch(
            "timerPanel",
            {{"show", true}, {"startTime", 180000}, {"remainingTime", 180000}, {"end", nullptr}}));
        static_cast<void>(stores->patch(
            "panelMeta", {{"eventClass", "Kumite -60"}, {"match", "Match 4"}, {"tatami", "Tatami 2"}}));

        // The callback captures `documents` by reference, so that variable is declared outside the
        // block and outlives the application.
        shell::App application(shell::AppOptions{
            .workers = 4,
            .documents = [&] { return std::expected<std::filesystem::path, std::string>(documents); }});
        venue::manage_stores(application, stores);
        auto db = app::start_database(documents);
        if (!db) {
            std::cerr << db.error().text() << "\n";
            return 1;
        }
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The
        // database is moved in and db is not to be used afterwards.
        auto started =
            app::start_venue(application, std::move(*db),
                             venue::VenueAddress{.host = "127.0.0.1", .port = 0, .view_root = argv[1]});
        // The port reads 0 until the server has bound; printing before the wait below ends would
        // announce port 0.
        auto& server = *started;
        while (server.port() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto state = application.try_state<app::AppState>();
        // Set before the port line is printed, so a page opened from that line finds its followed
        // match in place.
        state->followed_store->follow("kumiteMatch");
        std::cout << "port " << server.port() << " keys";
        for (std::int32_t jury = venue::FIRST_JURY; jury <= venue::LAST_JURY; ++jury)
            std::cout << " " << venue::jury_key(server.jury_key(), jury);
        // std::endl flushes; in a pipe the line could otherwise stay buffered while the test waits
        // for it.
        std::cout << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            // With exceptions off, broken JSON gives a discarded value, which is not an object and
            // so is refused like any other wrong line. The checks run left to right: {"store": 5,
            // "state": {}} passes the first two and is refused at is_string.
            auto change = Json::parse(line, nullptr, false);
            if (!change.is_object() || !change.contains("store") || !change["store"].is_string() ||
                !change.contains("state")) {
                std::cout << "refused: not a store change" << std::endl;
                continue;
            }
            // The shape of the state is not checked here; when patch fails, its message becomes
            // the answer.
            auto patched = stores->patch(change["store"].get<std::string>(), change["state"], "controller");
            std::cout << (patched ? std::string("patched") : "refused: " + patched.error().message)
                      << std::endl;
        }
    }
    std::filesystem::remove_all(documents);
    return 0;
}
