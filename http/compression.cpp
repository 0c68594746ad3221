#include "http/compression.hpp"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "http/server.hpp"

namespace quorvanel::http {

namespace {

constexpr std::size_t MIN_COMPRESSED_SIZE = 32;

// The q value of one Accept-Encoding item ("gzip;q=0.5"); 1 when none is given, 0 when unreadable.
double quality(std::string_view parameters) {
    while (!parameters.empty()) {
        auto item = trim_spaces(take_item(parameters, ';'));
        if (item.size() > 2 && (item[0] == 'q' || item[0] == 'Q') && item[1] == '=') {
            double q = 0;
            auto text = item.substr(2);
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), q);
            return ec == std::errc{} && ptr == text.data() + text.size() ? q : 0.0;
        }
    }
    return 1.0;
}

std::expected<std::string, DecodeRefusal> too_large(std::size_t limit) {
    return std::unexpected(
        DecodeRefusal{413, "the body unpacks to more than " + std::to_string(limit) + " bytes"});
}

// Input is handed to a decoder a piece at a time, and whether the work is still wanted is looked at
// between pieces: a piece of empty deflate blocks costs a fraction of a millisecond to read.
constexpr std::size_t INPUT_PIECE = 4 * 1024;

std::expected<std::string, DecodeRefusal> abandoned_work() {
    return std::unexpected(DecodeRefusal{0, "the decoding was abandoned"});
}

bool given_up(const std::atomic<bool>* abandoned) {
    return abandoned && abandoned->load(std::memory_order_relaxed);
}

std::expected<std::string, DecodeRefusal> inflate_body(const std::string& body, bool gzip, std::size_t limit,
                                                       const std::atomic<bool>* abandoned) {
    z_stream stream{};
    // 15 window bits read the zlib format; 32 more detect gzip or zlib by the header.
    if (inflateInit2(&stream, gzip ? 15 + 32 : 15) != Z_OK)
        return std::unexpected(DecodeRefusal{400, "zlib refused to start"});
    std::string out;
    std::array<char, 16 * 1024> chunk;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    std::size_t left_in = body.size();
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (given_up(abandoned)) {
            inflateEnd(&stream);
            return abandoned_work();
        }
        if (stream.avail_in == 0) {
            auto piece = std::min(left_in, INPUT_PIECE);
            stream.avail_in = static_cast<uInt>(piece);
            left_in -= piece;
        }
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        std::size_t produced = chunk.size() - stream.avail_out;
        if (produced > limit - out.size()) {
            inflateEnd(&stream);
            return too_large(limit);
        }
        out.append(chunk.data(), produced);
        if (result == Z_OK && produced == 0 && stream.avail_in == 0 && left_in == 0) break;  // cut short
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return std::unexpected(DecodeRefusal{400, "the compressed body is broken"});
    return out;
}

// What a brotli decoder may hold at once. Its work between two pieces of output is its ring buffer,
// which a stream sizes up to its window (16 MiB) however little it means to produce: a body of a few
// hundred bytes could otherwise cost tens of milliseconds before its first byte is judged against
// the limit. A body within the limit needs a ring buffer no larger than the limit, and tables well
// under a megabyte.
struct BrotliBudget {
    std::size_t left;
};

void* brotli_allocate(void* opaque, std::size_t size) {
    auto* budget = static_cast<BrotliBudget*>(opaque);
    if (size > budget->left) return nullptr;
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr) return nullptr;
    budget->left -= size;
    *block = size;
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void brotli_free(void* opaque, void* address) {
    if (address == nullptr) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(address) - sizeof(std::max_align_t));
    static_cast<BrotliBudget*>(opaque)->left += *block;
    std::free(block);
}

std::expected<std::string, DecodeRefusal> unbrotli_body(const std::string& body, std::size_t limit,
                                                        const std::atomic<bool>* abandoned) {
    BrotliBudget budget{2 * std::max<std::size_t>(limit, 256 * 1024) + 1024 * 1024};
    auto* state = BrotliDecoderCreateInstance(brotli_allocate, brotli_free, &budget);
    if (state == nullptr) return std::unexpected(DecodeRefusal{400, "brotli refused to start"});
    std::string out;
    std::array<std::uint8_t, 16 * 1024> chunk;
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(body.data());
    std::size_t available_in = 0;
    std::size_t left_in = body.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT ||
           (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && (available_in > 0 || left_in > 0))) {
        if (given_up(abandoned)) {
            BrotliDecoderDestroyInstance(state);
            return abandoned_work();
        }
        if (available_in == 0) {
            available_in = std::min(left_in, INPUT_PIECE);
            left_in -= available_in;
        }
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        result =
            BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        std::size_t produced = chunk.size() - available_out;
        if (produced > limit - out.size()) {
            BrotliDecoderDestroyInstance(state);
            return too_large(limit);
        }
        out.append(reinterpret_cast<const char*>(chunk.data()), produced);
    }
    auto error = BrotliDecoderGetErrorCode(state);
    BrotliDecoderDestroyInstance(state);
    // A stream that asks for more memory than a body within the limit needs unpacks past it.
    if (result == BROTLI_DECODER_RESULT_ERROR && error <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES &&
        error >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES)
        return too_large(limit);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::unexpected(DecodeRefusal{400, "the compressed body is broken"});
    return out;
}

}  // namespace

Encoding negotiate_encoding(std::string_view accept_encoding) {
    double gzip = -1, deflate = -1, any = -1;
    while (!accept_encoding.empty()) {
        auto item = trim_spaces(take_item(accept_encoding, ','));
        auto semicolon = item.find(';');
        auto name = trim_spaces(item.substr(0, semicolon));
        double q = semicolon == std::string_view::npos ? 1.0 : quality(item.substr(semicolon + 1));
        if (equals_ignoring_case(name, "gzip") || equals_ignoring_case(name, "x-gzip"))
            gzip = q;
        else if (equals_ignoring_case(name, "deflate"))
            deflate = q;
        else if (name == "*")
            any = q;
    }
    // An encoding not named takes the q of "*" when there is one.
    if (gzip < 0) gzip = any;
    if (deflate < 0) deflate = any;
    if (gzip > 0 && gzip >= deflate) return Encoding::gzip;
    if (deflate > 0) return Encoding::deflate;
    return Encoding::identity;
}

bool compressible(std::string_view content_type, std::size_t size) {
    if (size < MIN_COMPRESSED_SIZE) return false;
    if (content_type.starts_with("application/grpc")) return false;
    if (content_type.starts_with("image/") && content_type != "image/svg+xml") return false;
    if (content_type.starts_with("text/event-stream")) return false;
    if (content_type.starts_with("application/json")) return false;
    return true;
}

std::expected<std::string, std::string> compress(std::string_view body, Encoding encoding) {
    z_stream stream{};
    // 15 window bits give the zlib format of "deflate"; 16 more give the gzip wrapper.
    int window_bits = encoding == Encoding::gzip ? 15 + 16 : 15;
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(std::string("zlib refused to start"));
    std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::unexpected(std::string("zlib could not compress the answer"));
    return out;
}

bool unpacks(std::string_view content_encoding) {
    auto coding = trim_spaces(content_encoding);
    return equals_ignoring_case(coding, "gzip") || equals_ignoring_case(coding, "x-gzip") ||
           equals_ignoring_case(coding, "deflate") || equals_ignoring_case(coding, "br");
}

std::expected<std::string, DecodeRefusal> decode_body(std::string body, std::string_view content_encoding,
                                                      std::size_t limit, const std::atomic<bool>* abandoned) {
    auto coding = trim_spaces(content_encoding);
    if (coding.empty() || equals_ignoring_case(coding, "identity")) return body;
    if (equals_ignoring_case(coding, "gzip") || equals_ignoring_case(coding, "x-gzip"))
        return inflate_body(body, true, limit, abandoned);
    if (equals_ignoring_case(coding, "deflate")) return inflate_body(body, false, limit, abandoned);
    if (equals_ignoring_case(coding, "br")) return unbrotli_body(body, limit, abandoned);
    return std::unexpected(DecodeRefusal{415, "unsupported content encoding"});
}

}  // namespace quorvanel::http
