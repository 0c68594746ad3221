#pragma once
// Every bound of the venue server in one value, with why each is what it is.

#include <chrono>
#include <cstddef>
#include <string>

#include "http/limits.hpp"

namespace quorvanel::venue {

using namespace std::chrono_literals;

// Every bound the venue server holds, in one value that the program's start-up builds once
// (`venue_bounds`) and the server logs as it starts. The serving layer's own bounds are `serving`;
// the others are the venue's alone (the places of its feeds, kept for juries; how its feeds keep
// alive; how long a score's decision may wait; how often an answer many devices share is given),
// which the bridge, the other server of `http/`, has no use for, so they stay out of `http::Limits`.
// A phone, an overlay and the desk never reach these bounds; one device that misbehaves (or attacks)
// does.
struct VenueBounds {
    // Deadlines, connection caps, the body limit. Connections take three quarters of what the raised
    // open-file limit leaves after the reserve; the bridge takes the rest. Larger bodies answer 413,
    // whatever their encoding, as soon as they pass the body limit; the posted bodies are a few bytes.
    http::Limits serving;
    // Open event streams, both feeds together; one more answers 503 and its connection ends. A venue
    // has a few dozen; a page that reconnects in a loop must not take the connections of every other.
    std::size_t max_streams = 256;
    // Of those, the places only a jury phone's stream may take (the run's key and a jury of the
    // panel): the overlays' streams, however many, leave the phones these. Seven juries need seven,
    // and a phone that reconnects holds its old stream until the server sees it gone.
    std::size_t jury_streams = 64;
    // Of the kept places, those one jury may hold: two phones of one jury (a spare, or a phone and a
    // tablet), each with the feed it reads and the ones it left on a Wi-Fi that dropped (a page opens
    // its feed again every few seconds through a drop, and the server sees the old ones gone only at
    // their cut, 30 s on). Seven juries take 56 at most, so one jury, whoever holds its places, never
    // takes another's.
    std::size_t streams_per_jury = 8;
    // Streams from one address, of both kinds. An overlay computer runs a few pages with one
    // stream each; a device that opens more is broken or hostile, and must not take the places of
    // the others.
    std::size_t streams_per_address = 16;
    // How often a feed sends its keep-alive: a named event, not a comment (a page sees it; a comment
    // never reaches its script), and a page that hears nothing for a few of these intervals takes its
    // feed for dead and opens another. On venue Wi-Fi a link fades without a word; TCP would notice
    // only at its next retransmission, many seconds on.
    std::chrono::milliseconds keep_alive_interval = 500ms;
    // How long a score's decision may wait for the database before the phone is told to send again:
    // well inside the page's own limit of 5 s, so the juror reads the answer rather than "no
    // connection".
    std::chrono::milliseconds decision_limit = 3s;
    // How often a request whose answer goes to many devices (a jury's panel, the overlays' whole
    // state) is answered, however many come: a phone that asks has its panel at once, or within a
    // quarter of a second when another asked just before, which no juror notices; four panels a
    // second are a few KB on the Wi-Fi, where a device asking in a loop once made thousands.
    std::chrono::milliseconds answer_interval = 250ms;
};

// The venue's bounds, built once from what raising the open-file limit gave
// (`http::raise_open_file_limit`).
[[nodiscard]] inline VenueBounds venue_bounds(const http::OpenFileLimit& files) {
    VenueBounds bounds;
    bounds.serving.total = http::connection_cap(3, 4, files);
    bounds.serving.body_limit = 64 * 1024;
    return bounds;
}

// The bounds as the start-up log gives them, on one line.
[[nodiscard]] std::string bounds_line(const VenueBounds& bounds);

}  // namespace quorvanel::venue
