#pragma once
// The application entry: start-up (stores folder, plugins, log, dispatcher, hooks, the built-in
// configuration), the setup hook that opens the database and starts the web server, and the life of
// the process until an exit is requested.

#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/db/migrations.hpp"
#include "models/db/sqlite.hpp"
#include "shell/core/app.hpp"
#include "shell/windows/desktop/desktop.hpp"
#include "src/app_error.hpp"
#include "src/sound.hpp"
#include "venue/relays/venue_server_thread.hpp"

namespace quorvanel::app {

// The exit status of a start-up that failed.
inline constexpr int FATAL_EXIT = 101;

// Internal seams of the start-up, for tests; the product runs with the defaults.
struct StartOptions {
    shell::DocumentsResolver documents;  // the XDG Documents folder when empty
    std::function<std::expected<std::filesystem::path, std::string>()>
        local_data;  // XDG_DATA_HOME when empty
    venue::VenueAddress venue;
    std::filesystem::path sounds = std::filesystem::path(SOUND_FOLDER);  // the signal sounds' folder
    std::span<const models::EmbeddedMigration> migrations = models::EMBEDDED_MIGRATIONS;
    std::ostream* out = nullptr;  // standard output when null
    std::ostream* err = nullptr;  // standard error when null
    // Told of the running application once its windows are open, and with nullptr before it goes.
    std::function<void(shell::App*)> attach;
    // The online event service's base address; the build's setting when empty.
    std::string service_base;
    // Asked for once a restart request has passed the check; the application then exits and the
    // process entry starts the program anew.
    std::function<void()> restart;
    // The updater's public key (the build's setting when empty) and the executable an update
    // replaces (the running one when empty).
    std::string updater_pubkey;
    std::filesystem::path executable;
    // The version the updater asks the feed for and compares with; the program's own when empty.
    std::string updater_version;
    // The certificates the service's is checked against (a test's own authority); the system's
    // when empty.
    std::filesystem::path service_ca;
    // Desktop windows (GTK) instead of headless pages, and what a test watches in them.
    bool desktop = false;
    shell::DesktopSeams desktop_seams;
};

struct SetupOptions {
    venue::VenueAddress venue;
    std::filesystem::path sounds = std::filesystem::path(SOUND_FOLDER);
    std::span<const models::EmbeddedMigration> migrations = models::EMBEDDED_MIGRATIONS;
    // The program's data folder, where the jury key is kept; none: a key for this run only.
    std::filesystem::path app_data = {};
};

// The setup hook: the database folder and file, the migrations, the program's connection with its
// two settings, then the venue's start (start_venue). An unknown Documents folder fails with a
// ShellError.
[[nodiscard]] std::expected<std::unique_ptr<venue::VenueServerThread>, AppError> setup_app(
    shell::App& app, const SetupOptions& options);

// The venue's start: the connection moved behind the database lock with the four feeds as the
// application state, registered at once so that the commands work whatever becomes of the bind, then
// the venue server on its thread.
[[nodiscard]] std::unique_ptr<venue::VenueServerThread> start_venue(shell::App& app, models::Connection db,
                                                                    venue::VenueAddress address = {},
                                                                    std::string jury_key = {});

// The program's own folders (the venue pages, the signal sounds) that are missing: one line each,
// naming the folder looked for and what will not work without it.
[[nodiscard]] std::vector<std::string> missing_program_folders(const std::filesystem::path& view_root,
                                                               const std::filesystem::path& sounds);

// What the program answers before anything of its start-up runs: `--version` ("quorvanel <version>")
// and `--help` (its usage), given anywhere on the command line. Nothing when neither is there.
[[nodiscard]] std::optional<std::string> answer_at_once(int argc, char** argv);

// Runs the application and gives the process exit code: the code of the exit request, or
// FATAL_EXIT when start-up failed (with the message on `err`).
[[nodiscard]] int run_app(const StartOptions& options);

// Seams of the process entry for the test launcher; the product passes the defaults.
struct RunOptions {
    std::string service_base;        // the build's setting when empty
    std::filesystem::path app_data;  // stands in for XDG_DATA_HOME when set
    std::string updater_pubkey;      // the build's setting when empty
    std::string updater_version;     // the program's own version when empty
    std::filesystem::path service_ca;  // the service certificate's authority; the system's when empty
    shell::DesktopSeams desktop;     // what a test watches and does in the desktop windows
};

// The process entry's call: `--version` and `--help` answered at once (answer_at_once), else options
// from the command line (`--headless`; desktop windows when a display is given and it is absent), the
// pages and sounds from the program's own files beside its executable, stop on SIGINT or SIGTERM, and a
// restart request carried out by starting the executable anew with the same arguments: the file at the
// executable's path, which is the new version after an update.
int run(int argc, char** argv, const RunOptions& seams = {});

}  // namespace quorvanel::app
