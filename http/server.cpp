// The accept loop and the request cycle: each connection is one coroutine that reads a request,
// routes it, answers and loops; blocking routes run on a pool of their own, and the stop ends it all
// in order.
#include "http/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "http/compression.hpp"
#include "http/serving/admission.hpp"
#include "http/serving/connection.hpp"
#include "http/serving/decoding.hpp"
#include "http/serving/message.hpp"
#include "http/serving/websocket.hpp"
#include "runtime/log.hpp"

namespace quorvanel::http {

namespace wire = boost::beast::http;

namespace serving {

// A request body read into a string that grows with the bytes that come. Beast's own string body
// reserves the whole announced length at once, so a peer that announces a body as large as the limit
// would have the server take (and, as the connection ends, give back) that much memory before it
// has sent a byte, and the serving thread spend seconds on it under load. An announced length up to
// `RESERVED` is still taken at once, so a body of an ordinary size is copied once.
struct GrowingBody {
    static constexpr std::uint64_t RESERVED = 64 * 1024;
    using value_type = std::string;
    class reader {
      public:
        template <bool isRequest, class Fields>
        reader(wire::header<isRequest, Fields>&, value_type& body) : body_(body) {}
        void init(const boost::optional<std::uint64_t>& length, error_code& ec) {
            if (length) body_.reserve(static_cast<std::size_t>(std::min(*length, RESERVED)));
            ec = {};
        }
        template <class Buffers>
        std::size_t put(const Buffers& buffers, error_code& ec) {
            auto size = asio::buffer_size(buffers);
            if (size > body_.max_size() - body_.size()) {
                ec = wire::error::buffer_overflow;
                return 0;
            }
            for (auto part : boost::beast::buffers_range_ref(buffers))
                body_.append(static_cast<const char*>(part.data()), part.size());
            ec = {};
            return size;
        }
        void finish(error_code& ec) { ec = {}; }

      private:
        value_type& body_;
    };
};

}  // namespace serving

namespace {

using serving::as_result;
// How long the accept loop pauses when the process has no descriptor left, rather than spin.
constexpr auto ACCEPT_PAUSE = 50ms;
constexpr std::size_t READ_CHUNK = 4096;
// How long a stop waits for the serving threads to close the listener and the connections.
constexpr auto STOP_POSTED = 1s;
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
// The compressed bodies one address may have waiting to be unpacked, besides the one under way. A
// phone sends one post at a time and an overlay computer a few; a device past this is sending more
// than the decoder gives it, and is answered 503 at once rather than queued without end: 16 bodies
// of the largest size are 1 MiB held for the address.
constexpr std::size_t DECODING_PER_ADDRESS = 16;

Response status_only(int status) {
    Response res;
    res.status = status;
    res.close = true;
    return res;
}

}  // namespace

using serving::Admission;
using serving::Connection;
using serving::Exchange;
using serving::Lifeline;
using serving::origin_form;
using serving::parse_query;
using serving::refuse_transfer_coding;
using serving::Slot;
using serving::Stage;
using serving::what_of;

namespace serving {

// An event stream's blocks, each write of them one chunk. Outside the anonymous namespace because a
// stream's coroutine frame holds one.
class EventStreamWire final : public FeedWire {
  public:
    EventStreamWire(EventSource& source, std::string keep_alive)
        : source_(source), keep_alive_(std::move(keep_alive)) {}

    [[nodiscard]] std::string_view name() const override { return "an event stream"; }
    bool take(std::string& out) override {
        std::string blocks;
        const bool more = source_.take(blocks);
        if (!blocks.empty()) out += chunk(blocks);
        return more;
    }
    void on_ready(std::function<void()> wake) override { source_.on_ready(std::move(wake)); }
    [[nodiscard]] std::string keep_alive() const override { return chunk(keep_alive_); }

  private:
    static std::string chunk(std::string_view text) {
        return fmt::format("{:x}\r\n{}\r\n", text.size(), text);
    }

    EventSource& source_;
    std::string keep_alive_;
};

}  // namespace serving

struct Reply::State {
    std::mutex mutex;
    std::optional<Response> response;
    // The last copy of the reply went without an answer.
    bool dropped = false;
    std::function<void()> wake;

    void give(std::optional<Response> answer) {
        std::function<void()> wake_now;
        {
            std::lock_guard lock(mutex);
            if (response || dropped) return;
            if (answer)
                response = std::move(answer);
            else
                dropped = true;
            wake_now = std::move(wake);
        }
        if (wake_now) wake_now();
    }
};

// What the route holds: the copies of a reply share one, and the last to go without an answer says
// so, as the server alone cannot see that no one will answer.
struct Reply::Handle {
    explicit Handle(std::shared_ptr<State> s) : state(std::move(s)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { state->give(std::nullopt); }
    std::shared_ptr<State> state;
};

Reply::Reply(std::shared_ptr<State> state) : handle_(std::make_shared<Handle>(std::move(state))) {}

void Reply::operator()(Response response) const {
    handle_->state->give(std::move(response));
}

struct Server::Impl {
    Impl(ServerOptions o, std::vector<Route> r)
        : options(std::move(o)),
          routes(std::move(r)),
          ioc(static_cast<int>(std::max<std::size_t>(1, options.io_threads))),
          blocking(std::max<std::size_t>(1, options.blocking_threads)) {}
    ~Impl() {
        {
            std::lock_guard lock(lifeline->mutex);
            lifeline->alive = false;
        }
        // Work still on the pools finishes before the connections it answers, and the io context its
        // continuations would post to, are gone.
        blocking.join();
        decoding.stop();
    }

    std::shared_ptr<spdlog::logger> log() const { return runtime::logger(options.log_name); }

    asio::awaitable<void> accept_loop();
    void end_every_connection(std::function<void()> done);
    asio::awaitable<void> serve(std::shared_ptr<Connection> c);
    asio::awaitable<bool> serve_one(Connection& c);
    template <class Parser>
    asio::awaitable<error_code> read_into(Connection& c, Parser& parser, bool header_only);
    Response too_large(const Request& req) const;
    asio::awaitable<std::unique_ptr<serving::BodyTurns::Turn>> body_turn(Connection& c);
    asio::awaitable<std::expected<std::string, DecodeRefusal>> decode(Connection& c, std::string body,
                                                                      std::string encoding);
    asio::awaitable<Response> answer(Connection& c, const Route* route, std::shared_ptr<Request> req);
    asio::awaitable<bool> write(Connection& c, Response& res, const Exchange& exchange);
    asio::awaitable<void> stream(Connection& c, Response& res, const Exchange& exchange);
    serving::FeedPacing pacing(const Response& res) const {
        return {.keep_alive_after = res.keep_alive_after,
                .write_deadline = options.limits.write_deadline,
                .stopping = stopping,
                .log_name = options.log_name};
    }
    void run_blocking(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply);
    void run_route(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply) const;
    const Route* find(Request& req) const;
    Response refused_body(const Request& req, int status, std::string_view reason) const;
    Response internal_error(const Request& req, std::exception_ptr caught) const;

    ServerOptions options;
    std::vector<Route> routes;
    std::shared_ptr<Admission> admission = std::make_shared<Admission>();
    std::shared_ptr<Lifeline> lifeline = std::make_shared<Lifeline>();
    std::atomic<bool> stopping = false;
    std::atomic<bool> running = false;
    asio::io_context ioc;
    // The listener's own strand: the accept loop runs on it, and the stop closes the listener on it,
    // never beside an accept being started on another serving thread.
    asio::strand<asio::io_context::executor_type> accepting = asio::make_strand(ioc);
    std::optional<tcp::acceptor> acceptor;
    asio::thread_pool blocking;
    // Compressed bodies are unpacked here, never on a thread that serves connections, each address in
    // its turn: a body that takes long to unpack holds up no other device.
    serving::DecodingQueue decoding{DECODING_PER_ADDRESS};
    // The bodies being read, a few per address at once: see `Limits::bodies_per_client`.
    serving::BodyTurns body_turns{options.limits.bodies_per_client};

    // Routes running on the pool, by what they answer, which the stop waits for; under `work_mutex`.
    std::mutex work_mutex;
    std::condition_variable work_done;
    std::list<std::string> routes_running;
    // A route's place in that list, for as long as it runs, on every path out of it.
    class RunningRoute {
      public:
        RunningRoute(Impl& impl, std::string what);
        RunningRoute(const RunningRoute&) = delete;
        RunningRoute& operator=(const RunningRoute&) = delete;
        ~RunningRoute();

      private:
        Impl& impl_;
        std::list<std::string>::iterator entry_;
    };
    // `run` has returned.
    std::mutex run_mutex;
    std::condition_variable run_ended;
};

namespace {

// Set on the threads that serve a server's connections: a stop called there cannot wait for them.
thread_local const Server::Impl* serving_here = nullptr;

}  // namespace

void Server::Impl::end_every_connection(std::function<void()> done) {
    // Each connection ends on its own strand, where its feed may be writing; `done` runs once the
    // last has.
    struct Countdown {
        explicit Countdown(std::function<void()> d) : done(std::move(d)) {}
        Countdown(const Countdown&) = delete;
        Countdown& operator=(const Countdown&) = delete;
        ~Countdown() { done(); }
        std::function<void()> done;
    };
    auto countdown = std::make_shared<Countdown>(std::move(done));
    for (auto& connection : serving::open_connections(*admission))
        asio::post(connection->socket.get_executor(),
                   [connection, countdown] { connection->stop(countdown); });
}

asio::awaitable<void> Server::Impl::accept_loop() {
    asio::steady_timer pause(ioc);
    while (!stopping && acceptor && acceptor->is_open()) {
        auto [ec, socket] = co_await acceptor->async_accept(asio::make_strand(ioc), as_result);
        if (ec == asio::error::operation_aborted || stopping) co_return;
        if (ec) {
            // Out of descriptors or memory: the queue keeps the connects until some are free again.
            pause.expires_after(ACCEPT_PAUSE);
            co_await pause.async_wait(as_result);
            continue;
        }
        error_code ignored;
        auto remote = socket.remote_endpoint(ignored);
        auto slot = serving::admit(admission, remote.address().to_string(), options.limits);
        if (!slot) {
            // Over a cap: closed at once, unread, so that it costs nothing more.
            socket.close(ignored);
            continue;
        }
        // Small answers must not wait for the peer's delayed acknowledgement.
        socket.set_option(tcp::no_delay(true), ignored);
        auto* held = slot.get();
        auto connection = std::make_shared<Connection>(std::move(socket), std::move(slot), lifeline,
                                                       options.limits.read_buffer);
        // Idle from the start: a connection that never sends is the first to make room.
        (void)connection->idle(true);
        held->attach(connection);
        auto executor = connection->socket.get_executor();
        asio::co_spawn(executor, serve(std::move(connection)), [this](std::exception_ptr caught) {
            if (caught) log()->error("a connection ended with an exception: {}", what_of(caught));
        });
    }
}

asio::awaitable<void> Server::Impl::serve(std::shared_ptr<Connection> c) {
    while (!stopping && !c->ended) {
        bool more = co_await serve_one(*c);
        if (!more) break;
    }
    c->end();
}

const Route* Server::Impl::find(Request& req) const {
    for (const auto& route : routes) {
        bool method = std::ranges::any_of(route.methods, [&](const std::string& m) {
            return m == req.method || (m == "GET" && req.method == "HEAD");
        });
        if (!method) continue;
        if (route.path.matches(req.path, &req.matches)) return &route;
    }
    return nullptr;
}

Response Server::Impl::refused_body(const Request& req, int status, std::string_view reason) const {
    Response res = options.body_refusal ? options.body_refusal(req, status, reason)
                                        : Response::with(status, "text/plain", std::string(reason));
    res.close = true;
    return res;
}

Response Server::Impl::too_large(const Request& req) const {
    return refused_body(req, 413,
                        "request body larger than " + std::to_string(options.limits.body_limit) + " bytes");
}

Response Server::Impl::internal_error(const Request& req, std::exception_ptr caught) const {
    log()->error("{} {} failed: {}", req.method, req.path, what_of(caught));
    return options.internal_error ? options.internal_error(req)
                                  : Response::with(500, "text/plain", "Internal Server Error");
}

// Feeds the parser from the connection until its header (or its whole message) is in, within the
// stage's deadline, which must be set. Bytes read ahead stay in the connection's buffer, whose size
// is bounded: a line or a trailer that does not fit in it is refused rather than held.
template <class Parser>
asio::awaitable<error_code> Server::Impl::read_into(Connection& c, Parser& parser, bool header_only) {
    while (!(header_only ? parser.is_header_done() : parser.is_done())) {
        if (c.buffer.size() > 0) {
            error_code ec;
            auto used = parser.put(c.buffer.data(), ec);
            c.buffer.consume(used);
            if (ec && ec != wire::error::need_more) co_return ec;
            if (!ec && used > 0) continue;
        }
        if (c.deadline_passed) co_return asio::error::timed_out;
        if (c.buffer.size() >= c.buffer.max_size()) co_return wire::error::buffer_overflow;
        auto room = std::min(READ_CHUNK, c.buffer.max_size() - c.buffer.size());
        auto [ec, n] = co_await c.socket.async_read_some(c.buffer.prepare(room), as_result);
        c.buffer.commit(n);
        if (c.deadline_passed) co_return asio::error::timed_out;
        if (ec) co_return ec;
    }
    co_return error_code{};
}

// The connection's turn to read its body, once its address has one free, or within its bound of
// waiting; not granted when that bound passed first, or the connection or the server ended. Nothing
// is read meanwhile, and no deadline of the peer runs.
asio::awaitable<std::unique_ptr<serving::BodyTurns::Turn>> Server::Impl::body_turn(Connection& c) {
    c.no_deadline();
    auto turn = body_turns.ask(c.slot->address(), c.waker());
    const auto until = Clock::now() + options.limits.body_turn_wait;
    while (!turn->granted() && !stopping && !c.ended && Clock::now() < until)
        co_await c.wait_for_wake(until - Clock::now());
    co_return turn;
}

// A compressed body, unpacked in its address's turn. Refused with 503 when its address has its bound
// of bodies waiting already; status 0 when the connection or the server ends meanwhile, and the work
// is then dropped.
asio::awaitable<std::expected<std::string, DecodeRefusal>> Server::Impl::decode(Connection& c,
                                                                                std::string body,
                                                                                std::string encoding) {
    auto job = decoding.queue(c.slot->address(), std::move(body), std::move(encoding),
                              options.limits.body_limit, c.waker());
    if (!job) {
        if (stopping) co_return std::unexpected(DecodeRefusal{0, "the server stops"});
        co_return std::unexpected(
            DecodeRefusal{503, "too many compressed bodies of this address wait to be unpacked"});
    }
    serving::AbandonOnExit abandon(decoding, job);
    while (true) {
        if (auto result = job->take()) co_return std::move(*result);
        co_await c.wait_for_wake(std::chrono::hours(24));
        if (stopping || c.ended) co_return std::unexpected(DecodeRefusal{0, "the connection ended"});
    }
}

// One request and its answer: the first bytes within the idle timeout, the header within its
// deadline, the checks, the body within its own, the route, the answer. Whether the connection goes
// on to the next request.
asio::awaitable<bool> Server::Impl::serve_one(Connection& c) {
    const auto& limits = options.limits;
    if (c.buffer.size() == 0) {
        (void)c.idle(true);
        c.expires_after(limits.idle_timeout);
        auto [ec, n] = co_await c.socket.async_read_some(c.buffer.prepare(READ_CHUNK), as_result);
        c.buffer.commit(n);
        // Gone, reset, idle past the timeout, or ended to make room.
        if (ec || c.deadline_passed || c.ended) co_return false;
    }
    // Told to make room as its request came: it was counted off the cap, so it goes.
    if (!c.idle(false)) co_return false;

    Exchange exchange;
    auto head = std::make_unique<wire::request_parser<wire::empty_body>>();
    head->header_limit(static_cast<std::uint32_t>(limits.header_limit));
    // The declared length is judged against the route's limit below, so that its refusal is the
    // route's own.
    head->body_limit(std::numeric_limits<std::uint64_t>::max());
    c.expires_after(limits.header_deadline);
    auto header_error = co_await read_into(c, *head, true);
    if (header_error) {
        exchange.body_unread = true;
        Response res;
        if (c.deadline_passed)
            res = status_only(408);
        else if (header_error == wire::error::header_limit || header_error == wire::error::buffer_overflow)
            res = status_only(431);
        else if (header_error == wire::error::end_of_stream || header_error == asio::error::eof ||
                 header_error == asio::error::connection_reset || c.ended)
            co_return false;
        else
            res = status_only(400);
        co_await write(c, res, exchange);
        co_return false;
    }

    const auto& message = head->get();
    auto req = std::make_shared<Request>();
    req->method = std::string(message.method_string());
    for (const auto& field : message)
        req->headers.add(std::string(field.name_string()), std::string(field.value()));
    req->remote_address = c.slot->address();
    req->announced_body =
        head->chunked() || head->content_length().value_or(0) > 0 || req->headers.has("Transfer-Encoding");
    exchange.version = message.version();
    exchange.keep_alive = message.keep_alive();
    exchange.head_request = message.method() == wire::verb::head;
    exchange.body_unread = req->announced_body;
    auto target = origin_form(message.target());
    if (!target) {
        auto res = status_only(400);
        co_await write(c, res, exchange);
        co_return false;
    }
    if (auto coding = refuse_transfer_coding(req->headers)) {
        auto res = status_only(*coding);
        co_await write(c, res, exchange);
        co_return false;
    }
    req->target = std::move(*target);
    auto question = req->target.find('?');
    req->path = percent_decode(std::string_view(req->target).substr(0, question));
    if (question != std::string::npos)
        req->query = parse_query(std::string_view(req->target).substr(question + 1));
    req->websocket = serving::asks_for_websocket(*req);

    std::optional<Response> refusal;
    const Route* route = nullptr;
    try {
        if (options.before_routing) refusal = options.before_routing(*req);
        if (!refusal) route = find(*req);
        if (!refusal && route && route->before_body) refusal = route->before_body(*req);
    } catch (...) {
        refusal = internal_error(*req, std::current_exception());
    }

    if (!refusal && route && route->takes_body && req->announced_body) {
        auto declared = head->content_length();
        // A body past the limit is refused before it takes a turn; one within it waits for one.
        std::unique_ptr<serving::BodyTurns::Turn> turn;
        if (!declared || *declared <= limits.body_limit) turn = co_await body_turn(c);
        if (stopping || c.ended) co_return false;
        if (!turn) {
            refusal = too_large(*req);
        } else if (!turn->granted()) {
            refusal = refused_body(*req, 503, "too many bodies of this address are being read");
        } else {
            if (equals_ignoring_case(req->header("Expect"), "100-continue")) {
                c.expires_after(limits.write_deadline, Stage::write);
                auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(CONTINUE), as_result);
                c.no_deadline();
                if (ec) co_return false;
            }
            wire::request_parser<serving::GrowingBody> whole(std::move(*head));
            whole.body_limit(limits.body_limit);
            c.expires_after(limits.body_deadline);
            auto ec = co_await read_into(c, whole, false);
            // Read (or refused): the address's next body may be read while this one is answered.
            turn.reset();
            if (c.deadline_passed) {
                refusal = status_only(408);
            } else if (ec == wire::error::body_limit) {
                refusal = too_large(*req);
            } else if (ec == asio::error::eof || ec == wire::error::end_of_stream ||
                       ec == asio::error::connection_reset || c.ended) {
                co_return false;
            } else if (ec) {
                refusal = refused_body(*req, 400, "the request body could not be read");
            } else {
                exchange.body_unread = false;
                c.no_deadline();
                auto& body = whole.get().body();
                auto encoding = req->header("Content-Encoding");
                std::expected<std::string, DecodeRefusal> decoded;
                if (!route->decodes_body)
                    decoded = std::move(body);
                else if (!unpacks(encoding))
                    // Nothing to unpack (or an encoding refused as it is): it never waits for the bodies
                    // that have.
                    decoded = decode_body(std::move(body), encoding, limits.body_limit);
                else
                    decoded = co_await decode(c, std::move(body), std::move(encoding));
                if (decoded)
                    req->body = std::move(*decoded);
                else if (decoded.error().status == 0)
                    co_return false;
                else
                    refusal = refused_body(*req, decoded.error().status, decoded.error().reason);
            }
        }
        if (refusal && refusal->status == 503) refusal->headers.set("Retry-After", "1");
    }
    c.no_deadline();

    Response res;
    if (refusal) {
        res = std::move(*refusal);
    } else if (route) {
        res = co_await answer(c, route, req);
    } else {
        try {
            res = options.fallback ? options.fallback(*req) : status_only(404);
        } catch (...) {
            res = internal_error(*req, std::current_exception());
        }
    }
    if (stopping || c.ended) co_return false;
    if (res.messages) {
        // A WebSocket's request has no body, so its head was never moved into a body's parser.
        if (req->websocket) {
            // A named value, not a temporary in the awaited call: g++ 12 destroys such a temporary
            // twice.
            const auto paced = pacing(res);
            co_await serving::serve_websocket(c, head->get(), res, paced);
            co_return false;
        }
        // A route's feed for a request that cannot take one.
        res = status_only(400);
    }
    co_return co_await write(c, res, exchange);
}

// The route's answer: at once, from the pool of blocking work, or whenever a deferred route replies.
asio::awaitable<Response> Server::Impl::answer(Connection& c, const Route* route,
                                               std::shared_ptr<Request> req) {
    if (route->blocking && route->at_once) {
        try {
            if (auto kept = route->at_once(*req)) co_return std::move(*kept);
        } catch (...) {
            co_return internal_error(*req, std::current_exception());
        }
    }
    auto state = std::make_shared<Reply::State>();
    {
        // The route holds the only copies: once they have all gone unanswered, the state says so.
        Reply reply(state);
        if (route->blocking)
            asio::post(blocking, std::bind_front(&Impl::run_blocking, this, route, req, std::move(reply)));
        else
            run_route(route, req, reply);
    }
    while (true) {
        {
            std::lock_guard lock(state->mutex);
            if (state->response) co_return std::move(*state->response);
            if (state->dropped) break;
            state->wake = c.waker();
        }
        co_await c.wait_for_wake(std::chrono::hours(24));
        if (stopping || c.ended) co_return status_only(503);
    }
    // Every copy of the reply went unanswered: the route failed, and its page hears so now rather
    // than wait for a connection's end.
    log()->error("{} {} dropped its reply without answering", req->method, req->path);
    co_return options.internal_error ? options.internal_error(*req)
                                     : Response::with(500, "text/plain", "Internal Server Error");
}

// A route on the pool: one queued when the stop came never runs, and the stop waits for one running.
void Server::Impl::run_blocking(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply) {
    std::optional<RunningRoute> running;
    {
        std::lock_guard lock(work_mutex);
        if (stopping) return;
        running.emplace(*this, req->method + " " + req->path);
    }
    run_route(route, req, reply);
}

Server::Impl::RunningRoute::RunningRoute(Impl& impl, std::string what) : impl_(impl) {
    // Called with the work lock held.
    entry_ = impl_.routes_running.insert(impl_.routes_running.end(), std::move(what));
}

Server::Impl::RunningRoute::~RunningRoute() {
    {
        std::lock_guard lock(impl_.work_mutex);
        impl_.routes_running.erase(entry_);
    }
    impl_.work_done.notify_all();
}

void Server::Impl::run_route(const Route* route, const std::shared_ptr<Request>& req,
                             const Reply& reply) const {
    try {
        if (route->deferred)
            route->deferred(*req, reply);
        else
            reply(route->handler(*req));
    } catch (...) {
        reply(internal_error(*req, std::current_exception()));
    }
}

// Writes the answer; whether the connection may take another request.
asio::awaitable<bool> Server::Impl::write(Connection& c, Response& res, const Exchange& exchange) {
    bool keep = exchange.keep_alive && !res.close && !exchange.body_unread;
    if (res.events && !exchange.head_request) {
        co_await stream(c, res, exchange);
        co_return false;
    }
    // The bytes stay where they are (the response's own body or the shared one) while they go out.
    std::string_view bytes =
        res.shared_body ? std::string_view(*res.shared_body) : std::string_view(res.body);
    wire::response<wire::span_body<const char>> out{static_cast<wire::status>(res.status), exchange.version};
    for (const auto& field : res.headers) out.insert(field.name, field.value);
    if (res.events) {
        // The head of a stream alone: its source (and the place it holds) goes with the answer.
        res.events.reset();
        out.chunked(true);
    } else if (exchange.head_request) {
        out.content_length(bytes.size());
    } else {
        out.body() = {bytes.data(), bytes.size()};
        out.prepare_payload();
    }
    out.keep_alive(keep);
    c.expires_after(options.limits.write_deadline, Stage::write);
    error_code failed;
    if (exchange.head_request) {
        wire::response_serializer<wire::span_body<const char>> head{out};
        auto [ec, n] = co_await wire::async_write_header(c.socket, head, as_result);
        failed = ec;
    } else {
        auto [ec, n] = co_await wire::async_write(c.socket, out, as_result);
        failed = ec;
    }
    c.no_deadline();
    if (failed) co_return false;
    // The rest of an unread body must never be read as the next request.
    if (exchange.body_unread) co_await serving::linger(c);
    co_return keep;
}

asio::awaitable<void> Server::Impl::stream(Connection& c, Response& res, const Exchange& exchange) {
    wire::response<wire::empty_body> out{static_cast<wire::status>(res.status), exchange.version};
    for (const auto& field : res.headers) out.insert(field.name, field.value);
    out.chunked(true);
    wire::response_serializer<wire::empty_body> serializer{out};
    c.expires_after(options.limits.write_deadline, Stage::write);
    auto [header_error, header_bytes] = co_await wire::async_write_header(c.socket, serializer, as_result);
    if (header_error) co_return;
    c.no_deadline();
    asio::co_spawn(c.socket.get_executor(), serving::watch_peer(c.shared_from_this()), asio::detached);
    serving::open_feed(res, options.log_name);

    serving::EventStreamWire feed(*res.events, res.keep_alive_block);
    const auto paced = pacing(res);
    if (co_await serving::serve_feed(c, feed, paced) != serving::FeedEnd::done) co_return;
    c.expires_after(options.limits.write_deadline, Stage::write);
    co_await asio::async_write(c.socket, wire::make_chunk_last(), as_result);
    c.no_deadline();
}

Server::Server(ServerOptions options, std::vector<Route> routes)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(routes))) {}

Server::~Server() {
    stop();
}

int Server::bind(const std::string& host, int port) {
    error_code ec;
    auto address = asio::ip::make_address(host, ec);
    if (ec || port < 0 || port > 65535) return -1;
    tcp::endpoint endpoint(address, static_cast<std::uint16_t>(port));
    tcp::acceptor acceptor(impl_->ioc);
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return -1;
    // Asio never sets SO_REUSEPORT; SO_REUSEADDR lets a restarted program bind at once past the old
    // connections' TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return -1;
    auto bound = acceptor.local_endpoint(ec).port();
    if (ec) return -1;
    impl_->acceptor.emplace(std::move(acceptor));
    return bound;
}

bool Server::run() {
    auto& impl = *impl_;
    if (!impl.acceptor) return false;
    {
        std::lock_guard lock(impl.run_mutex);
        if (impl.stopping) return true;
        impl.running = true;
    }
    asio::co_spawn(impl.accepting, impl.accept_loop(), [&impl](std::exception_ptr caught) {
        if (caught) impl.log()->error("the accept loop ended with an exception: {}", what_of(caught));
    });
    auto serve = [&impl] {
        serving_here = &impl;
        // A handler that throws past its coroutine ends only its own work.
        while (true) {
            try {
                impl.ioc.run();
                return;
            } catch (...) {
                impl.log()->error("a connection ended with an exception: {}",
                                  what_of(std::current_exception()));
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < impl.options.io_threads; ++i) threads.emplace_back(serve);
    serve();
    for (auto& thread : threads) thread.join();
    serving_here = nullptr;
    {
        std::lock_guard lock(impl.run_mutex);
        impl.running = false;
    }
    impl.run_ended.notify_all();
    return true;
}

void Server::stop() {
    auto& impl = *impl_;
    {
        std::scoped_lock lock(impl.work_mutex, impl.run_mutex);
        impl.stopping = true;
    }
    // Nothing queued to be unpacked is unpacked now, and a body under way stops at its next piece.
    impl.decoding.stop();
    // No new connection, and every open one ends: a page waiting for an answer sees its connection
    // close rather than hang.
    auto ended = std::make_shared<std::promise<void>>();
    asio::post(impl.accepting, [&impl, ended] {
        error_code ignored;
        if (impl.acceptor) impl.acceptor->close(ignored);
        // A WebSocket's peer is told the server goes away before its connection ends.
        impl.end_every_connection([ended] { ended->set_value(); });
    });
    if (impl.running && serving_here != &impl) ended->get_future().wait_for(STOP_POSTED);
    if (serving_here != &impl) {
        // What a route already running writes (a store, the web storage) is done before the caller
        // goes on to close what it writes to.
        // One still running past the grace (a long backup, a disk that stalls) is waited for all the
        // same: what it reaches must stand until it is done.
        std::unique_lock lock(impl.work_mutex);
        auto none = [&impl] { return impl.routes_running.empty(); };
        if (!impl.work_done.wait_for(lock, impl.options.stop_grace, none)) {
            impl.log()->warn("{} route(s) still running {} ms after the stop, waited for: {}",
                             impl.routes_running.size(), impl.options.stop_grace.count(),
                             fmt::join(impl.routes_running, ", "));
            impl.work_done.wait(lock, none);
            impl.log()->info("the routes still running at the stop have finished");
        }
    }
    impl.ioc.stop();
    if (serving_here != &impl) {
        std::unique_lock lock(impl.run_mutex);
        impl.run_ended.wait(lock, [&impl] { return !impl.running; });
    }
}

bool Server::is_running() const {
    return impl_->running;
}

const Limits& Server::limits() const {
    return impl_->options.limits;
}

std::size_t Server::open_connections() const {
    std::lock_guard lock(impl_->admission->mutex);
    return impl_->admission->total;
}

std::size_t Server::idle_connections() const {
    std::lock_guard lock(impl_->admission->mutex);
    return static_cast<std::size_t>(std::ranges::count_if(impl_->admission->open, [](const auto& entry) {
        return !entry.evicted && entry.raw->idle_since.load() > 0;
    }));
}

}  // namespace quorvanel::http
