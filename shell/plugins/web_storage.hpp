#pragma once
// The pages' local storage, kept natively: the bridge's port, and so the pages' origin, changes at
// every start, so the browser's own storage would be empty after a restart. One JSON object of
// strings shared by every window, read whole at page start, changed through the bridge and written
// atomically (temporary file, flushed, renamed) to a file in the application's data folder.

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace quorvanel::shell {

inline constexpr std::string_view WEB_STORAGE_CHANGE_EVENT = "web-storage://change";
// What a browser grants one origin; a page cannot fill the disk through it.
inline constexpr std::size_t WEB_STORAGE_QUOTA = 5 * 1024 * 1024;

class WebStorage {
  public:
    // Reads `file` when it holds a JSON object of strings; otherwise starts empty and leaves the file
    // as it is until the first change, which moves it aside as `<file>.damaged-<local time>` (logged)
    // before writing in its place. An empty path (no folder for the program's data) keeps the items in
    // memory only: never a file relative to the working folder.
    explicit WebStorage(std::filesystem::path file);

    [[nodiscard]] nlohmann::json snapshot() const;
    // Changes one key (nothing for a value: removes it) and writes the file before answering.
    [[nodiscard]] std::expected<void, std::string> set(const std::string& key,
                                                       std::optional<std::string> value);

  private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json items_ = nlohmann::json::object();
    bool damaged_ = false;  // the unreadable file is still in place
};

// Writes `text` to `file` through a temporary file beside it (`<file>.tmp`, the same for every write,
// so a crash leaves no more than that one) that is flushed to the device and then renamed over it,
// so the file holds either the old or the new whole text, with `mode` (an old file's mode is not
// kept). The temporary file is always made new (`O_CREAT|O_EXCL|O_NOFOLLOW`): whatever a crash or
// another program left under its name, a link included, is removed and never written through.
// Writers of files in the same folder, in this process or another, take turns.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& file,
                                                                     const std::string& text,
                                                                     unsigned mode = 0600);

}  // namespace quorvanel::shell
