#pragma once
// The one place where the venue server decides how an answer goes out: its status, its content
// type, whether it is compressed (gzip or deflate, our own zlib calls) and its length. Every route,
// the asset folder and the error answers send through `respond`, so the compression rules hold for
// all of them alike. The server's built-in compression is kept out: the request's Accept-Encoding
// is moved aside before routing (`hide_accept_encoding`), so the library never sees it.

#include <httplib.h>

#include <expected>
#include <string>
#include <string_view>

namespace quorvanel::webserver {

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

// Moves the request's Accept-Encoding aside; called from the pre-routing handler.
void hide_accept_encoding(const httplib::Request& req);
// Drops the request's byte ranges, so that every answer is 200 with the whole body and no
// Content-Range: the library would cut a body we have compressed, and keep our status 200 on a part.
// Called from the pre-routing handler.
void answer_whole(const httplib::Request& req);
[[nodiscard]] std::string accepted_encodings(const httplib::Request& req);

// The answer with its whole body: compressed when the rules allow and the client accepts it, with
// its Content-Length always known.
void respond(const httplib::Request& req, httplib::Response& res, int status, std::string_view content_type,
             std::string body);
inline void respond_text(const httplib::Request& req, httplib::Response& res, int status, std::string body) {
    respond(req, res, status, "text/plain; charset=utf-8", std::move(body));
}
// A status with an empty body (404 of an unknown path, 405, 200 of a PUT).
void respond_empty(httplib::Response& res, int status);

}  // namespace quorvanel::webserver
