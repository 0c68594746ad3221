#pragma once
// The open-file limit the servers' connections live under. Every connection and every stream is a
// descriptor; a desktop session starts a program with a soft limit of 1024, which a crowd of
// connections from the venue's network would otherwise fill, and the database, the log, the HTTP
// client and the windows would find none left.

#include <cstddef>

namespace quorvanel::http {

struct OpenFileLimit {
    std::size_t before;  // the soft limit the program was started with
    std::size_t now;     // the soft limit in force
};

// Raises the soft open-file limit to the hard one, as servers do at start; gives both figures.
[[nodiscard]] OpenFileLimit raise_open_file_limit();
// The soft open-file limit in force.
[[nodiscard]] std::size_t open_file_limit();

// Descriptors kept out of every server's connections: the database with its log and index, the log
// file, the HTTP client's sockets, the sound device, the windows' own and what the libraries open.
inline constexpr std::size_t RESERVED_DESCRIPTORS = 256;
// The least cap a server gets however low the limit, so that it still serves its own pages.
inline constexpr std::size_t LEAST_CONNECTION_CAP = 32;

// A server's cap on its connections: `numerator`/`denominator` of what `open_files` leaves after
// the reserve. The shares of the servers of one program add up to at most one.
[[nodiscard]] std::size_t connection_cap(std::size_t numerator, std::size_t denominator,
                                         std::size_t open_files = open_file_limit());

}  // namespace quorvanel::http
