/*
 * Keeps a set of string pairs in memory and mirrors it to one JSON file. The constructor loads the
 * file once; after that, snapshot copies from memory, while set edits a copy, writes it out whole
 * through write_file_atomically and only then adopts it. Both take the same mutex, which set holds
 * through the disk write, so a snapshot waits for it.
 */
#include "shell/web_storage.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shell/app.hpp"
#include "shell/log.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

std::expected<void, std::string> write_file_atomically(const fs::path& file, const std::string& text, unsigned mode) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("cannot make {}: {}", file.parent_path().string(), ec.message()));
    auto temporary = file;
    // Staying in the target's folder keeps the later rename within one filesystem, where it
    // replaces the file in one step.
    temporary += fmt::format(".{}.tmp", random_token().substr(0, 8));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(fmt::format("cannot write {}: {}", temporary.string(), std::strerror(errno)));
    std::size_t written = 0;
    // A write may accept only part: of 10 bytes, if 4 go out, the next call starts at offset 4
    // with 6 left.
    while (written < text.size()) {
        auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // The data is synced before the rename; otherwise a crash could leave the final name on
    // incomplete contents.
    bool ok = written == text.size() && ::fsync(fd) == 0;
    // Saved here because close and unlink may overwrite errno.
    int failure = errno;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
        if (ok) failure = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(fmt::format("cannot write {}: {}", file.string(), std::strerror(failure)));
    }
    // The rename reaches the device with the folder's own entry.
    int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

WebStorage::WebStorage(fs::path file) : file_(std::move(file)) {
    std::ifstream in(file_);
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed or empty text yields a discarded value, which is no object
    // and so fails the check below.
    auto read = nlohmann::json::parse(text.str(), nullptr, false);
    bool strings = read.is_object();
    if (strings)
        for (const auto& [_, value] : read.items()) strings = strings && value.is_string();
    if (!strings) {
        logger("shell")->warn("the web storage file {} holds no object of strings; starting empty", file_.string());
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
    // No value means removal; an absent key is no error, and the file is still rewritten.
    if (value)
        next[key] = std::move(*value);
    else
        next.erase(key);
    auto text = dump_json(next);
    // The limit applies to the whole serialized text, keys and JSON punctuation included.
    if (text.size() > WEB_STORAGE_QUOTA)
        return std::unexpected(std::string("the web storage quota has been exceeded"));
    // The file first: a change answered as done is on disk, and a failed write changes nothing.
    if (auto written = write_file_atomically(file_, text); !written) return written;
    items_ = std::move(next);
    return {};
}

}  // namespace quorvanel::shell
