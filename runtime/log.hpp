#pragma once
// The program's log: one line per message, "[date][time][target][LEVEL] message", in UTC, on standard
// output and, once started, in the log file. Every level is written.

#include <spdlog/spdlog.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace quorvanel::runtime {

// The logger of one target (the folder of the code that writes, such as "src::handlers"); all share the same outputs.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger(const std::string& target);

// A log file larger than this when the log starts is deleted and begun anew; a smaller one grows.
inline constexpr std::uintmax_t LOG_FILE_LIMIT = 40'000;

// Adds `file` (its folder made when missing) as the second output of every logger, in place of any
// log file started before.
[[nodiscard]] std::expected<void, std::string> start_log_file(const std::filesystem::path& file);

}  // namespace quorvanel::runtime
