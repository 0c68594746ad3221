#pragma once
// The program's HTTP serving layer, shared by the venue server and the loopback bridge: the accept
// loop, each connection and each event stream as a coroutine on a small fixed set of threads, and
// the bounds an open network needs (a deadline for a whole header and for a body, an idle timeout,
// a cap for each address and one for all connections). Routes are plain functions from a
// request to a response; this header keeps the networking library out of every file that serves.
//
// It knows nothing of the competition, the windows or the feeds' messages.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/limits.hpp"

namespace quorvanel::http {

using namespace std::chrono_literals;

// Header fields in the order they came or were set; names compare without case.
class Headers {
  public:
    struct Field {
        std::string name;
        std::string value;
    };
    void add(std::string name, std::string value);
    // Replaces every field of the name with one.
    void set(std::string name, std::string value);
    void erase(std::string_view name);
    // The first value of the name, or "".
    [[nodiscard]] std::string get(std::string_view name) const;
    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] std::size_t count(std::string_view name) const;
    // Every value of the name as one comma-separated list, as a header sent several times means.
    [[nodiscard]] std::string joined(std::string_view name) const;
    [[nodiscard]] auto begin() const { return fields_.begin(); }
    [[nodiscard]] auto end() const { return fields_.end(); }

  private:
    std::vector<Field> fields_;
};

[[nodiscard]] bool equals_ignoring_case(std::string_view a, std::string_view b);
// The next item of a list (a header's comma-separated values, a query's "&" fields), taken off the
// front of `list`.
[[nodiscard]] std::string_view take_item(std::string_view& list, char separator);
// The text without the spaces and tabs around it.
[[nodiscard]] std::string_view trim_spaces(std::string_view text);
// "%xx" escapes decoded (a malformed one kept as written); with `plus_as_space`, as in a query, "+"
// is read as a space.
[[nodiscard]] std::string percent_decode(std::string_view text, bool plus_as_space = false);

struct Request {
    std::string method;
    // The origin form (path and query, escapes kept) of what was sent: a target in absolute form
    // ("http://host/path?query") is served as its path.
    std::string target;
    std::string path;                                        // the target's path with its escapes decoded
    std::vector<std::pair<std::string, std::string>> query;  // decoded, "+" read as a space
    Headers headers;
    std::string body;  // read only for routes that take one, and decoded from its Content-Encoding
    // Whether the request announced a body (a length above zero, or chunks).
    bool announced_body = false;
    // What the route path's wildcards took, from the first.
    std::vector<std::string> matches;
    std::string remote_address;
    // Whether it asks to become a WebSocket (a GET without a body, with "Upgrade: websocket"): a
    // route answers it with `Response::messages`.
    bool websocket = false;

    [[nodiscard]] std::string header(std::string_view name) const { return headers.get(name); }
    [[nodiscard]] bool has_header(std::string_view name) const { return headers.has(name); }
    // The first value of a query parameter, or "".
    [[nodiscard]] std::string param(std::string_view name) const;
    [[nodiscard]] std::size_t param_count(std::string_view name) const;
};

// The blocks of an event stream, taken as they become ready. The server calls `take` on the
// stream's connection only; `on_ready` hands it a waker that may be called from any thread.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Appends the blocks ready now to `out`; false once the stream is over (what was appended still
    // goes out, then the stream's end).
    virtual bool take(std::string& out) = 0;
    // Calls `wake` once, from any thread, when `take` may give more: at once when it may already.
    virtual void on_ready(std::function<void()> wake) = 0;
};

// The messages of a feed for a WebSocket, each one text frame, taken as they become ready; called as
// an EventSource is.
class MessageSource {
  public:
    virtual ~MessageSource() = default;
    // Appends the messages ready now to `out`; false once the feed is over (what was appended still
    // goes out, then the close).
    virtual bool take(std::vector<std::string>& out) = 0;
    virtual void on_ready(std::function<void()> wake) = 0;
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    // A body kept elsewhere (an answer held in memory for many requests), sent in place of `body`
    // without a copy: a large answer copied for every request costs the allocator more than the
    // sending.
    std::shared_ptr<const std::string> shared_body;
    // An event stream instead of a body: sent chunked, block by block as the source gives them, with
    // `keep_alive_block` after `keep_alive_after` without one, until the source ends or the peer goes.
    std::shared_ptr<EventSource> events;
    std::chrono::milliseconds keep_alive_after = 15s;
    std::string keep_alive_block = ": keep-alive\n\n";
    // For a request that asks for a WebSocket: the handshake, then each message as a text frame, with
    // `keep_alive_message` after `keep_alive_after` without one, until the source ends or the peer
    // goes. The peer may send control frames only (ping, pong, close); a data frame ends it.
    std::shared_ptr<MessageSource> messages;
    std::string keep_alive_message;
    // For a feed (`events` or `messages`): runs once it has begun, an event stream's head written or
    // a WebSocket's handshake taken, and never for a request refused on the way (a WebSocket's
    // handshake that breaks the rules or comes from a page of another origin, a HEAD). What a feed asks
    // for as it opens (its state) goes here. On a serving thread: it must not wait.
    std::function<void()> on_open;
    // Ends the connection after this answer.
    bool close = false;

    // A whole answer with its content type.
    [[nodiscard]] static Response with(int status, std::string content_type, std::string body);
};

// Hands a response over once: from the route's thread at once, or later from any thread (a command
// that answers when it is done). A second response is dropped. Once every copy has gone unanswered,
// the request is answered as a route that failed, at once.
class Reply {
  public:
    struct State;
    explicit Reply(std::shared_ptr<State> state);
    void operator()(Response response) const;

  private:
    struct Handle;
    std::shared_ptr<Handle> handle_;
};

using Handler = std::function<Response(Request&)>;
using DeferredHandler = std::function<void(Request&, Reply)>;
// A check that runs before anything else is read: a response refuses the request.
using Check = std::function<std::optional<Response>(const Request&)>;

// A route's path: literal text, in which "{}" takes a whole segment (up to the next "/" or the end,
// not empty), and at the end "*" takes the rest (empty too) and "+" the rest when it is not empty;
// what they take is captured, in order.
// Matching walks the path once and never recurses, so no path is too long for it, however small the
// thread's stack.
class PathPattern {
  public:
    PathPattern(std::string pattern);  // NOLINT(google-explicit-constructor): routes read as their paths
    PathPattern(const char* pattern)
        : PathPattern(std::string(pattern)) {}  // NOLINT(google-explicit-constructor)
    // Whether the whole of `path` matches; the captures go to `captures` when given.
    [[nodiscard]] bool matches(std::string_view path, std::vector<std::string>* captures = nullptr) const;

  private:
    struct Piece {
        enum class Kind { literal, segment, rest, some } kind;
        std::string text;
    };
    std::vector<Piece> pieces_;
};

struct Route {
    // "GET" answers HEAD as well.
    std::vector<std::string> methods;
    // Matched against the whole decoded path.
    PathPattern path;
    Handler handler;
    // Used in place of `handler` when set.
    DeferredHandler deferred = {};
    // Whether the body is read for the handler. A route that takes none answers a request that has
    // one without reading it, and the connection ends with the answer.
    bool takes_body = false;
    // Whether a body it takes is unpacked from its Content-Encoding. A route that ignores what its
    // body says takes it as sent, and never waits for, or costs, the decoder.
    bool decodes_body = true;
    // Runs once the header is read, before the body: a key or a token decides before a byte more.
    Check before_body = {};
    // Whether the handler may wait (the database, a file system call of unknown length): it then
    // runs on the server's own small pool, never on a thread that serves connections.
    bool blocking = false;
    // For a blocking route: tried first on the serving thread, it gives the answer when it can
    // without waiting (one kept in memory), else none and the handler runs on the pool.
    std::function<std::optional<Response>(Request&)> at_once = {};
};

struct ServerOptions {
    // The name of the server's log lines.
    std::string log_name = "http";
    // Every bound of the server.
    Limits limits;
    // The threads that serve connections. They never wait: a blocking route runs on the pool below.
    std::size_t io_threads = 2;
    std::size_t blocking_threads = 4;
    // Runs on every request once its header is read, before routing.
    Check before_routing = {};
    // The answer when no route takes the request; none: 404 with an empty body. It never gets the
    // body: a request that has one ends its connection with this answer.
    Handler fallback = {};
    // The answer to a body that the server refused to read: 413 over the limit, 400 broken chunks or
    // a broken encoding, 415 an encoding it does not know. `reason` says which in words.
    std::function<Response(const Request&, int status, std::string_view reason)> body_refusal = {};
    // The answer when a route throws; the exception's text is logged, never sent.
    std::function<Response(const Request&)> internal_error = {};
};

class Server {
  public:
    Server(ServerOptions options, std::vector<Route> routes);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Listens on `host` and `port` (0: a free port) with SO_REUSEADDR and never SO_REUSEPORT, so that
    // no second program can bind the port too, and the backlog of SOMAXCONN, so that a burst of
    // connects is queued. Gives the bound port, or -1.
    [[nodiscard]] int bind(const std::string& host, int port);
    // Serves on this thread and the rest of the io threads until `stop`; false when the server was
    // not bound.
    bool run();
    // Stops accepting, ends every connection and the serving; from any thread, more than once, before
    // `run` too. Routes queued on the pool and not yet started never run; those running are waited
    // for (at most `Limits::stop_grace`), and, called from outside the serving threads, `run` has returned
    // when it does. A reply or a waker called after it does nothing.
    void stop();
    [[nodiscard]] bool is_running() const;
    [[nodiscard]] const Limits& limits() const;
    // Open connections (for tests and the log).
    [[nodiscard]] std::size_t open_connections() const;
    // Open connections waiting for a request, which make room at a cap, the one idle longest first:
    // one counts as idle from when the server waits for its next request, which may come a little
    // after its answer has reached the client (for tests).
    [[nodiscard]] std::size_t idle_connections() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace quorvanel::http
