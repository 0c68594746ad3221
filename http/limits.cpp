/*
 * Raises the process's open-file limit and derives a connection cap from the result.
 */
#include "http/limits.hpp"

#include <sys/resource.h>

#include <algorithm>

namespace quorvanel::http {

namespace {

std::size_t as_count(rlim_t limit) {
    // An unlimited limit becomes 1048576, a finite figure to divide.
    return limit == RLIM_INFINITY ? static_cast<std::size_t>(1) << 20 : static_cast<std::size_t>(limit);
}

}  // namespace

OpenFileLimit raise_open_file_limit() {
    rlimit limit{};
    // Zeros lead `connection_cap` to its least cap.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {0, 0};
    std::size_t before = as_count(limit.rlim_cur);
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return {before, as_count(limit.rlim_cur)};
}

std::size_t connection_cap(std::size_t numerator, std::size_t denominator, const OpenFileLimit& files) {
    std::size_t usable = files.now > RESERVED_DESCRIPTORS ? files.now - RESERVED_DESCRIPTORS : 0;
    // Dividing first rounds down: with 1024 files, 768 are usable, and 3/4 of them gives 576. The
    // denominator must not be zero.
    return std::max(LEAST_CONNECTION_CAP, usable / denominator * numerator);
}

}  // namespace quorvanel::http
