#pragma once
// The shell names the program's log without a qualifier, as it always has; the log itself lives in
// runtime/ so that every library below the shell can write to it too.

#include "runtime/log.hpp"

namespace quorvanel::shell {

using runtime::LOG_FILE_LIMIT;
using runtime::logger;
using runtime::start_log_file;

}  // namespace quorvanel::shell
