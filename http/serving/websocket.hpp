#pragma once
// A feed over a WebSocket: the handshake, each message one text frame, and a peer that may send
// control frames only. Beast answers the handshake; the frames are written and read here, so that
// every byte the peer sends is seen and bounded. Beast's own stream would check closes and frames as
// well, but it reads a frame before it judges its kind, takes data frames up to its message limit,
// and counts nothing over the whole connection; the few rules of a close are kept here instead.

#include <boost/beast/http.hpp>

#include "http/server.hpp"
#include "http/serving/connection.hpp"
#include "http/serving/feed.hpp"

namespace quorvanel::http::serving {

// Whether a request asks to become a WebSocket: a GET without a body whose Connection names
// "upgrade" and whose Upgrade names "websocket". The handshake checks the rest (key, version).
[[nodiscard]] bool asks_for_websocket(const Request& req);

// Answers the head with the handshake (403 when it names a page of another origin than the one the
// device reached the server by; none named is served), runs the response's `on_open` once it is
// taken, then serves the response's messages until the feed ends, the peer goes or breaks the
// rules, it takes nothing for the write deadline, or the server stops (the peer is sent 1001). The
// caller ends the connection after it.
asio::awaitable<void> serve_websocket(Connection& c,
                                      const boost::beast::http::request<boost::beast::http::empty_body>& head,
                                      Response& res, const FeedPacing& pacing);

}  // namespace quorvanel::http::serving
