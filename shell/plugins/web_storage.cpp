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

std::expected<void, std::string> write_file_atomically(const fs::path& file, const std::string& text,
                                                       unsigned mode) {
    std::error_code ec;
    const auto folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("cannot make {}: {}", folder.string(), ec.message()));
    auto failed = [](const fs::path& what, int number) {
        return std::unexpected(fmt::format("cannot write {}: {}", what.string(), std::strerror(number)));
    };
    // Everything is done relative to the folder as opened, so a folder swapped for a link meanwhile
    // changes nothing here. Writers in this process or another take turns by a lock on the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failed(folder, errno);
    int locked = 0;
    while ((locked = ::flock(dir, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        int number = errno;
        ::close(dir);
        return failed(folder, number);
    }
    // One temporary name per file: a write cut short by a crash leaves at most that one file. What
    // is found under it (a leftover, a link planted to another file, a file readable by others) is
    // removed, never written through: the temporary file is always a new one, made here with the
    // file's mode, and not reached through a link.
    const auto name = file.filename().string();
    const auto temporary = name + ".tmp";
    if (::unlinkat(dir, temporary.c_str(), 0) != 0 && errno != ENOENT) {
        int number = errno;
        ::close(dir);
        return failed(folder / temporary, number);
    }
    int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        int number = errno;
        ::close(dir);
        return failed(folder / temporary, number);
    }
    // The mode as asked, whatever the process's mask.
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ok = ok && written == text.size() && ::fsync(fd) == 0;
    // The rename replaces the name's entry, whatever it was (a link included), and follows nothing.
    if (ok && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) ok = false;
    int failure = errno;
    ::close(fd);
    if (!ok) ::unlinkat(dir, temporary.c_str(), 0);
    // The rename reaches the device with the folder's own entry.
    else
        ::fsync(dir);
    ::close(dir);  // the lock goes with it, after the rename
    if (!ok) return failed(file, failure);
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
