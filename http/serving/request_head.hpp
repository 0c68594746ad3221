#pragma once
// A request's head read into a `Request`: the head within its deadline, its errors as 408, 431 and
// 400, and the parts the serving layer reads before any route sees it: the origin form of its
// target, the transfer codings it may name, the decoded path and the query's fields.

#include <boost/beast/http.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/serving/connection.hpp"

namespace quorvanel::http {

class Headers;

namespace serving {

// A request's head, parsed; the body's parser takes it over once the body is admitted.
using HeadParser = wire::request_parser<wire::empty_body>;

// Feeds the parser from the connection until its head (or its whole message) is in, within the
// stage's deadline, which must be set. Bytes read ahead stay in the connection's buffer, whose size
// is bounded: a line or a trailer that does not fit in it is refused rather than held.
asio::awaitable<error_code> read_message(Connection& c, wire::basic_parser<true>& parser, bool head_only);

// A query's "&" fields, each "name=value" (or a name alone) with its escapes decoded and "+" read as a
// space.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

// A request's Transfer-Encoding judged before its body is read: none, 400 when the body's end cannot
// be known (the last coding is not "chunked", or it is named twice), 501 for a coding this server
// does not know or does not apply. Either ends the connection: what follows cannot be told apart
// from a next request.
[[nodiscard]] std::optional<int> refuse_transfer_coding(const Headers& headers);

// The origin form of a request target: an absolute form ("http://host:port/path?query") gives its
// path and query; none when it is neither.
[[nodiscard]] std::optional<std::string> origin_form(std::string_view target);

}  // namespace serving

}  // namespace quorvanel::http
