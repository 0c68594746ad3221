#pragma once
// Reading the JSON bodies that devices post (`ScoreUpdate`, `PanelStateReq`) and the query of the
// stream page, with the statuses and plain-text refusals the pages and their developers rely on:
// 415 without a JSON Content-Type, 400 for text that is not JSON (or an array with fields left
// over), 422 for JSON of the wrong shape or a value out of range. Every refusal names the place of
// the fault as " at line L column C".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "http/server.hpp"
#include "venue/messages.hpp"

namespace quorvanel::venue {

struct Rejection {
    int status;
    std::string text;
    bool operator==(const Rejection&) const = default;
};

// The refusals' texts, word for word as the pages, their developers and pinned tests read them.
inline constexpr std::string_view WRONG_CONTENT_TYPE =
    "Expected request with `Content-Type: application/json`";
inline constexpr std::string_view BUFFER_FAILED = "Failed to buffer the request body: ";
inline constexpr std::string_view NOT_JSON = "Failed to parse the request body as JSON: ";
inline constexpr std::string_view WRONG_SHAPE = "Failed to deserialize the JSON body into the target type: ";
inline constexpr std::string_view BAD_QUERY = "Failed to deserialize query string: ";

// "application/json", or an "application/" subtype ending in "+json" (parameters ignored).
[[nodiscard]] bool is_json_content_type(std::string_view content_type);

// The bodies as posted; ranges are checked here as well (a jury 1 to 7, a score 0 to 100 tenths).
[[nodiscard]] std::expected<ScoreUpdate, Rejection> read_score_update(std::string_view content_type,
                                                                      std::string_view body);
[[nodiscard]] std::expected<PanelStateReq, Rejection> read_panel_state_req(std::string_view content_type,
                                                                           std::string_view body);

// The `style` of GET "/stream": absent, or an unsigned decimal that fits in 64 bits ("+" allowed),
// given once.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, Rejection> read_stream_style(
    const http::Request& req);

}  // namespace quorvanel::venue
