#include "webserver/response.hpp"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quorvanel::webserver {

namespace {

// Where the client's Accept-Encoding waits while the library handles the request.
constexpr auto HIDDEN_ACCEPT_ENCODING = "X-Venue-Accept-Encoding";
constexpr std::size_t MIN_COMPRESSED_SIZE = 32;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The q value of one Accept-Encoding item ("gzip;q=0.5"); 1 when none is given, 0 when unreadable.
double quality(std::string_view parameters) {
    while (!parameters.empty()) {
        auto end = parameters.find(';');
        auto item = trim(parameters.substr(0, end));
        parameters = end == std::string_view::npos ? std::string_view{} : parameters.substr(end + 1);
        if (item.size() > 2 && (item[0] == 'q' || item[0] == 'Q') && item[1] == '=') {
            double q = 0;
            auto text = item.substr(2);
            auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), q);
            return ec == std::errc{} && ptr == text.data() + text.size() ? q : 0.0;
        }
    }
    return 1.0;
}

}  // namespace

Encoding negotiate_encoding(std::string_view accept_encoding) {
    double gzip = -1, deflate = -1, any = -1;
    while (!accept_encoding.empty()) {
        auto end = accept_encoding.find(',');
        auto item = trim(accept_encoding.substr(0, end));
        accept_encoding =
            end == std::string_view::npos ? std::string_view{} : accept_encoding.substr(end + 1);
        auto semicolon = item.find(';');
        auto name = trim(item.substr(0, semicolon));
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

void hide_accept_encoding(const httplib::Request& req) {
    // The request object is the library's own, not a constant; the handler interface only hands
    // it out read-only. Taking the header away is what keeps the library from compressing again.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    headers.erase(HIDDEN_ACCEPT_ENCODING);
    std::string accepted;
    for (auto it = headers.begin(); it != headers.end();) {
        if (equals_ignoring_case(it->first, "Accept-Encoding")) {
            if (!accepted.empty()) accepted += ",";
            accepted += it->second;
            it = headers.erase(it);
        } else {
            ++it;
        }
    }
    if (!accepted.empty()) headers.emplace(HIDDEN_ACCEPT_ENCODING, accepted);
}

void answer_whole(const httplib::Request& req) {
    // As with Accept-Encoding, the request is the library's own, handed out read-only.
    const_cast<httplib::Request&>(req).ranges.clear();
}

std::string accepted_encodings(const httplib::Request& req) {
    return req.get_header_value(HIDDEN_ACCEPT_ENCODING);
}

void respond(const httplib::Request& req, httplib::Response& res, int status, std::string_view content_type,
             std::string body) {
    res.status = status;
    if (compressible(content_type, body.size())) {
        res.set_header("Vary", "Accept-Encoding");
        auto encoding = negotiate_encoding(accepted_encodings(req));
        if (encoding != Encoding::identity) {
            // A failure of zlib costs only the compression; the answer goes out plain.
            if (auto packed = compress(body, encoding)) {
                res.set_header("Content-Encoding", encoding == Encoding::gzip ? "gzip" : "deflate");
                body = std::move(*packed);
            }
        }
    }
    res.set_content(std::move(body), std::string(content_type));
}

void respond_empty(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();  // the library then writes "Content-Length: 0" itself
}

}  // namespace quorvanel::webserver
