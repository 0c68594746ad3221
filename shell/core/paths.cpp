#include "shell/core/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

namespace quorvanel::shell {

namespace {

constexpr const char* UNKNOWN_PATH = "unknown path";

// A folder named by the environment. Only an absolute path counts: a relative one would put the
// program's files under whatever folder it was started from, and the XDG rules say to ignore it.
std::optional<std::filesystem::path> env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// $HOME, else the home folder of the user's entry in the password database, as the platform's own
// programs find it when the environment has none.
std::optional<std::filesystem::path> home_dir() {
    if (auto home = env_folder("HOME")) return home;
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

// The value of `XDG_DOCUMENTS_DIR="$HOME/..."` in user-dirs.dirs: only "$HOME/"-relative or absolute
// paths are allowed there, written in double quotes.
std::optional<std::filesystem::path> user_dirs_entry(const std::filesystem::path& home) {
    std::filesystem::path config = env_folder("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME")) return home / std::filesystem::path(value.substr(5)).relative_path();
        if (value.starts_with("/")) return std::filesystem::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::filesystem::path, std::string> documents_dir() {
    if (auto dir = env_folder("XDG_DOCUMENTS_DIR")) return *dir;
    auto home = home_dir();
    if (!home) return std::unexpected(std::string(UNKNOWN_PATH));
    if (auto dir = user_dirs_entry(*home)) return *dir;
    return *home / "Documents";
}

std::expected<std::filesystem::path, std::string> local_data_dir() {
    if (auto dir = env_folder("XDG_DATA_HOME")) return *dir;
    auto home = home_dir();
    if (!home) return std::unexpected(std::string(UNKNOWN_PATH));
    return *home / ".local" / "share";
}

std::filesystem::path program_files_folder(const std::filesystem::path& executable) {
    return (executable.parent_path() / ".." / "share" / "quorvanel").lexically_normal();
}

}  // namespace quorvanel::shell
