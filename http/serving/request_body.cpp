// A request's admission: the checks before its body (the server's own, the route's), then its body,
// read in its address's turn within its deadline and unpacked from its Content-Encoding.
#include "http/serving/request_body.hpp"

#include <algorithm>

#include "http/compression.hpp"
#include "http/serving/server_impl.hpp"

namespace quorvanel::http {

namespace {

constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

// The checks a request meets once its head is read: the server's own, the route's path and method,
// the route's own before its body; then the body, for a route that takes one. The route, or none
// for the fallback.
asio::awaitable<Staged<const Route*>> Server::Impl::admit_request(Connection& c, HeadParser& head, Request& req,
                                                                  Exchange& exchange) {
    Refusal refusal;
    const Route* route = nullptr;
    try {
        if (options.before_routing) refusal = options.before_routing(req);
        if (!refusal) route = find(req);
        if (!refusal && route && route->before_body) refusal = route->before_body(req);
    } catch (...) {
        refusal = internal_error(req, std::current_exception());
    }
    if (!refusal && route && route->takes_body && req.announced_body) {
        auto body = co_await read_body(c, *route, head, req, exchange);
        if (!body) refusal = std::move(body.error());
        if (!body && !refusal) co_return std::unexpected(Refusal{});
        if (refusal && refusal->status == 503) refusal->headers.set("Retry-After", "1");
    }
    c.no_deadline();
    if (refusal && (stopping || c.ended)) co_return std::unexpected(Refusal{});
    if (refusal) co_return std::unexpected(std::move(refusal));
    co_return route;
}

// The body within the route's limit: a turn of its address first (a body past the limit is refused
// before it takes one), the 100-continue it asked for, the body within its deadline, then its
// decoding.
asio::awaitable<Staged<void>> Server::Impl::read_body(Connection& c, const Route& route, HeadParser& head,
                                                      Request& req, Exchange& exchange) {
    const auto& limits = options.limits;
    auto declared = head.content_length();
    std::unique_ptr<serving::BodyTurns::Turn> turn;
    if (!declared || *declared <= limits.body_limit) turn = co_await body_turn(c);
    if (stopping || c.ended) co_return std::unexpected(Refusal{});
    if (!turn) co_return std::unexpected(too_large(req));
    if (!turn->granted())
        co_return std::unexpected(refused_body(req, 503, "too many bodies of this address are being read"));
    if (equals_ignoring_case(req.header("Expect"), "100-continue")) {
        c.expires_after(limits.write_deadline, Stage::write);
        auto [ec, n] = co_await asio::async_write(c.socket, asio::buffer(CONTINUE), as_result);
        c.no_deadline();
        if (ec) co_return std::unexpected(Refusal{});
    }
    wire::request_parser<serving::GrowingBody> whole(std::move(head));
    whole.body_limit(limits.body_limit);
    c.expires_after(limits.body_deadline);
    auto ec = co_await serving::read_message(c, whole, false);
    // Read (or refused): the address's next body may be read while this one is answered.
    turn.reset();
    if (c.deadline_passed) co_return std::unexpected(serving::status_only(408));
    if (ec == wire::error::body_limit) co_return std::unexpected(too_large(req));
    if (ec == asio::error::eof || ec == wire::error::end_of_stream || ec == asio::error::connection_reset ||
        c.ended)
        co_return std::unexpected(Refusal{});
    if (ec) co_return std::unexpected(refused_body(req, 400, "the request body could not be read"));
    exchange.body_unread = false;
    c.no_deadline();
    auto& body = whole.get().body();
    auto encoding = req.header("Content-Encoding");
    std::expected<std::string, DecodeRefusal> decoded;
    if (!route.decodes_body)
        decoded = std::move(body);
    else if (!unpacks(encoding))
        // Nothing to unpack (or an encoding refused as it is): it never waits for the bodies that have.
        decoded = decode_body(std::move(body), encoding, limits.body_limit);
    else
        decoded = co_await decode(c, std::move(body), std::move(encoding));
    if (!decoded && decoded.error().status == 0) co_return std::unexpected(Refusal{});
    if (!decoded) co_return std::unexpected(refused_body(req, decoded.error().status, decoded.error().reason));
    req.body = std::move(*decoded);
    co_return Staged<void>{};
}

// The connection's turn to read its body, once its address has one free, or within its bound of
// waiting; not granted when that bound passed first, or the connection or the server ended. Nothing
// is read meanwhile, and no deadline of the peer runs.
asio::awaitable<std::unique_ptr<serving::BodyTurns::Turn>> Server::Impl::body_turn(Connection& c) {
    c.no_deadline();
    auto turn = body_turns.ask(c.permit->address(), c.waker());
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
    auto job = decoding.queue(c.permit->address(), std::move(body), std::move(encoding),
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

}  // namespace quorvanel::http
