#pragma once
// A feed on a connection, over either transport: the one loop that sends an event stream's chunks
// and a WebSocket's frames alike, so both keep alive, wake and give up on a peer the same way, and
// what tells the loop whether the peer still takes what it is sent.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/limits.hpp"
#include "http/server.hpp"
#include "http/serving/connection.hpp"
#include "http/serving/peer_window.hpp"

namespace quorvanel::http::serving {

// Whether a feed's peer still takes what it is sent: the kernel's count of acknowledged bytes and
// its window's edge, over time. The peer counts as taking while its edge moves on; once it was sent
// bytes and its edge has not moved for the deadline since the first of them, it has taken nothing
// in that time (a device gone from the network acknowledges nothing; one whose program stopped
// reading acknowledges only while its window lasts, which with keep-alives alone takes an hour).
class Delivery {
  public:
    void sent(std::size_t bytes) {
        if (bytes > 0 && !waiting_since_) waiting_since_ = Clock::now();
    }
    // None: the kernel does not say, and the write deadline alone judges.
    bool stalled(std::optional<PeerWindow> peer, Clock::duration deadline) {
        if (!peer) {
            waiting_since_.reset();
            return false;
        }
        if (!edge_ || peer->edge > *edge_) {
            edge_ = peer->edge;
            waiting_since_.reset();
            return false;
        }
        return waiting_since_ && Clock::now() - *waiting_since_ > deadline;
    }

  private:
    std::optional<std::uint64_t> edge_;
    // When the first byte went out that the peer has not made room for since.
    std::optional<Clock::time_point> waiting_since_;
};

// Reads what the peer of a stream sends, only to learn at once when it has gone.
asio::awaitable<void> watch_peer(std::shared_ptr<Connection> c);

// A feed as one transport puts it on the wire: an event stream's chunks, or a WebSocket's frames.
// Both are served by the one loop below, so they keep alive, wake and give up on a peer alike.
class FeedWire {
  public:
    virtual ~FeedWire() = default;
    // How the log names it: "an event stream", "a WebSocket feed".
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Appends what the feed holds now, framed; whether more may come. May throw.
    virtual bool take(std::string& out) = 0;
    // Calls `wake` once, when the feed holds more. May throw.
    virtual void on_ready(std::function<void()> wake) = 0;
    // The keep-alive, framed.
    [[nodiscard]] virtual std::string keep_alive() const = 0;
    // Appends the answers the peer is owed (a pong); they go out with the feed's next write.
    virtual void answer_peer(std::string&) {}
    // Whether the peer asked for the end.
    [[nodiscard]] virtual bool peer_ended() const { return false; }
};

struct FeedPacing {
    // A quiet feed sends its keep-alive this long after the last it sent.
    Clock::duration keep_alive_after;
    // The server's bounds: the write deadline, the feed's send buffer, what a WebSocket's peer may send.
    const Limits& limits;
    const std::atomic<bool>& stopping;
    std::string_view log_name;
};

// Why a feed ended: its source is over, or failed (logged); the peer asked; or nothing more can be
// said on the connection (the peer went, left what it was sent untaken past the write deadline, a
// write failed, the connection was ended, the server stops).
enum class FeedEnd { done, failed, asked, lost };

// Runs the response's `on_open`, once its feed has begun; what it throws is logged.
void open_feed(Response& res, std::string_view log_name);

// Sends the wire's feed until it ends, a keep-alive after every quiet `keep_alive_after`, and looks
// at least once within the write deadline whether the peer still takes what it is sent.
asio::awaitable<FeedEnd> send_feed(Connection& c, FeedWire& wire, const FeedPacing& pacing);

}  // namespace quorvanel::http::serving
