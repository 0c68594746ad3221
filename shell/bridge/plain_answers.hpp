#pragma once
// Every answer of the bridge origin goes out as its route wrote it. The server library, built with
// brotli, would compress each answer of a client that takes "br" at brotli's slowest quality (a large
// class's data then takes most of a second instead of milliseconds); over loopback nothing is saved
// by compressing. The application protocol still sends the interface's stored brotli as it is.

#include <httplib.h>

#include <string>

namespace quorvanel::shell {

// Where the client's Accept-Encoding waits while the library handles the request.
inline constexpr auto KEPT_ACCEPT_ENCODING = "X-Bridge-Accept-Encoding";

// Run before any route: moves the request's Accept-Encoding where the library does not look for it.
inline void keep_answer_uncompressed(const httplib::Request& req) {
    // The request is the library's own object, handed to the handlers read-only.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    headers.erase(KEPT_ACCEPT_ENCODING);
    // The header map ignores case, so this finds "accept-encoding" as well.
    auto [first, last] = headers.equal_range("Accept-Encoding");
    std::string accepted;
    for (auto it = first; it != last; ++it) {
        if (!accepted.empty()) accepted += ",";
        accepted += it->second;
    }
    headers.erase(first, last);
    if (!accepted.empty()) headers.emplace(KEPT_ACCEPT_ENCODING, accepted);
}

// The Accept-Encoding the client sent, whether or not the above has moved it.
inline std::string accepted_encodings(const httplib::Request& req) {
    return req.has_header(KEPT_ACCEPT_ENCODING) ? req.get_header_value(KEPT_ACCEPT_ENCODING)
                                                : req.get_header_value("Accept-Encoding");
}

}  // namespace quorvanel::shell
