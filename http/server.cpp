#include "http/server.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/http/span_body.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "http/compression.hpp"
#include "runtime/log.hpp"

namespace quorvanel::http {

namespace asio = boost::asio;
namespace wire = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
// How long a connection refused before its body was read still takes in what the client sends, so
// that the client reads the answer rather than a reset.
constexpr auto LINGER = 2s;
// How long the accept loop pauses when the process has no descriptor left, rather than spin.
constexpr auto ACCEPT_PAUSE = 50ms;
constexpr std::size_t READ_CHUNK = 4096;
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!query.empty()) {
        auto end = query.find('&');
        auto item = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (item.empty()) continue;
        auto equals = item.find('=');
        if (equals == std::string_view::npos)
            fields.emplace_back(percent_decode(item, true), "");
        else
            fields.emplace_back(percent_decode(item.substr(0, equals), true), percent_decode(item.substr(equals + 1), true));
    }
    return fields;
}

std::string what_of(std::exception_ptr caught) {
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

Response status_only(int status) {
    Response res;
    res.status = status;
    res.close = true;
    return res;
}

}  // namespace

// The connection's own types stand outside the anonymous namespace because coroutine frames of the
// server's members hold them: compiled together with other files, g++ would take this file for a
// header and refuse a member that names a type of no linkage.
namespace serving {

// The connections open, in all and by client address; each connection holds a slot.
struct Admission {
    std::mutex mutex;
    std::size_t total = 0;
    std::unordered_map<std::string, std::size_t> by_address;
};

class Slot {
  public:
    Slot(std::shared_ptr<Admission> admission, std::string address)
        : admission_(std::move(admission)), address_(std::move(address)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() {
        std::lock_guard lock(admission_->mutex);
        --admission_->total;
        if (auto found = admission_->by_address.find(address_); found != admission_->by_address.end())
            if (--found->second == 0) admission_->by_address.erase(found);
    }
    [[nodiscard]] const std::string& address() const { return address_; }

  private:
    std::shared_ptr<Admission> admission_;
    std::string address_;
};

// One connection's socket with its stage's deadline and the signal a stream or a deferred answer
// waits on. Every handler of a connection runs on its strand, so none of this needs a lock.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(tcp::socket s, std::unique_ptr<Slot> slot)
        : socket(std::move(s)), deadline(socket.get_executor()), signal(socket.get_executor()), slot(std::move(slot)) {}

    // From now, the operations under way are cut off once `duration` has passed.
    void expires_after(Clock::duration duration) {
        deadline_passed = false;
        deadline.expires_after(duration);
        deadline.async_wait([weak = weak_from_this(), stage = ++stage](error_code ec) {
            auto self = weak.lock();
            if (ec || !self || self->stage != stage) return;
            self->deadline_passed = true;
            error_code ignored;
            self->socket.cancel(ignored);
        });
    }
    void no_deadline() {
        ++stage;
        deadline.cancel();
    }

    // A waker for a stream's source or a deferred answer, callable from any thread.
    std::function<void()> waker() {
        return [weak = weak_from_this(), executor = socket.get_executor()] {
            asio::post(executor, [weak] {
                if (auto self = weak.lock()) {
                    self->woken = true;
                    self->signal.cancel();
                }
            });
        };
    }
    // Waits until woken or `at_most` has passed; whether it was woken.
    asio::awaitable<bool> wait_for_wake(Clock::duration at_most) {
        if (!woken) {
            signal.expires_after(at_most);
            co_await signal.async_wait(as_result);
        }
        co_return std::exchange(woken, false);
    }

    tcp::socket socket;
    boost::beast::flat_buffer buffer;
    asio::steady_timer deadline;
    bool deadline_passed = false;
    std::uint64_t stage = 0;
    asio::steady_timer signal;
    bool woken = false;
    bool peer_gone = false;
    std::unique_ptr<Slot> slot;
};

// What a request is answered with, and how: whether its body was read whole (if not, the connection
// must end with the answer), and the head's facts that outlive the request.
struct Exchange {
    unsigned version = 11;
    bool keep_alive = true;
    bool head_request = false;
    bool body_unread = false;
};

}  // namespace serving

using serving::Admission;
using serving::Connection;
using serving::Exchange;
using serving::Slot;

struct Reply::State {
    std::mutex mutex;
    std::optional<Response> response;
    std::function<void()> wake;
};

void Reply::operator()(Response response) const {
    std::function<void()> wake;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->response) return;
        state_->response = std::move(response);
        wake = std::move(state_->wake);
    }
    if (wake) wake();
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plus_as_space && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void Headers::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

void Headers::set(std::string name, std::string value) {
    erase(name);
    add(std::move(name), std::move(value));
}

void Headers::erase(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return equals_ignoring_case(f.name, name); });
}

std::string Headers::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (equals_ignoring_case(f.name, name)) return f.value;
    return {};
}

bool Headers::has(std::string_view name) const {
    return count(name) > 0;
}

std::size_t Headers::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(fields_, [&](const Field& f) { return equals_ignoring_case(f.name, name); }));
}

std::string Headers::joined(std::string_view name) const {
    std::string list;
    for (const auto& f : fields_) {
        if (!equals_ignoring_case(f.name, name)) continue;
        if (!list.empty()) list += ",";
        list += f.value;
    }
    return list;
}

std::string Request::param(std::string_view name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return {};
}

std::size_t Request::param_count(std::string_view name) const {
    return static_cast<std::size_t>(std::ranges::count_if(query, [&](const auto& q) { return q.first == name; }));
}

Response Response::with(int status, std::string content_type, std::string body) {
    Response res;
    res.status = status;
    res.headers.set("Content-Type", std::move(content_type));
    res.body = std::move(body);
    return res;
}

struct Server::Impl {
    Impl(ServerOptions o, std::vector<Route> r)
        : options(std::move(o)),
          routes(std::move(r)),
          ioc(static_cast<int>(std::max<std::size_t>(1, options.io_threads))),
          blocking(std::max<std::size_t>(1, options.blocking_threads)) {}
    ~Impl() {
        // Routes still running on the pool finish before the connections they answer are gone.
        blocking.join();
    }

    std::shared_ptr<spdlog::logger> log() const { return runtime::logger(options.log_name); }

    asio::awaitable<void> accept_loop();
    std::unique_ptr<Slot> admit(const std::string& address);
    asio::awaitable<void> serve(std::shared_ptr<Connection> c);
    asio::awaitable<bool> serve_one(Connection& c);
    asio::awaitable<Response> answer(Connection& c, const Route* route, std::shared_ptr<Request> req);
    asio::awaitable<bool> write(Connection& c, Response& res, const Exchange& exchange);
    asio::awaitable<void> stream(Connection& c, Response& res, const Exchange& exchange);
    asio::awaitable<void> linger(Connection& c);
    asio::awaitable<bool> write_chunk(Connection& c, std::string_view text);
    void run_route(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply) const;
    const Route* find(Request& req) const;
    Response refused_body(const Request& req, int status, std::string_view reason) const;
    Response internal_error(const Request& req, std::exception_ptr caught) const;

    ServerOptions options;
    std::vector<Route> routes;
    std::shared_ptr<Admission> admission = std::make_shared<Admission>();
    std::atomic<bool> stopping = false;
    std::atomic<bool> running = false;
    asio::io_context ioc;
    std::optional<tcp::acceptor> acceptor;
    asio::thread_pool blocking;
};

std::unique_ptr<Slot> Server::Impl::admit(const std::string& address) {
    std::lock_guard lock(admission->mutex);
    auto& mine = admission->by_address[address];
    if (admission->total >= options.limits.total || mine >= options.limits.per_client) {
        if (mine == 0) admission->by_address.erase(address);
        return nullptr;
    }
    ++mine;
    ++admission->total;
    return std::make_unique<Slot>(admission, address);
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
        auto slot = admit(remote.address().to_string());
        if (!slot) {
            // Over a cap: closed at once, unread, so that it costs nothing more.
            socket.close(ignored);
            continue;
        }
        // Small answers must not wait for the peer's delayed acknowledgement.
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<Connection>(std::move(socket), std::move(slot));
        auto executor = connection->socket.get_executor();
        asio::co_spawn(executor, serve(std::move(connection)), [this](std::exception_ptr caught) {
            if (caught) log()->error("a connection ended with an exception: {}", what_of(caught));
        });
    }
}

asio::awaitable<void> Server::Impl::serve(std::shared_ptr<Connection> c) {
    while (!stopping && co_await serve_one(*c)) {
    }
    error_code ignored;
    c->socket.shutdown(tcp::socket::shutdown_both, ignored);
    c->socket.close(ignored);
}

const Route* Server::Impl::find(Request& req) const {
    for (const auto& route : routes) {
        bool method = std::ranges::any_of(route.methods, [&](const std::string& m) {
            return m == req.method || (m == "GET" && req.method == "HEAD");
        });
        if (!method) continue;
        std::smatch match;
        if (!std::regex_match(req.path, match, route.path)) continue;
        req.matches.clear();
        for (std::size_t i = 1; i < match.size(); ++i) req.matches.push_back(match[i].str());
        return &route;
    }
    return nullptr;
}

Response Server::Impl::refused_body(const Request& req, int status, std::string_view reason) const {
    Response res = options.body_refusal ? options.body_refusal(req, status, reason)
                                        : Response::with(status, "text/plain", std::string(reason));
    res.close = true;
    return res;
}

Response Server::Impl::internal_error(const Request& req, std::exception_ptr caught) const {
    log()->error("{} {} failed: {}", req.method, req.path, what_of(caught));
    return options.internal_error ? options.internal_error(req)
                                  : Response::with(500, "text/plain", "Internal Server Error");
}

// One request and its answer: the first bytes within the idle timeout, the header within its
// deadline, the checks, the body within its own, the route, the answer. Whether the connection goes
// on to the next request.
asio::awaitable<bool> Server::Impl::serve_one(Connection& c) {
    const auto& limits = options.limits;
    if (c.buffer.size() == 0) {
        c.expires_after(limits.idle_timeout);
        auto [ec, n] = co_await c.socket.async_read_some(c.buffer.prepare(READ_CHUNK), as_result);
        if (ec) co_return false;  // gone, reset, or idle past the timeout
        c.buffer.commit(n);
    }

    Exchange exchange;
    auto head = std::make_unique<wire::request_parser<wire::empty_body>>();
    head->header_limit(static_cast<std::uint32_t>(limits.header_limit));
    // The declared length is judged against the route's limit below, so that its refusal is the
    // route's own.
    head->body_limit(std::numeric_limits<std::uint64_t>::max());
    c.expires_after(limits.header_deadline);
    auto [header_error, header_bytes] = co_await wire::async_read_header(c.socket, c.buffer, *head, as_result);
    if (header_error) {
        exchange.body_unread = true;
        Response res;
        if (c.deadline_passed)
            res = status_only(408);
        else if (header_error == wire::error::header_limit)
            res = status_only(431);
        else if (header_error == wire::error::end_of_stream || header_error == asio::error::eof ||
                 header_error == asio::error::connection_reset)
            co_return false;
        else
            res = status_only(400);
        co_await write(c, res, exchange);
        co_return false;
    }

    const auto& message = head->get();
    auto req = std::make_shared<Request>();
    req->method = std::string(message.method_string());
    req->target = std::string(message.target());
    for (const auto& field : message) req->headers.add(std::string(field.name_string()), std::string(field.value()));
    req->remote_address = c.slot->address();
    req->announced_body = head->chunked() || head->content_length().value_or(0) > 0;
    exchange.version = message.version();
    exchange.keep_alive = message.keep_alive();
    exchange.head_request = message.method() == wire::verb::head;
    exchange.body_unread = req->announced_body;
    if (!req->target.starts_with('/')) {
        auto res = status_only(400);
        co_await write(c, res, exchange);
        co_return false;
    }
    auto question = req->target.find('?');
    req->path = percent_decode(std::string_view(req->target).substr(0, question));
    if (question != std::string::npos) req->query = parse_query(std::string_view(req->target).substr(question + 1));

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
        if (declared && *declared > limits.body_limit) {
            refusal = refused_body(*req, 413, "request body larger than " + std::to_string(limits.body_limit) + " bytes");
        } else {
            if (equals_ignoring_case(req->header("Expect"), "100-continue")) {
                c.expires_after(limits.write_deadline);
                auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(CONTINUE), as_result);
                if (ec) co_return false;
            }
            wire::request_parser<wire::string_body> whole(std::move(*head));
            whole.body_limit(limits.body_limit);
            c.expires_after(limits.body_deadline);
            auto [ec, n] = co_await wire::async_read(c.socket, c.buffer, whole, as_result);
            if (c.deadline_passed) {
                refusal = status_only(408);
            } else if (ec == wire::error::body_limit) {
                refusal = refused_body(*req, 413, "request body larger than " + std::to_string(limits.body_limit) + " bytes");
            } else if (ec == asio::error::eof || ec == wire::error::end_of_stream ||
                       ec == asio::error::connection_reset) {
                co_return false;
            } else if (ec) {
                refusal = refused_body(*req, 400, "the request body could not be read");
            } else {
                exchange.body_unread = false;
                auto decoded = decode_body(std::move(whole.get().body()), req->header("Content-Encoding"),
                                           limits.body_limit);
                if (decoded)
                    req->body = std::move(*decoded);
                else
                    refusal = refused_body(*req, decoded.error().status, decoded.error().reason);
            }
        }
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
    if (stopping) co_return false;
    co_return co_await write(c, res, exchange);
}

// The route's answer: at once, from the pool of blocking work, or whenever a deferred route replies.
asio::awaitable<Response> Server::Impl::answer(Connection& c, const Route* route, std::shared_ptr<Request> req) {
    auto state = std::make_shared<Reply::State>();
    Reply reply(state);
    if (route->blocking && route->at_once) {
        try {
            if (auto kept = route->at_once(*req)) co_return std::move(*kept);
        } catch (...) {
            co_return internal_error(*req, std::current_exception());
        }
    }
    if (route->blocking)
        asio::post(blocking, std::bind_front(&Impl::run_route, this, route, req, reply));
    else
        run_route(route, req, reply);
    while (true) {
        {
            std::lock_guard lock(state->mutex);
            if (state->response) co_return std::move(*state->response);
            state->wake = c.waker();
        }
        co_await c.wait_for_wake(std::chrono::hours(24));
        if (stopping) co_return status_only(503);
    }
}

void Server::Impl::run_route(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply) const {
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
    if (res.events) {
        co_await stream(c, res, exchange);
        co_return false;
    }
    bool keep = exchange.keep_alive && !res.close && !exchange.body_unread;
    // The bytes stay where they are (the response's own body or the shared one) while they go out.
    std::string_view bytes = res.shared_body ? std::string_view(*res.shared_body) : std::string_view(res.body);
    wire::response<wire::span_body<const char>> out{static_cast<wire::status>(res.status), exchange.version};
    for (const auto& field : res.headers) out.insert(field.name, field.value);
    if (exchange.head_request) {
        out.content_length(bytes.size());
    } else {
        out.body() = {bytes.data(), bytes.size()};
        out.prepare_payload();
    }
    out.keep_alive(keep);
    c.expires_after(options.limits.write_deadline);
    auto [ec, n] = co_await wire::async_write(c.socket, out, as_result);
    c.no_deadline();
    if (ec) co_return false;
    // The rest of an unread body must never be read as the next request.
    if (exchange.body_unread) co_await linger(c);
    co_return keep;
}

asio::awaitable<void> Server::Impl::linger(Connection& c) {
    error_code ignored;
    c.socket.shutdown(tcp::socket::shutdown_send, ignored);
    c.expires_after(LINGER);
    std::array<char, 16 * 1024> dropped;
    while (true) {
        auto [ec, n] = co_await c.socket.async_read_some(asio::buffer(dropped), as_result);
        if (ec) break;
    }
    c.no_deadline();
}

namespace serving {

// Reads what the peer of a stream sends, only to learn at once when it has gone.
asio::awaitable<void> watch_peer(std::shared_ptr<Connection> c) {
    std::array<char, 512> dropped;
    while (true) {
        auto [ec, n] = co_await c->socket.async_read_some(asio::buffer(dropped), as_result);
        if (ec) break;
    }
    c->peer_gone = true;
    c->woken = true;
    c->signal.cancel();
}

}  // namespace serving

asio::awaitable<bool> Server::Impl::write_chunk(Connection& c, std::string_view text) {
    c.expires_after(options.limits.write_deadline);
    auto [ec, n] = co_await asio::async_write(c.socket, wire::make_chunk(asio::buffer(text)), as_result);
    c.no_deadline();
    co_return !ec;
}

asio::awaitable<void> Server::Impl::stream(Connection& c, Response& res, const Exchange& exchange) {
    wire::response<wire::empty_body> out{static_cast<wire::status>(res.status), exchange.version};
    for (const auto& field : res.headers) out.insert(field.name, field.value);
    out.chunked(true);
    wire::response_serializer<wire::empty_body> serializer{out};
    c.expires_after(options.limits.write_deadline);
    auto [header_error, header_bytes] = co_await wire::async_write_header(c.socket, serializer, as_result);
    if (header_error) co_return;
    c.no_deadline();
    asio::co_spawn(c.socket.get_executor(), serving::watch_peer(c.shared_from_this()), asio::detached);

    auto idle_since = Clock::now();
    bool armed = false;
    while (!stopping && !c.peer_gone) {
        std::string blocks;
        bool more = false;
        try {
            more = res.events->take(blocks);
        } catch (...) {
            log()->error("an event stream ended with an exception: {}", what_of(std::current_exception()));
            co_return;
        }
        if (!blocks.empty()) {
            if (!co_await write_chunk(c, blocks)) co_return;
            idle_since = Clock::now();
        }
        if (!more) {
            c.expires_after(options.limits.write_deadline);
            co_await asio::async_write(c.socket, wire::make_chunk_last(), as_result);
            co_return;
        }
        if (!blocks.empty()) continue;
        if (!armed) {
            armed = true;
            res.events->on_ready(c.waker());
        }
        auto left = res.keep_alive_after - (Clock::now() - idle_since);
        if (left > Clock::duration::zero() && co_await c.wait_for_wake(left)) armed = false;
        if (!c.peer_gone && Clock::now() - idle_since >= res.keep_alive_after) {
            if (!co_await write_chunk(c, res.keep_alive_block)) co_return;
            idle_since = Clock::now();
        }
    }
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
    if (impl.stopping) return true;
    asio::co_spawn(impl.ioc, impl.accept_loop(), [&impl](std::exception_ptr caught) {
        if (caught) impl.log()->error("the accept loop ended with an exception: {}", what_of(caught));
    });
    auto serve = [&impl] {
        // A handler that throws past its coroutine ends only its own work.
        while (true) {
            try {
                impl.ioc.run();
                return;
            } catch (...) {
                impl.log()->error("a connection ended with an exception: {}", what_of(std::current_exception()));
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < impl.options.io_threads; ++i) threads.emplace_back(serve);
    impl.running = true;
    serve();
    for (auto& thread : threads) thread.join();
    impl.running = false;
    return true;
}

void Server::stop() {
    auto& impl = *impl_;
    impl.stopping = true;
    impl.ioc.stop();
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

}  // namespace quorvanel::http
