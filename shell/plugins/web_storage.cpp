#include "shell/plugins/web_storage.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/log.hpp"
#include "shell/core/app.hpp"
#include "shell/core/damaged_file.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

std::expected<void, std::string> write_file_atomically(const fs::path& file, const std::string& text, unsigned mode) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("cannot make {}: {}", file.parent_path().string(), ec.message()));
    // One temporary name per file: a write cut short by a crash leaves at most that one file, which
    // the next write takes over. Writers in other processes take turns by a lock on it; one that
    // waited checks that the name still leads to the file it locked, since the writer before it
    // may have renamed that file into place meanwhile.
    auto temporary = file;
    temporary += ".tmp";
    auto failed = [&](const fs::path& what, int number) {
        return std::unexpected(fmt::format("cannot write {}: {}", what.string(), std::strerror(number)));
    };
    int fd = -1;
    for (;;) {
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
        if (fd < 0) return failed(temporary, errno);
        int locked = 0;
        while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            int number = errno;
            ::close(fd);
            return failed(temporary, number);
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(temporary.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            break;
        ::close(fd);
    }
    bool ok = ::ftruncate(fd, 0) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ok = ok && written == text.size() && ::fsync(fd) == 0;
    if (ok && ::rename(temporary.c_str(), file.c_str()) != 0) ok = false;
    int failure = errno;
    if (!ok) ::unlink(temporary.c_str());
    ::close(fd);  // the lock goes with it, after the rename
    if (!ok) return failed(file, failure);
    // The rename reaches the device with the folder's own entry.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

WebStorage::WebStorage(fs::path file) : file_(std::move(file)) {
    if (file_.empty()) {
        runtime::logger("shell::plugins")
            ->warn("no application data folder: the web storage is kept for this run only");
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        std::error_code ec;
        damaged_ = fs::exists(fs::symlink_status(file_, ec));
        if (damaged_)
            runtime::logger("shell::plugins")
                ->warn("the web storage file {} cannot be opened; starting empty", file_.string());
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto read = in.bad() ? nlohmann::json(nlohmann::json::value_t::discarded)
                         : nlohmann::json::parse(text.str(), nullptr, false);
    bool strings = read.is_object();
    if (strings)
        for (const auto& [_, value] : read.items()) strings = strings && value.is_string();
    if (!strings) {
        damaged_ = true;
        runtime::logger("shell::plugins")
            ->warn("the web storage file {} holds no object of strings; starting empty", file_.string());
        return;
    }
    items_ = std::move(read);
}

nlohmann::json WebStorage::snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::expected<void, std::string> WebStorage::set(const std::string& key, std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    auto next = items_;
    if (value)
        next[key] = std::move(*value);
    else
        next.erase(key);
    auto text = dump_json(next);
    if (text.size() > WEB_STORAGE_QUOTA)
        return std::unexpected(std::string("the web storage quota has been exceeded"));
    // A file that could not be read is moved aside, never written over.
    if (damaged_) {
        auto aside = keep_damaged_file(file_);
        if (!aside) return std::unexpected(aside.error());
        if (!aside->empty())
            runtime::logger("shell::plugins")
                ->warn("the web storage file {} could not be read; it is kept as {}", file_.string(),
                       aside->string());
        damaged_ = false;
    }
    if (file_.empty()) {
        items_ = std::move(next);
        return {};
    }
    // The file first: a change answered as done is on disk, and a failed write changes nothing.
    if (auto written = write_file_atomically(file_, text); !written) return written;
    items_ = std::move(next);
    return {};
}

}  // namespace quorvanel::shell
