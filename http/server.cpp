// The accept loop, the request cycle (`serve_one`: a request's stages in order, each defined in the
// source of its concern), the bind, the run and the stop.
#include "http/server.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <future>
#include <thread>

#include "http/serving/server_impl.hpp"

namespace quorvanel::http {

namespace {

// How long the accept loop pauses when the process has no descriptor left, rather than spin.
constexpr auto ACCEPT_PAUSE = 50ms;

// Set on the threads that serve a server's connections: a stop called there cannot wait for them.
thread_local const Server::Impl* serving_here = nullptr;

}  // namespace

using serving::what_of;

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
        auto permit = serving::admit(admission, remote.address().to_string(), options.limits);
        if (!permit) {
            // Over a cap: closed at once, unread, so that it costs nothing more.
            socket.close(ignored);
            continue;
        }
        // Small answers must not wait for the peer's delayed acknowledgement.
        socket.set_option(tcp::no_delay(true), ignored);
        auto* held = permit.get();
        auto connection = std::make_shared<Connection>(std::move(socket), std::move(permit), lifeline,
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

// One request and its answer, stage by stage; whether the connection goes on to the next request.
// A stage that refuses the request answers with its refusal (or ends the connection without a word).
asio::awaitable<bool> Server::Impl::serve_one(Connection& c) {
    if (!co_await await_request(c)) co_return false;
    Exchange exchange;
    auto head = std::make_unique<HeadParser>();
    auto req = co_await read_request(c, *head, exchange);
    if (!req) co_return co_await refuse(c, req.error(), exchange);
    auto route = co_await admit_request(c, *head, **req, exchange);
    if (!route) co_return co_await refuse(c, route.error(), exchange);
    auto res = co_await dispatch(c, *route, *req);
    if (stopping || c.ended) co_return false;
    co_return co_await send_answer(c, *head, res, exchange);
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
    if (impl.running && serving_here != &impl) ended->get_future().wait_for(impl.options.limits.stop_close_wait);
    if (serving_here != &impl) {
        // What a route already running writes (a store, the web storage) is done before the caller
        // goes on to close what it writes to.
        // One still running past the grace (a long backup, a disk that stalls) is waited for all the
        // same: what it reaches must stand until it is done.
        std::unique_lock lock(impl.work_mutex);
        auto none = [&impl] { return impl.routes_running.empty(); };
        if (!impl.work_done.wait_for(lock, impl.options.limits.stop_grace, none)) {
            impl.log()->warn("{} route(s) still running {} ms after the stop, waited for: {}",
                             impl.routes_running.size(), impl.options.limits.stop_grace.count(),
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
