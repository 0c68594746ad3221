#pragma once
// The one place where the venue server decides how an answer goes out: its status, its content
// type, whether it is compressed (gzip or deflate, through the serving layer's helper) and its
// length. Every route, the asset folder and the error answers go through `respond`, so the
// compression rules hold for all of them alike. Byte ranges are not served: every answer is 200
// with the whole body.

#include <memory>
#include <string>
#include <string_view>

#include "http/compression.hpp"
#include "http/server.hpp"

namespace quorvanel::venue {

using http::compress;
using http::compressible;
using http::Encoding;
using http::negotiate_encoding;

// Every Accept-Encoding the request sent, joined as one list.
[[nodiscard]] std::string accepted_encodings(const http::Request& req);

// The answer with its whole body: compressed when the rules allow and the device accepts it, with
// its Content-Length always known.
[[nodiscard]] http::Response respond(const http::Request& req, int status, std::string_view content_type,
                                     std::string body);
[[nodiscard]] inline http::Response respond_text(const http::Request& req, int status, std::string body) {
    return respond(req, status, "text/plain; charset=utf-8", std::move(body));
}
// The same for a body held in memory for many requests (the class route's kept answers): sent
// without a copy unless it is to be compressed.
[[nodiscard]] http::Response respond(const http::Request& req, int status, std::string_view content_type,
                                     std::shared_ptr<const std::string> body);
// A status with an empty body (404 of an unknown path, 405, 200 of a PUT).
[[nodiscard]] http::Response respond_empty(int status);

}  // namespace quorvanel::venue
