#pragma once
// Writing an answer: the head and body (the head alone for HEAD), whether the connection is kept
// alive, and the linger of a connection that refused its peer.

#include "http/limits.hpp"
#include "http/server.hpp"
#include "http/serving/connection.hpp"

namespace quorvanel::http::serving {

// What a request is answered with, and how: whether its body was read whole (if not, the connection
// must end with the answer), and the head's facts that outlive the request.
struct Exchange {
    unsigned version = 11;
    bool keep_alive = true;
    bool head_request = false;
    bool body_unread = false;
    // It asks to become a WebSocket: only then may a route's answer be a WebSocket's feed.
    bool websocket = false;
};

// An answer without a body that ends the connection.
[[nodiscard]] Response status_only(int status);

// Ends a connection whose answer refused the peer (or whose WebSocket close it was sent): what the
// peer still sends is read and dropped, within the limits' bound of bytes and time, and the
// connection ends only once the peer has acknowledged the answer, so that a peer that keeps sending
// still reads it rather than a reset that takes it along.
asio::awaitable<void> linger(Connection& c, const Limits& limits);

}  // namespace quorvanel::http::serving
