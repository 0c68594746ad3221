#pragma once
// A server's bounds, each a field of `Limits` with why it is what it is, and the open-file limit its
// connection cap is taken from. Every connection and every stream is a descriptor; a desktop session
// starts a program with a soft limit of 1024, which a crowd of connections from the venue's network
// would otherwise fill, and the database, the log, the HTTP client and the windows would find none
// left.

#include <chrono>
#include <cstddef>

namespace quorvanel::http {

using namespace std::chrono_literals;

struct Limits {
    // A request's whole header must arrive within this, measured from its first byte: a device that
    // drips a header would otherwise keep its connection for as long as it likes. nginx allows 60 s;
    // a phone on a poor Wi-Fi sends a header in well under a second.
    std::chrono::milliseconds header_deadline = 30s;
    // A body must arrive whole within this once its header is read. The largest body a page sends
    // (a whole draw, a few megabytes) takes a fraction of this even on a slow network.
    std::chrono::milliseconds body_deadline = 60s;
    // A kept-alive connection with no new request ends after this; a page that polls asks far more
    // often, and one that comes back later simply connects again.
    std::chrono::milliseconds idle_timeout = 60s;
    // Each write (an answer, a stream's block) must be taken by the peer within this, or the
    // connection ends: a page that stopped reading must not hold its connection for ever.
    std::chrono::milliseconds write_deadline = 30s;
    // The largest header, in bytes; a larger one answers 431. Far above what a browser sends.
    std::size_t header_limit = 16 * 1024;
    // The largest body a route reads; the route's refusal answers a larger one, before it is read.
    std::size_t body_limit = 64 * 1024;
    // Connections from one address. A connection over the cap is closed at once, unread, so one
    // device cannot take what the others need. An overlay computer runs many pages, each with a
    // stream and a few requests, so the cap stays far above what one real device holds.
    std::size_t per_address = 256;
    // Connections of one address reading a request body at once; the others wait their turn with
    // their bodies unread. The serving threads then give a device that keeps hundreds of
    // connections sending bodies about the I/O of one that sends a few, whatever its count, and the
    // other devices' requests do not queue behind its reads. A phone sends one post at a time and an
    // overlay computer a few; a small body holds its turn for one read.
    std::size_t bodies_per_address = 4;
    // How long a connection may wait for its turn to read its body. The wait is not the peer being
    // slow, so the body deadline only starts with the turn; but it is bounded all the same: past it,
    // the answer is 503 with Retry-After and the connection ends.
    std::chrono::milliseconds body_turn_wait = 30s;
    // Connections in total, streams included; see `connection_cap` for how it is derived. At the cap
    // a new connection takes the place of the one idle longest (waiting for its first byte, or kept
    // alive between requests); it is closed only when none is idle.
    std::size_t total = 1024;
    // What a connection holds of bytes read ahead of the parser: a header, a chunk's size line with
    // its extensions, a trailer. Above the header limit, so that a large header still answers 431;
    // a line or a trailer longer than this answers 400 and ends the connection.
    std::size_t read_buffer = 20 * 1024;
    // The compressed bodies one address may have waiting to be unpacked, besides the one under way. A
    // phone sends one post at a time and an overlay computer a few; a device past this is sending more
    // than the decoder gives it, and is answered 503 at once rather than queued without end: 16 bodies
    // of the largest size are 1 MiB held for the address.
    std::size_t decodings_per_address = 16;
    // How long, and how much, a connection that refused its peer (or sent a WebSocket's close) still
    // takes in of what the peer sends, so that the peer reads the answer rather than a reset. A peer
    // that sends more than this, or for longer, is flooding, and is cut.
    std::chrono::milliseconds linger = 2s;
    std::size_t linger_bytes = 256 * 1024;
    // A feed's send buffer, as asked of the kernel, which doubles it for its own bookkeeping: 256 KiB
    // held for a feed at most, four of the largest batches a feed writes at once and hours of
    // keep-alives. Left to itself the kernel grows the buffer of a peer that does not read to
    // megabytes, all of it held until the cut.
    int feed_send_buffer = 128 * 1024;
    // All a WebSocket's peer may send over one connection. A browser sends a close frame at most; a
    // client that pings now and then stays far below it for days.
    std::size_t websocket_peer_bytes = 64 * 1024;
    // How long a stop waits for the serving threads to close the listener and the connections.
    std::chrono::milliseconds stop_close_wait = 1s;
    // How long a stop waits for routes already running on the pool to finish; one still running past
    // it is waited for all the same, and named in the log.
    std::chrono::milliseconds stop_grace = 5s;
};

struct OpenFileLimit {
    std::size_t before;  // the soft limit the program was started with
    std::size_t now;     // the soft limit in force
};

// A desktop session's soft limit, unraised: the bounds of a server that a test starts on its own.
inline constexpr OpenFileLimit UNRAISED_DESKTOP_LIMIT{.before = 1024, .now = 1024};

// Raises the soft open-file limit to the hard one, as servers do at start; gives both figures. The
// servers' caps are taken from what it gives, so they are built after it.
[[nodiscard]] OpenFileLimit raise_open_file_limit();

// Descriptors kept out of every server's connections: the database with its log and index, the log
// file, the HTTP client's sockets, the sound device, the windows' own and what the libraries open.
inline constexpr std::size_t RESERVED_DESCRIPTORS = 256;
// The least cap a server gets however low the limit, so that it still serves its own pages.
inline constexpr std::size_t LEAST_CONNECTION_CAP = 32;

// A server's cap on its connections: `numerator`/`denominator` of what the raised limit leaves after
// the reserve. The shares of the servers of one program add up to at most one.
[[nodiscard]] std::size_t connection_cap(std::size_t numerator, std::size_t denominator,
                                         const OpenFileLimit& files);

}  // namespace quorvanel::http
