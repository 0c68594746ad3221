#include "shell/bridge/app_protocol.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

#include "shell/bridge/plain_answers.hpp"

namespace quorvanel::shell {

namespace {

constexpr std::string_view ENTRY_PAGE = "index.html";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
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

void add_app_protocol_route(httplib::Server& server, const AssetTable& table) {
    auto answer = [&table](const httplib::Request& req, httplib::Response& res) {
        // The path as the page wrote it: the look-up decodes it once, itself.
        std::string_view raw = req.target.empty() ? std::string_view(req.path) : std::string_view(req.target);
        raw = raw.substr(0, raw.find('?'));
        if (raw.starts_with("/__bridge/") || raw.starts_with("/__asset/")) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        auto served = serve_app_path(table, raw);
        if (!served) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.status = 200;
        res.set_header("Cache-Control", "no-cache");
        res.set_header("Vary", "Accept-Encoding");
        // Sent with a length through a provider, so the server never compresses the bytes anew: the
        // table's own brotli goes as it is to a page that takes brotli (a brotli encoder at the server
        // library's default quality takes seconds for the interface's bundle), else the bytes plain.
        if (accepts_brotli(accepted_encodings(req))) {
            const AssetBlock* stored = served->stored;
            res.set_header("Content-Encoding", "br");
            res.set_content_provider(stored->size, served->media_type,
                                     [stored](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(reinterpret_cast<const char*>(stored->data) + offset, length);
                                     });
        } else {
            auto bytes = std::make_shared<const std::string>(std::move(served->bytes));
            res.set_content_provider(bytes->size(), served->media_type,
                                     [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return sink.write(bytes->data() + offset, length);
                                     });
        }
    };
    server.Get(R"(/.*)", answer);
}

}  // namespace quorvanel::shell
