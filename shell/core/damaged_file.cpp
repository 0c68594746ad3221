/*
 * Moves a file aside under a name made from the local time, with a rename that returns 0 or an
 * errno value, which tells the loop over candidate names whether to stop, report or try the next.
 */
#include "shell/core/damaged_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

std::string local_time_now() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

// Renames without ever replacing `to`: EEXIST when it is there. A file system that cannot refuse
// atomically (EINVAL) is asked first, which leaves only a race with another program.
int rename_unless_taken(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only "not supported" answers go on to the plain rename, which would replace an existing
    // target and so needs the check before it.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::expected<fs::path, std::string> keep_damaged_file(const fs::path& file) {
    const std::string stem = file.string() + ".damaged-" + local_time_now();
    // Files set aside within the same second share the stem, so a taken name leads on to "-2" and
    // at most "-1000". Other errors end the loop, since another name would not help.
    for (int n = 1; n <= 1000; ++n) {
        fs::path aside = n == 1 ? fs::path(stem) : fs::path(fmt::format("{}-{}", stem, n));
        int failure = rename_unless_taken(file, aside);
        if (failure == 0) return aside;
        if (failure == ENOENT) return fs::path();
        if (failure != EEXIST)
            return std::unexpected(
                fmt::format("cannot move {} aside: {}", file.string(), std::strerror(failure)));
    }
    return std::unexpected(fmt::format("cannot move {} aside: every name is taken", file.string()));
}

}  // namespace quorvanel::shell
