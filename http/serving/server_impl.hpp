#pragma once
// What a server holds while it runs, and the stages of a request as its members. Each stage is
// defined in the source of its concern: the accept loop, the request cycle and the stop in
// server.cpp, the head in request_head.cpp, the body in request_body.cpp, the route in dispatch.cpp,
// the answer in answer.cpp, the event stream in event_stream.cpp.

#include <boost/asio.hpp>

#include <atomic>
#include <condition_variable>
#include <expected>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/server.hpp"
#include "http/serving/admission.hpp"
#include "http/serving/answer.hpp"
#include "http/serving/connection.hpp"
#include "http/serving/decoding.hpp"
#include "http/serving/feed.hpp"
#include "http/serving/request_head.hpp"
#include "runtime/log.hpp"

namespace quorvanel::http {

// What a stage decides when the request goes no further: the answer that refuses it, or none when
// the connection ends without a word (the peer went, a deadline passed unanswered, the server stops).
using Refusal = std::optional<Response>;
template <class T>
using Staged = std::expected<T, Refusal>;

using serving::as_result;
using serving::Connection;
using serving::Exchange;
using serving::HeadParser;
using serving::Stage;

struct Server::Impl {
    Impl(ServerOptions o, std::vector<Route> r)
        : options(std::move(o)),
          routes(std::move(r)),
          ioc(static_cast<int>(std::max<std::size_t>(1, options.io_threads))),
          blocking(std::max<std::size_t>(1, options.blocking_threads)) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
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

    [[nodiscard]] std::shared_ptr<spdlog::logger> log() const { return runtime::logger(options.log_name); }

    // server.cpp
    asio::awaitable<void> accept_loop();
    void end_every_connection(std::function<void()> done);
    asio::awaitable<void> serve(std::shared_ptr<serving::Connection> c);
    asio::awaitable<bool> serve_one(serving::Connection& c);

    // request_head.cpp: the first byte within the idle timeout, then the head within its deadline,
    // read into a `Request`.
    asio::awaitable<bool> await_request(serving::Connection& c);
    asio::awaitable<Staged<std::shared_ptr<Request>>> read_request(serving::Connection& c,
                                                                   serving::HeadParser& head,
                                                                   serving::Exchange& exchange);

    // request_body.cpp: the checks before the body, then the body in its address's turn, decoded.
    asio::awaitable<Staged<const Route*>> admit_request(serving::Connection& c, serving::HeadParser& head,
                                                        Request& req, serving::Exchange& exchange);
    asio::awaitable<Staged<void>> read_body(serving::Connection& c, const Route& route,
                                            serving::HeadParser& head, Request& req,
                                            serving::Exchange& exchange);
    asio::awaitable<std::unique_ptr<serving::BodyTurns::Turn>> body_turn(serving::Connection& c);
    asio::awaitable<std::expected<std::string, DecodeRefusal>> decode(serving::Connection& c, std::string body,
                                                                      std::string encoding);
    [[nodiscard]] Response refused_body(const Request& req, int status, std::string_view reason) const;
    [[nodiscard]] Response too_large(const Request& req) const;

    // dispatch.cpp: the route (or the fallback), at once, on the pool or whenever it replies.
    [[nodiscard]] const Route* find(Request& req) const;
    asio::awaitable<Response> dispatch(serving::Connection& c, const Route* route, std::shared_ptr<Request> req);
    asio::awaitable<Response> answer(serving::Connection& c, const Route* route, std::shared_ptr<Request> req);
    void run_blocking(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply);
    void run_route(const Route* route, const std::shared_ptr<Request>& req, const Reply& reply) const;
    [[nodiscard]] Response internal_error(const Request& req, std::exception_ptr caught) const;

    // answer.cpp: the answer on the transport it asks for; whether the connection takes another request.
    asio::awaitable<bool> send_answer(serving::Connection& c, serving::HeadParser& head, Response& res,
                                      const serving::Exchange& exchange);
    asio::awaitable<bool> refuse(serving::Connection& c, Refusal& refusal, const serving::Exchange& exchange);
    asio::awaitable<bool> write(serving::Connection& c, Response& res, const serving::Exchange& exchange);

    // event_stream.cpp
    asio::awaitable<void> stream_events(serving::Connection& c, Response& res, const serving::Exchange& exchange);

    [[nodiscard]] serving::FeedPacing pacing(const Response& res) const {
        return {.keep_alive_after = res.keep_alive_after,
                .limits = options.limits,
                .stopping = stopping,
                .log_name = options.log_name};
    }

    ServerOptions options;
    std::vector<Route> routes;
    std::shared_ptr<serving::Admission> admission = std::make_shared<serving::Admission>();
    std::shared_ptr<serving::Lifeline> lifeline = std::make_shared<serving::Lifeline>();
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
    serving::DecodingQueue decoding{options.limits.decodings_per_address};
    // The bodies being read, a few per address at once: see `Limits::bodies_per_address`.
    serving::BodyTurns body_turns{options.limits.bodies_per_address};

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

}  // namespace quorvanel::http
