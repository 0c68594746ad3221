#pragma once
// The bounds on what the native side reads from a page or a device, shared by the bridge and the
// venue server: how deep a JSON text may nest, how much of an input an error text quotes back, and
// an HTTP body read as it arrives, refused once it passes its limit whatever its encoding.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvanel::shell {

// Far above any real store or command (a draw nests a few levels), far below what the recursive
// copies and writers of a JSON value can take on a thread's stack.
inline constexpr std::size_t MAX_JSON_DEPTH = 512;
// Bytes of an input that an error text quotes back.
inline constexpr std::size_t MAX_QUOTED_INPUT = 256;

// The text itself when short enough, else its first `limit` bytes (never cutting a UTF-8 sequence)
// followed by "…".
[[nodiscard]] std::string excerpt(std::string_view text, std::size_t limit = MAX_QUOTED_INPUT);

// Whether arrays and objects nest deeper than `max_depth` anywhere in the text (brackets inside
// strings do not count). Linear, and without building anything.
[[nodiscard]] bool nests_deeper_than(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// The parsed value, or the reason it is refused: nesting past MAX_JSON_DEPTH, or the parser's
// message (cut as an error text quotes input).
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_json(std::string_view text);

struct BodyRefusal {
    int status;  // 413: over the limit; 400: a body that could not be read (broken chunks, encoding)
    std::string text;
};

// Reads the body of a request routed with a content reader. A declared length over `limit` is
// refused before anything is read; a chunked or compressed body is refused as soon as what has
// arrived passes it. The caller answers a refusal with `refuse_unread`.
[[nodiscard]] std::expected<std::string, BodyRefusal> read_body(const httplib::Request& req,
                                                                const httplib::ContentReader& reader,
                                                                std::size_t limit);

// Answers a request refused before its body was read whole. Without a body the answer goes out the
// usual way. With one, the rest of the body must never be read as the next request, and the library
// decides keep-alive before routing: so the answer is written on the connection at once (found by
// its two addresses), the connection is ended, and what the client still sends is read and dropped
// for a moment, so that it reads the answer rather than a reset.
void refuse_unread(const httplib::Request& req, httplib::Response& res, int status,
                   std::string_view content_type, std::string body);

}  // namespace quorvanel::shell
