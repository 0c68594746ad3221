#include "src/database_start.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include "runtime/log.hpp"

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

// How far the local clock went back when it last repeated the reading it shows at `now`: the
// hour (or half hour) that comes twice when the clocks are put back. 0 when the reading is the
// first of its kind, as every reading outside that hour is. The earlier instant that read the same
// is `now` less the offset it had above today's; it is looked for a half hour, one and two hours
// back, which covers every change a time zone makes.
[[nodiscard]] long local_reading_repeats_by(std::time_t now, const std::tm& local) {
    for (const std::time_t back : {1800, 3600, 7200}) {
        const std::time_t probe = now - back;
        std::tm then{};
        localtime_r(&probe, &then);
        const long gained = then.tm_gmtoff - local.tm_gmtoff;
        if (gained <= 0) continue;
        const std::time_t same = now - gained;
        std::tm earlier{};
        localtime_r(&same, &earlier);
        if (earlier.tm_gmtoff - local.tm_gmtoff == gained) return gained;
    }
    return 0;
}

// The stamp a backup's name starts from: the local time, "%Y-%m-%d_%H-%M-%S". In the hour the
// clocks put back, the second time round reads as the first did; its names carry the UTC offset
// after the hour ("2025-10-26_02_UTC+0100-00-03"), so that sorted by name they follow the backups
// of the first time round ("2025-10-26_02-59-25") and come before the next hour's. Every other
// hour keeps the plain names.
[[nodiscard]] std::string backup_stamp(std::chrono::system_clock::time_point at) {
    const std::time_t now = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&now, &local);
    char date_and_hour[16];
    std::strftime(date_and_hour, sizeof date_and_hour, "%Y-%m-%d_%H", &local);
    char minutes_and_seconds[8];
    std::strftime(minutes_and_seconds, sizeof minutes_and_seconds, "%M-%S", &local);
    if (local_reading_repeats_by(now, local) == 0)
        return fmt::format("{}-{}", date_and_hour, minutes_and_seconds);
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    return fmt::format("{}_UTC{}{:02}{:02}-{}", date_and_hour, offset < 0 ? '-' : '+', minutes / 60,
                       minutes % 60, minutes_and_seconds);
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

    auto log = runtime::logger("src");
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
    if (db) runtime::logger("src")->info("database opened at {}", file.string());
    return db;
}

std::expected<fs::path, AppError> backup_database(models::Connection& db, const fs::path& documents) {
    // The precise clock, not time(): glibc's time() reads a coarse clock that can stay a few
    // milliseconds in the previous second, so a backup made just after another one's second has ended
    // could still take its name.
    const std::string name = backup_stamp(std::chrono::system_clock::now());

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
