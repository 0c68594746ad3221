#pragma once
// The updater: asks the release feed whether a newer version exists, downloads the release it names
// (one file, signed as one: the installed tree's program with its pages and sounds as a gzip tar
// archive, behind the shell header scripts/make-release writes)
// next to the running executable, checks its minisign signature against the built-in key, unpacks it
// there, starts its program as `--version`, and only when that answers the offered version puts the
// program and its own files in place of the installed ones, by renames undone on any failure.
// Nothing that did not verify is unpacked; the installation stays whole until the new one is
// complete, verified and known to start.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

// A semantic version: numbers compared as numbers, a pre-release below its release, build
// metadata ignored.
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;
};
[[nodiscard]] std::optional<SemVer> parse_semver(std::string_view text);
[[nodiscard]] std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

// This platform as the feed names it: "<os>-<architecture>", such as "linux-x86_64".
[[nodiscard]] std::string updater_target();

// The executable this process runs, found while it is still the file on disk.
[[nodiscard]] std::expected<std::filesystem::path, std::string> running_executable();

struct UpdaterConfig {
    // Feed addresses, tried in order, with {{target}} and {{current_version}} to fill.
    std::vector<std::string> endpoints;
    std::string pubkey;  // base64 of a minisign public-key file
    std::string current_version;
    std::string target = updater_target();
    // The file an update replaces; the running executable when empty.
    std::filesystem::path executable;
    std::size_t feed_limit = 1024 * 1024;
    std::size_t artifact_limit = std::size_t(1) << 30;
    std::chrono::seconds connect_timeout = std::chrono::seconds(30);
    std::chrono::seconds stall_timeout = std::chrono::seconds(60);
    // However slowly a server trickles, asking the feed ends by `feed_deadline` and a download by
    // `download_deadline` (a large release over a venue's poor line, with room to spare).
    std::chrono::milliseconds feed_deadline = std::chrono::seconds(60);
    std::chrono::milliseconds download_deadline = std::chrono::minutes(30);
    // The release's program must answer --version within this.
    std::chrono::milliseconds start_limit = std::chrono::seconds(10);
};

// A release's parts, as `cmake --install` lays them out under its prefix: the program, and
// the folder of its own files (shell::program_files_folder), whose every entry an update replaces.
inline constexpr std::string_view RELEASE_PROGRAM = "bin/quorvanel";
inline constexpr std::string_view RELEASE_FILES = "share/quorvanel";

// One release for this platform, as the feed describes it.
struct Release {
    std::string version;
    std::string notes;
    std::string date;
    std::string url;
    std::string signature;  // the minisign signature file, as text or base64 of it
};

// The release a description offers to `current`, or nothing when it is not newer.
[[nodiscard]] std::expected<std::optional<Release>, std::string> read_release(
    const nlohmann::json& description, std::string_view target, std::string_view current);

// A download's events, in order: {"event":"Started","data":{"contentLength"?}}, any number of
// {"event":"Progress","data":{"chunkLength"}}, then {"event":"Finished"}.
using DownloadListener = std::function<void(const nlohmann::json& event)>;

class Updater {
  public:
    explicit Updater(UpdaterConfig config);

    // Asks the feed; a newer release is kept for download_and_install, and a check that fails or
    // finds none forgets the one an earlier check found.
    [[nodiscard]] std::expected<std::optional<Release>, std::string> check();
    // Downloads, verifies and installs the release the last check found.
    [[nodiscard]] std::expected<void, std::string> download_and_install(const DownloadListener& listener);
    [[nodiscard]] const std::string& current_version() const { return config_.current_version; }

  private:
    UpdaterConfig config_;
    std::mutex mutex_;
    std::optional<Release> pending_;
    std::atomic<bool> installing_ = false;
};

// Downloads `release` into a new folder beside `executable`, verifies it with `pubkey`, unpacks it
// there, checks that its program starts as the offered version, and puts its program over
// `executable` and its own files over those of shell::program_files_folder(executable). On any
// failure the new folder is removed and the installation is untouched.
[[nodiscard]] std::expected<void, std::string> install_release(const UpdaterConfig& config,
                                                               const Release& release,
                                                               const std::filesystem::path& executable,
                                                               const DownloadListener& listener);

// plugin:updater|check, download_and_install (events to the calling window as "updater://download").
void add_updater_commands(PluginRouter& router, std::shared_ptr<Updater> updater);

inline constexpr std::string_view UPDATER_EVENT = "updater://download";

}  // namespace quorvanel::shell
