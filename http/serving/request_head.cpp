// The first stages of a request: its first byte, its head within the deadline, and the `Request`
// built from it.
#include "http/serving/request_head.hpp"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/scheme.hpp>

#include <algorithm>
#include <array>
#include <limits>

#include "http/serving/server_impl.hpp"
#include "http/serving/websocket.hpp"

namespace quorvanel::http {

namespace serving {

namespace {

// The transfer codings a request may name; only "chunked" is applied by this server.
constexpr std::array<std::string_view, 6> KNOWN_CODINGS = {"chunked", "gzip",     "x-gzip",
                                                           "deflate", "compress", "x-compress"};

// A query's fields read by hand: for a query Boost.URL refuses (a malformed escape, a character it
// leaves out), which is still served as it reads, each malformed escape kept as written.
std::vector<std::pair<std::string, std::string>> parse_query_leniently(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!query.empty()) {
        auto item = take_item(query, '&');
        if (item.empty()) continue;
        auto equals = item.find('=');
        if (equals == std::string_view::npos)
            fields.emplace_back(percent_decode(item, true), "");
        else
            fields.emplace_back(percent_decode(item.substr(0, equals), true),
                                percent_decode(item.substr(equals + 1), true));
    }
    return fields;
}

// The origin form of an absolute target read by hand, for one Boost.URL refuses: the path and query
// after the authority, as sent.
std::optional<std::string> origin_form_leniently(std::string_view target) {
    auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    auto name = target.substr(0, scheme);
    if (!equals_ignoring_case(name, "http") && !equals_ignoring_case(name, "https")) return std::nullopt;
    auto rest = target.substr(scheme + 3);
    auto path = rest.find_first_of("/?");
    if (path == std::string_view::npos) return std::string("/");
    if (rest[path] == '?') return "/" + std::string(rest.substr(path));
    return std::string(rest.substr(path));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
    auto params = boost::urls::parse_query(query);
    if (!params) return parse_query_leniently(query);
    const boost::urls::encoding_opts plus_as_space(true);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& param : *params) {
        // "a&&b" names two fields, not three.
        if (param.key.empty() && !param.has_value) continue;
        fields.emplace_back(param.key.decode(plus_as_space),
                            param.has_value ? param.value.decode(plus_as_space) : std::string());
    }
    return fields;
}

std::optional<int> refuse_transfer_coding(const Headers& headers) {
    if (!headers.has("Transfer-Encoding")) return std::nullopt;
    const std::string joined = headers.joined("Transfer-Encoding");
    // Each coding without its parameters, read as Beast's parser reads the list.
    std::vector<std::string_view> codings;
    for (const auto& [coding, parameters] : wire::ext_list(joined)) codings.push_back(coding);
    auto known = [](std::string_view coding) {
        return std::ranges::any_of(KNOWN_CODINGS,
                                   [&](std::string_view k) { return equals_ignoring_case(coding, k); });
    };
    auto chunked = [](std::string_view coding) { return equals_ignoring_case(coding, "chunked"); };
    if (codings.empty()) return 400;
    if (!std::ranges::all_of(codings, known)) return 501;
    if (!chunked(codings.back()) || std::ranges::count_if(codings, chunked) > 1) return 400;
    if (codings.size() > 1) return 501;
    return std::nullopt;
}

std::optional<std::string> origin_form(std::string_view target) {
    // An origin form is taken as sent: Beast's parser has checked its characters, and Boost.URL
    // would refuse some that a device may send unescaped (a stray "%", "|"), which are served as
    // they read.
    if (target.starts_with('/')) return std::string(target);
    auto uri = boost::urls::parse_absolute_uri(target);
    if (!uri) return origin_form_leniently(target);
    const auto scheme = uri->scheme_id();
    if (!uri->has_authority() || (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https))
        return std::nullopt;
    std::string form = uri->encoded_path().empty() ? std::string("/") : std::string(uri->encoded_path());
    if (uri->has_query()) form += "?" + std::string(uri->encoded_query());
    return form;
}

namespace {

// What one read takes of the socket at most.
constexpr std::size_t READ_CHUNK = 4096;

}  // namespace

asio::awaitable<error_code> read_message(Connection& c, wire::basic_parser<true>& parser, bool head_only) {
    while (!(head_only ? parser.is_header_done() : parser.is_done())) {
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

}  // namespace serving

// Waits for the request's first byte within the idle timeout, unless it is here already; whether the
// connection goes on to read it.
asio::awaitable<bool> Server::Impl::await_request(Connection& c) {
    if (c.buffer.size() == 0) {
        (void)c.idle(true);
        c.expires_after(options.limits.idle_timeout);
        auto [ec, n] = co_await c.socket.async_read_some(c.buffer.prepare(serving::READ_CHUNK), as_result);
        c.buffer.commit(n);
        // Gone, reset, idle past the timeout, or ended to make room.
        if (ec || c.deadline_passed || c.ended) co_return false;
    }
    // Told to make room as its request came: it was counted off the cap, so it goes.
    co_return c.idle(false);
}

// The head within its deadline, read into a `Request`: 408 when the deadline passes, 431 over the
// header limit, 400 a head that breaks the rules, a target of no origin form or a Transfer-Encoding
// whose body's end cannot be known (501 one it does not apply). Each refusal ends the connection.
asio::awaitable<Staged<std::shared_ptr<Request>>> Server::Impl::read_request(Connection& c, HeadParser& head,
                                                                             Exchange& exchange) {
    const auto& limits = options.limits;
    head.header_limit(static_cast<std::uint32_t>(limits.header_limit));
    // The declared length is judged against the route's limit once it is known, so that its refusal
    // is the route's own.
    head.body_limit(std::numeric_limits<std::uint64_t>::max());
    c.expires_after(limits.header_deadline);
    auto header_error = co_await serving::read_message(c, head, true);
    if (header_error) {
        exchange.body_unread = true;
        if (c.deadline_passed) co_return std::unexpected(serving::status_only(408));
        if (header_error == wire::error::header_limit || header_error == wire::error::buffer_overflow)
            co_return std::unexpected(serving::status_only(431));
        if (header_error == wire::error::end_of_stream || header_error == asio::error::eof ||
            header_error == asio::error::connection_reset || c.ended)
            co_return std::unexpected(Refusal{});
        co_return std::unexpected(serving::status_only(400));
    }

    const auto& message = head.get();
    auto req = std::make_shared<Request>();
    req->method = std::string(message.method_string());
    for (const auto& field : message)
        req->headers.add(std::string(field.name_string()), std::string(field.value()));
    req->remote_address = c.permit->address();
    req->announced_body =
        head.chunked() || head.content_length().value_or(0) > 0 || req->headers.has("Transfer-Encoding");
    exchange.version = message.version();
    exchange.keep_alive = message.keep_alive();
    exchange.head_request = message.method() == wire::verb::head;
    exchange.body_unread = req->announced_body;
    auto target = serving::origin_form(message.target());
    if (!target) co_return std::unexpected(serving::status_only(400));
    if (auto coding = serving::refuse_transfer_coding(req->headers))
        co_return std::unexpected(serving::status_only(*coding));
    req->target = std::move(*target);
    auto question = req->target.find('?');
    req->path = percent_decode(std::string_view(req->target).substr(0, question));
    if (question != std::string::npos)
        req->query = serving::parse_query(std::string_view(req->target).substr(question + 1));
    req->websocket = serving::asks_for_websocket(*req);
    exchange.websocket = req->websocket;
    co_return req;
}

}  // namespace quorvanel::http
