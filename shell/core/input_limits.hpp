#pragma once
// The shell names the input limits without a qualifier, as it always has; they live in runtime/ so
// that the venue server, which sees nothing of the shell, bounds its input the same way.

#include "runtime/input_limits.hpp"

namespace quorvanel::shell {

using runtime::excerpt;
using runtime::MAX_JSON_DEPTH;
using runtime::MAX_QUOTED_INPUT;
using runtime::nests_deeper_than;
using runtime::parse_json;

}  // namespace quorvanel::shell
