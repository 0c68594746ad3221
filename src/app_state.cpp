#include "src/app_state.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <expected>
#include <memory>
#include <utility>

#include "runtime/log.hpp"
#include "shell/core/app.hpp"
#include "shell/plugins/web_storage.hpp"

namespace quorvanel::app {

namespace {

constexpr auto JURY_KEY_FILE = "jury-key";

// A key as made here: 128 bits in lower-case hex.
bool is_jury_key(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
}

// A key file is a few bytes; a larger one is not the key (and is not read whole).
constexpr std::size_t SECRET_FILE_LIMIT = 4096;

// The text of a secret file, read as a careful program reads a private key: a regular file only,
// opened without following a link and without waiting (a FIFO or a device is refused, not read), of
// a few bytes at most. A file that others may read is made the user's alone, with a warning. The
// error is an errno value (ENOENT: there is none).
[[nodiscard]] std::expected<std::string, int> read_secret(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(errno);
    struct stat held {};
    std::expected<std::string, int> result = std::unexpected(0);
    if (::fstat(fd, &held) != 0) {
        result = std::unexpected(errno);
    } else if (!S_ISREG(held.st_mode)) {
        result = std::unexpected(EINVAL);
    } else if (static_cast<std::size_t>(held.st_size) > SECRET_FILE_LIMIT) {
        result = std::unexpected(EFBIG);
    } else {
        if ((held.st_mode & 077) != 0) {
            runtime::logger("src")->warn("{} was readable by others; it is made readable by the user alone",
                                         file.string());
            ::fchmod(fd, 0600);
        }
        std::string text(SECRET_FILE_LIMIT + 1, '\0');
        std::size_t got = 0;
        for (;;) {
            auto n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
            if (got == text.size()) break;
        }
        text.resize(got);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        result = got > SECRET_FILE_LIMIT ? std::expected<std::string, int>(std::unexpected(EFBIG))
                                         : std::expected<std::string, int>(std::move(text));
    }
    ::close(fd);
    return result;
}

// Why a secret file was not used, in words: ELOOP, EINVAL and EFBIG are `read_secret`'s own.
std::string refused_secret_text(int number) {
    switch (number) {
        case ELOOP:
            return "it is a link";
        case EINVAL:
            return "it is no regular file";
        case EFBIG:
            return "it is larger than a key";
        default:
            return std::strerror(number);
    }
}

}  // namespace

AppState make_app_state(models::Connection db, const Feeds& feeds, runtime::WorkerPool& pool,
                        std::string jury_key, std::shared_ptr<FollowedStore> followed_store) {
    return AppState{
        std::make_shared<DbLock>(std::move(db), pool),
        feeds.jury_out,
        feeds.jury_panels,
        feeds.panel_out,
        followed_store ? std::move(followed_store) : std::make_shared<FollowedStore>(),
        jury_key.empty() ? shell::random_token() : std::move(jury_key),
    };
}

std::string kept_jury_key(const std::filesystem::path& folder) {
    auto log = runtime::logger("src");
    if (folder.empty()) {
        log->warn("no data folder: the jury links last for this run only");
        return shell::random_token();
    }
    const auto file = folder / JURY_KEY_FILE;
    auto kept = read_secret(file);
    if (kept && is_jury_key(*kept)) return *kept;
    if (kept || kept.error() != ENOENT)
        log->warn(
            "the jury key in {} cannot be used ({}); a new one replaces it: every jury phone needs its "
            "new QR code from the network panel",
            file.string(), kept ? std::string("it holds no key") : refused_secret_text(kept.error()));
    auto key = shell::random_token();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (auto written = shell::write_file_atomically(file, key + "\n", 0600); !written)
        log->warn("the jury key could not be kept in {}: {}; the jury links last for this run only",
                  file.string(), written.error());
    return key;
}

}  // namespace quorvanel::app
