#include "shell/core/paths.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace quorvanel::shell {

namespace {

constexpr const char* UNKNOWN_PATH = "unknown path";

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The value of `XDG_DOCUMENTS_DIR="$HOME/..."` in user-dirs.dirs: only "$HOME/"-relative or absolute
// paths are allowed there, written in double quotes.
std::optional<std::filesystem::path> user_dirs_entry(const std::filesystem::path& home) {
    std::filesystem::path config = env("XDG_CONFIG_HOME").value_or((home / ".config").string());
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
    if (auto dir = env("XDG_DOCUMENTS_DIR")) return std::filesystem::path(*dir);
    auto home = env("HOME");
    if (!home) return std::unexpected(std::string(UNKNOWN_PATH));
    if (auto dir = user_dirs_entry(*home)) return *dir;
    return std::filesystem::path(*home) / "Documents";
}

std::expected<std::filesystem::path, std::string> local_data_dir() {
    if (auto dir = env("XDG_DATA_HOME")) return std::filesystem::path(*dir);
    auto home = env("HOME");
    if (!home) return std::unexpected(std::string(UNKNOWN_PATH));
    return std::filesystem::path(*home) / ".local" / "share";
}

}  // namespace quorvanel::shell
