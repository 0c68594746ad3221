#include "venue/response.hpp"

namespace quorvanel::venue {

std::string accepted_encodings(const http::Request& req) {
    return req.headers.joined("Accept-Encoding");
}

http::Response respond(const http::Request& req, int status, std::string_view content_type, std::string body) {
    http::Response res;
    res.status = status;
    if (compressible(content_type, body.size())) {
        res.headers.set("Vary", "Accept-Encoding");
        auto encoding = negotiate_encoding(accepted_encodings(req));
        if (encoding != Encoding::identity) {
            // A failure of zlib costs only the compression; the answer goes out plain.
            if (auto packed = compress(body, encoding)) {
                res.headers.set("Content-Encoding", encoding == Encoding::gzip ? "gzip" : "deflate");
                body = std::move(*packed);
            }
        }
    }
    res.headers.set("Content-Type", std::string(content_type));
    res.body = std::move(body);
    return res;
}

http::Response respond(const http::Request& req, int status, std::string_view content_type,
                       std::shared_ptr<const std::string> body) {
    if (compressible(content_type, body->size())) return respond(req, status, content_type, std::string(*body));
    http::Response res;
    res.status = status;
    res.headers.set("Content-Type", std::string(content_type));
    res.shared_body = std::move(body);
    return res;
}

http::Response respond_empty(int status) {
    http::Response res;
    res.status = status;
    return res;
}

}  // namespace quorvanel::venue
