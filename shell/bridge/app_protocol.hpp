#pragma once
// The application protocol: the bridge origin's answer to a page request from the embedded
// interface. A path that names no file falls back to its ".html", its "/index.html", then the entry
// page, so every route of the single-page interface loads the entry page. Each answer is
// decompressed afresh; nothing decompressed is kept.

#include <optional>
#include <string>
#include <string_view>

#include "http/server.hpp"
#include "shell/bridge/assets.hpp"

namespace quorvanel::shell {

struct ServedAsset {
    std::string key;  // the table key that answered, without its leading "/"
    std::string bytes;
    std::string media_type;
    // The block as the table stores it (brotli), for a page that takes it so.
    const AssetBlock* stored = nullptr;
};

// The answer for a request path (percent escapes still in, no query), or nothing when even the
// entry page is missing.
[[nodiscard]] std::optional<ServedAsset> serve_app_path(const AssetTable& table, std::string_view path);

// The whole of a compressed block, or nothing when it does not decompress.
[[nodiscard]] std::optional<std::string> decompress(const AssetBlock& block);

// The media type from the file's leading bytes where they name the format, else from the extension.
[[nodiscard]] std::string media_type(std::string_view key, std::string_view bytes);

// "%xx" escapes decoded; a malformed escape is kept as written.
[[nodiscard]] std::string percent_decode(std::string_view text);

// The route of GET and HEAD of every path outside /__bridge/ and /__asset/, answered from `table`;
// added last, after every other route of the origin.
[[nodiscard]] http::Route app_protocol_route(const AssetTable& table);

}  // namespace quorvanel::shell
