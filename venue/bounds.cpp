/*
 * Turns the venue's bounds into one line of text for the start-up log.
 */
#include "venue/bounds.hpp"

#include <fmt/format.h>

namespace quorvanel::venue {

namespace {

// The cast drops any part of a second: 1500 ms reads as 1.
long long seconds(std::chrono::milliseconds span) {
    return std::chrono::duration_cast<std::chrono::seconds>(span).count();
}

}  // namespace

std::string bounds_line(const VenueBounds& bounds) {
    const auto& serving = bounds.serving;
    // The twelve values fill the placeholders by position, so a change to the text needs the same
    // change in the arguments. The defaults read "streams at most 256, 64 kept for the juries, 8 a
    // jury".
    return fmt::format(
        "venue connections at most {}, {} from one address; a header within {} s, a body within {} s, "
        "idle connections closed after {} s; streams at most {}, {} kept for the juries, {} a jury, "
        "{} from one address; a keep-alive every {} ms; a score decided within {} ms; shared "
        "answers at most one every {} ms",
        serving.total, serving.per_address, seconds(serving.header_deadline), seconds(serving.body_deadline),
        seconds(serving.idle_timeout), bounds.max_streams, bounds.jury_streams, bounds.streams_per_jury,
        bounds.streams_per_address, bounds.keep_alive_interval.count(), bounds.decision_limit.count(),
        bounds.answer_interval.count());
}

}  // namespace quorvanel::venue
