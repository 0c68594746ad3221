#pragma once
// Compression of answers and decoding of compressed request bodies, in one place for every server:
// which encoding a client accepts, which answers are worth compressing, gzip and deflate through
// zlib, and a posted body unpacked within its limit (a small compressed body must not unpack into
// gigabytes).

#include <atomic>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quorvanel::http {

enum class Encoding { identity, gzip, deflate };

// The encoding a request's Accept-Encoding allows: gzip when it is accepted (its q above 0, by name
// or through "*"), else deflate, else none.
[[nodiscard]] Encoding negotiate_encoding(std::string_view accept_encoding);

// Whether an answer of this type and size is compressed. Small answers gain nothing; pictures are
// compressed already (an SVG is text); event streams must go out block by block at once; gRPC and
// JSON answers stay plain for their readers.
[[nodiscard]] bool compressible(std::string_view content_type, std::size_t size);

// The body compressed with gzip or deflate (the zlib format); an error text when zlib refuses.
[[nodiscard]] std::expected<std::string, std::string> compress(std::string_view body, Encoding encoding);

struct DecodeRefusal {
    int status;  // 413: it unpacks past the limit; 400: broken; 415: an encoding not known here
    std::string reason;
};

// Whether a body of this Content-Encoding costs work to unpack: "" and "identity" do not, nor one not
// known here, which is refused as it is.
[[nodiscard]] bool unpacks(std::string_view content_encoding);

// A body as posted with its Content-Encoding ("", "identity", "gzip", "x-gzip", "deflate" or "br"),
// unpacked; refused as soon as what it unpacks to passes `limit`. Once `abandoned` is set (its
// requester has gone, or the server stops), the work stops at the next piece of input: refused with
// status 0.
[[nodiscard]] std::expected<std::string, DecodeRefusal> decode_body(
    std::string body, std::string_view content_encoding, std::size_t limit,
    const std::atomic<bool>* abandoned = nullptr);

}  // namespace quorvanel::http
