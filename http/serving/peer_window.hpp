#pragma once
// What the kernel says of a connection's peer (TCP_INFO). The kernel's own description of it is
// newer than the C library's, and the two cannot be included together: its one source includes the
// kernel's alone, and is compiled on its own.

#include <cstdint>
#include <optional>

namespace quorvanel::http::serving {

// The bytes the peer has acknowledged, and the right edge of the window it offers (those bytes and
// the room it announces past them). The edge moves on only as the peer makes room, by reading or
// because its buffers still have plenty: a peer whose program has stopped reading acknowledges what
// still fits and then holds its edge still, however open its window still looks.
struct PeerWindow {
    std::uint64_t acknowledged = 0;
    std::uint64_t edge = 0;
};

// Of the connected TCP socket `fd`; none when the kernel does not say.
[[nodiscard]] std::optional<PeerWindow> peer_window(int fd);

}  // namespace quorvanel::http::serving
