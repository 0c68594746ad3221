#include "src/database_start.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "shell/core/log.hpp"

namespace quorvanel::app {

namespace fs = std::filesystem;

std::string make_busy_timeout_query() {
    return "PRAGMA busy_timeout = 5000;";
}

fs::path database_dir(const fs::path& documents) {
    return documents / "Quorvanel/database";
}

fs::path database_file(const fs::path& documents) {
    return database_dir(documents) / "quorvaneldb.sqlite";
}

namespace {

[[nodiscard]] std::expected<void, AppError> create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(AppError::io(ec.message()));
    return {};
}

// The journal settings of every connection to the file; the log is switched on before anything is
// written, so the migrations' commit is already one sync of the log.
[[nodiscard]] std::expected<void, AppError> set_journal(models::Connection& db) {
    if (auto mode = db.execute_once(JOURNAL_MODE_QUERY); !mode)
        return std::unexpected(AppError::query(mode.error()));
    if (auto sync = db.execute_once(SYNCHRONOUS_QUERY); !sync)
        return std::unexpected(AppError::query(sync.error()));
    return {};
}

// Claims a name of its own in `folder`: "<stamp>.sqlite", else "<stamp>-2.sqlite", "<stamp>-3.sqlite"
// and on, by creating it empty with O_EXCL, so that two backups in one second (of this program or of
// another copy on the same folder) never pick the same file. VACUUM INTO writes into an empty file.
[[nodiscard]] std::expected<fs::path, AppError> reserve_backup_file(const fs::path& folder,
                                                                    const std::string& stamp) {
    for (int number = 1;; ++number) {
        const fs::path file =
            folder / (number == 1 ? stamp + ".sqlite" : fmt::format("{}-{}.sqlite", stamp, number));
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return file;
        }
        if (errno != EEXIST)
            return std::unexpected(AppError::io(std::error_code(errno, std::generic_category()).message()));
    }
}

}  // namespace

std::expected<void, AppError> run_migrations(const fs::path& path,
                                             std::span<const models::EmbeddedMigration> migrations) {
    if (auto made = create_folder(path.parent_path()); !made) return made;

    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // An empty file is what the engine takes for a new database; an existing one is not touched.
        std::ofstream created(path, std::ios::binary);
        if (!created)
            return std::unexpected(AppError::io(std::error_code(errno, std::generic_category()).message()));
    }

    auto db = models::Connection::open(path);
    if (!db) return std::unexpected(AppError::connection(db.error().message));
    // Another copy of the program on the same file may be writing: its lock is waited for here too.
    if (auto timeout = db->execute_once(make_busy_timeout_query()); !timeout)
        return std::unexpected(AppError::migration(timeout.error().text()));
    // A file that is no database fails here first, and is left as it was.
    if (auto journal = set_journal(*db); !journal)
        return std::unexpected(AppError::migration(journal.error().text()));

    auto applied = models::run_pending_migrations(*db, migrations);
    if (!applied) return std::unexpected(AppError::migration(applied.error().text()));

    auto log = shell::logger("src");
    if (applied->empty()) {
        log->info("database schema is up to date");
    } else {
        for (const auto& version : *applied) log->info("applied migration {}", version);
    }
    return {};
}

std::expected<models::Connection, AppError> open_app_connection(const fs::path& path) {
    auto db = models::Connection::open(path);
    if (!db) return std::unexpected(AppError::connection(db.error().message));
    if (auto journal = set_journal(*db); !journal) return std::unexpected(journal.error());
    if (auto on = db->execute_once(FOREIGN_KEYS_QUERY); !on)
        return std::unexpected(AppError::query(on.error()));
    if (auto timeout = db->execute_once(make_busy_timeout_query()); !timeout) {
        return std::unexpected(AppError::query(timeout.error()));
    }
    return std::move(*db);
}

std::expected<models::Connection, AppError> start_database(
    const fs::path& documents, std::span<const models::EmbeddedMigration> migrations) {
    const fs::path file = database_file(documents);
    if (auto made = create_folder(database_dir(documents)); !made) return std::unexpected(made.error());
    if (auto migrated = run_migrations(file, migrations); !migrated) return std::unexpected(migrated.error());
    auto db = open_app_connection(file);
    if (db) shell::logger("src")->info("database opened at {}", file.string());
    return db;
}

std::expected<fs::path, AppError> backup_database(models::Connection& db, const fs::path& documents) {
    // The precise clock, not time(): glibc's time() reads a coarse clock that can stay a few
    // milliseconds in the previous second, so a backup made just after another one's second has ended
    // could still take its name.
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &local);

    const fs::path folder = database_dir(documents) / "backups";
    if (auto made = create_folder(folder); !made) return std::unexpected(made.error());
    auto file = reserve_backup_file(folder, name);
    if (!file) return std::unexpected(file.error());

    // The path is bound, never spliced into the text, so no character of it can change the statement.
    auto copied = [&]() -> std::expected<void, AppError> {
        auto stmt = db.prepare("VACUUM INTO ?");
        if (!stmt) return std::unexpected(AppError::query(stmt.error()));
        if (auto bound = stmt->bind_text(1, file->string()); !bound)
            return std::unexpected(AppError::query(bound.error()));
        if (auto stepped = stmt->step(); !stepped) return std::unexpected(AppError::query(stepped.error()));
        return {};
    }();
    if (!copied) {
        // An empty file left behind would only hold the name.
        std::error_code ignored;
        fs::remove(*file, ignored);
        return std::unexpected(copied.error());
    }
    return *file;
}

}  // namespace quorvanel::app
