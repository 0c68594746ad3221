#pragma once
// The program's log: one line per message, "[date][time][target][LEVEL] message", in UTC.

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace quorvanel::shell {

// The logger of one target (a module path such as "app_lib::migration"); all share the same sinks.
[[nodiscard]] std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace quorvanel::shell
