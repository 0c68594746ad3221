#pragma once
// The parts of a request the serving layer reads before any route sees it: the query's fields, the
// transfer codings it may name and the origin form of its target.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvanel::http {

class Headers;

namespace serving {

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
