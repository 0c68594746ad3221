#pragma once
// The program's log: one line per message, "[date][time][target][LEVEL] message", in UTC, on standard
// output and, once started, in the log file. Every level is written.

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvanel::runtime {

// The logger of one target (the folder of the code that writes, such as "src::handlers"); all share the same
// outputs.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger(const std::string& target);

// A log file larger than this when the log starts is deleted and begun anew; a smaller one grows,
// and once it reaches the limit while the program runs it becomes the one older file kept
// ("<name>.1<extension>", replacing the one before) and a new file is begun: the log never holds
// more than twice this on the disk, whatever is written.
inline constexpr std::uintmax_t LOG_FILE_LIMIT = 40'000;

// A line that the outside can make the program write at any rate (a device's request the relays
// cannot answer, a refusal): the first is written, then at most one a minute, which says how many
// were left out since the last. One a place that writes such a line.
//
// Use:
//   static runtime::CountedLine cannot_answer;
//   if (auto left_out = cannot_answer.admit()) log->info("... cannot be read{}",
//   runtime::left_out_text(*left_out));
class CountedLine {
  public:
    explicit CountedLine(std::chrono::steady_clock::duration every = std::chrono::minutes(1))
        : every_(every) {}

    // Whether to write the line now: the count of those left out since the last written, or none.
    [[nodiscard]] std::optional<std::uint64_t> admit();

  private:
    std::mutex mutex_;
    const std::chrono::steady_clock::duration every_;
    std::optional<std::chrono::steady_clock::time_point> written_;
    std::uint64_t left_out_ = 0;
};

// The words a counted line ends with: nothing for none, else " (and N more like it since the last)".
[[nodiscard]] std::string left_out_text(std::uint64_t left_out);

// Adds `file` (its folder made when missing) as the second output of every logger, in place of any
// log file started before.
[[nodiscard]] std::expected<void, std::string> start_log_file(const std::filesystem::path& file);

}  // namespace quorvanel::runtime
