#include "shell/bridge/app_protocol.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>


namespace quorvanel::shell {

namespace {

constexpr std::string_view ENTRY_PAGE = "index.html";

// Whether an Accept-Encoding value lists "br" with a weight above zero.
bool accepts_brotli(std::string_view accepted) {
    while (!accepted.empty()) {
        auto comma = accepted.find(',');
        auto item = accepted.substr(0, comma);
        accepted = comma == std::string_view::npos ? std::string_view() : accepted.substr(comma + 1);
        while (item.starts_with(' ')) item.remove_prefix(1);
        auto semicolon = item.find(';');
        auto coding = item.substr(0, semicolon);
        while (coding.ends_with(' ')) coding.remove_suffix(1);
        if (coding != "br") continue;
        if (semicolon == std::string_view::npos) return true;
        auto weight = item.substr(semicolon + 1);
        while (weight.starts_with(' ')) weight.remove_prefix(1);
        return !(weight.starts_with("q=0") && weight.find_first_not_of("q=0.") == std::string_view::npos);
    }
    return false;
}

}  // namespace

const AssetBlock* AssetTable::find(std::string_view key) const {
    auto found = std::ranges::lower_bound(entries, key, {}, &AssetEntry::key);
    if (found == entries.end() || found->key != key || found->block >= blocks.size()) return nullptr;
    return &blocks[found->block];
}

std::string percent_decode(std::string_view text) {
    return http::percent_decode(text);
}

std::optional<std::string> decompress(const AssetBlock& block) {
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    std::array<std::uint8_t, 64 * 1024> chunk;
    const std::uint8_t* next_in = block.data;
    std::size_t available_in = block.size;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::string media_type(std::string_view key, std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
    if (bytes.starts_with(std::string_view("\x00\x01\x00\x00", 4)) || bytes.starts_with("OTTO") ||
        bytes.starts_with("true"))
        return "application/font-sfnt";
    if (bytes.starts_with("wOFF")) return "font/woff";
    if (bytes.starts_with("wOF2")) return "font/woff2";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
    if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> by_extension = {{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".txt", "text/plain"},
        {".wasm", "application/wasm"},
        {".ttf", "application/font-sfnt"},
    }};
    for (const auto& [extension, type] : by_extension)
        if (key.ends_with(extension)) return std::string(type);
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_app_path(const AssetTable& table, std::string_view path) {
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    std::string_view name = decoded;
    if (name.starts_with('/')) name.remove_prefix(1);
    std::string wanted = name.empty() ? std::string(ENTRY_PAGE) : std::string(name);
    for (const auto& candidate : {wanted, wanted + ".html", wanted + "/index.html", std::string(ENTRY_PAGE)}) {
        const auto* block = table.find("/" + candidate);
        if (block == nullptr) continue;
        // A block that does not decompress counts as missing: the next fallback answers.
        auto bytes = decompress(*block);
        if (!bytes) continue;
        auto type = media_type(candidate, *bytes);
        return ServedAsset{candidate, std::move(*bytes), std::move(type), block};
    }
    return std::nullopt;
}

http::Route app_protocol_route(const AssetTable& table) {
    auto answer = [&table](http::Request& req) {
        // The path as the page wrote it: the look-up decodes it once, itself.
        std::string_view raw = req.target;
        raw = raw.substr(0, raw.find('?'));
        if (raw.starts_with("/__bridge/") || raw.starts_with("/__asset/"))
            return http::Response::with(404, "text/plain", "not found");
        auto served = serve_app_path(table, raw);
        if (!served) return http::Response::with(404, "text/plain", "not found");
        http::Response res;
        res.headers.set("Cache-Control", "no-cache");
        res.headers.set("Vary", "Accept-Encoding");
        res.headers.set("Content-Type", served->media_type);
        // The table's own brotli goes as it is to a page that takes brotli (compressing anew costs far
        // more than it saves over loopback), else the bytes plain.
        if (accepts_brotli(req.headers.joined("Accept-Encoding"))) {
            res.headers.set("Content-Encoding", "br");
            res.body.assign(reinterpret_cast<const char*>(served->stored->data), served->stored->size);
        } else {
            res.body = std::move(served->bytes);
        }
        return res;
    };
    http::Route route{.methods = {"GET"}, .path = "/*", .handler = answer};
    // Each answer is decompressed afresh: work for the pool, not for a thread that serves connections.
    route.blocking = true;
    return route;
}

}  // namespace quorvanel::shell
