#pragma once
// The bounds on what the native side reads from a page or a device, shared by the bridge and the
// venue server: how deep a JSON text may nest and how much of an input an error text quotes back.
// (A body's size is bounded as it arrives by the serving layer.)

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvanel::runtime {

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

}  // namespace quorvanel::runtime
