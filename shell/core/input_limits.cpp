/*
 * Bounds what outside input can cost in memory, nesting and message length, and turns what exceeds
 * it into a refusal. JSON text is scanned for depth before it is parsed, and parser messages are
 * shortened before they are passed on. Request bodies are counted against a limit while they
 * arrive. A request refused before its body is read is answered directly on its socket, found by
 * comparing addresses, because the client may still be sending.
 */
#include "shell/core/input_limits.hpp"

#include <dirent.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace quorvanel::shell {

// The limit counts bytes, and the ellipsis comes on top of it. For "aéb" with limit 2, byte 2 is
// the second half of "é", so the cut moves back to 1 and gives "a…".
std::string excerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    // Back to the start of a UTF-8 sequence, so the cut never leaves half a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    // Brackets inside strings do not count, so the scan must know where a string ends: in "a\"["
    // the escaped quote does not close it, and the bracket is still text.
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                // With max_depth 2, "[[1]]" passes and the third opening bracket of "[[[" is
                // refused at once, without reading the rest.
                if (++depth > max_depth) return true;
                break;
            case ']':
            case '}':
                // A stray closing bracket is left for the parser to reject; counting it would wrap
                // the unsigned depth.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

std::expected<nlohmann::json, std::string> parse_json(std::string_view text) {
    if (nests_deeper_than(text, MAX_JSON_DEPTH))
        return std::unexpected("nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    // The edge where outside input is parsed: the parser's exception becomes the refusal.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The parser quotes the token it stopped at, which may be the whole input.
        std::string_view message = e.what();
        constexpr std::string_view LAST_READ = "; last read: ";
        auto quoted = message.find(LAST_READ);
        if (quoted == std::string_view::npos) return std::unexpected(excerpt(message, 2 * MAX_QUOTED_INPUT));
        // Only the quoted input is shortened; the parser's position and reason before it stay
        // whole. The view points into the exception's text, so the result is copied out before the
        // handler ends.
        quoted += LAST_READ.size();
        return std::unexpected(std::string(message.substr(0, quoted)) + excerpt(message.substr(quoted)));
    }
}

namespace {

struct Endpoint {
    std::string address;
    int port = -1;
};

Endpoint endpoint_of(const sockaddr_storage& address, socklen_t length) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    // The numeric flags avoid any name lookup and give text that can be compared with the
    // addresses the library reports. On failure the address is empty and the port -1.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    return {host, std::atoi(service)};
}

bool has_body(const httplib::Request& req) {
    // A chunked body announces no length, so the Transfer-Encoding header alone counts as having
    // one.
    return req.has_header("Transfer-Encoding") || req.get_header_value<std::uint64_t>("Content-Length") > 0;
}


// The connection of the request among the process's sockets, or -1.
int socket_of(const httplib::Request& req) {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    int found = -1;
    while (dirent* entry = readdir(fds)) {
        int fd = 0;
        std::string_view name = entry->d_name;
        // Skips "." and "..", which the directory lists beside the descriptor numbers.
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc{}) continue;
        sockaddr_storage peer{};
        socklen_t peer_length = sizeof peer;
        // Fails for plain files, listening sockets and whatever else has no peer, which are passed
        // over.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0) continue;
        auto remote = endpoint_of(peer, peer_length);
        if (remote.port != req.remote_port || remote.address != req.remote_addr) continue;
        sockaddr_storage self{};
        socklen_t self_length = sizeof self;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &self_length) != 0) continue;
        auto local = endpoint_of(self, self_length);
        // Both ends must match, since one client address and port can be connected to two local
        // ports at once.
        if (local.port != req.local_port || local.address != req.local_addr) continue;
        // The descriptor is only borrowed: the library still owns the connection, so callers shut
        // it down but do not close it.
        found = fd;
        break;
    }
    closedir(fds);
    return found;
}

std::string_view reason_of(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        default: return "Refused";
    }
}

// How long an ended connection still takes in what the client sends, so that its answer is read.
constexpr int LINGER_MS = 2000;

}  // namespace

void refuse_unread(const httplib::Request& req, httplib::Response& res, int status,
                   std::string_view content_type, std::string body) {
    // Filled in even when the answer is written by hand below: without a body or a matching
    // socket, the library sends this one.
    res.status = status;
    res.set_content(body, std::string(content_type));
    int fd = has_body(req) ? socket_of(req) : -1;
    if (fd < 0) return;
    std::string answer = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                     status, reason_of(status), content_type, body.size());
    answer += body;
    std::string_view rest = answer;
    while (!rest.empty()) {
        // send may take only part of the answer, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error instead of a SIGPIPE that would end the process.
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // The answer is all this connection carries: the library's own write of it then fails, and its
    // next read finds the end.
    ::shutdown(fd, SHUT_WR);
    // Closing a socket with unread input can reset the connection and cost the client its answer,
    // so input is read and dropped first. The deadline is fixed once: after 1500 ms, poll waits at
    // most another 500, however slowly the client sends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LINGER_MS);
    char dropped[16 * 1024];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        if (::recv(fd, dropped, sizeof dropped, 0) <= 0) break;
    }
    ::shutdown(fd, SHUT_RD);
}

std::expected<std::string, BodyRefusal> read_body(const httplib::Request& req,
                                                  const httplib::ContentReader& reader, std::size_t limit) {
    auto refuse = [&](int status, std::string text) { return std::unexpected(BodyRefusal{status, std::move(text)}); };
    const std::string too_large = "request body larger than " + std::to_string(limit) + " bytes";
    // A declared length is refused before anything is read; a chunked body declares none and is
    // caught by the count below.
    if (req.get_header_value<std::uint64_t>("Content-Length") > limit) return refuse(413, too_large);
    // The library hands the parts of a multipart body to a receiver per part, never to one reader.
    if (req.is_multipart_form_data()) return refuse(415, "multipart request bodies are not read");
    std::string body;
    bool over = false;
    bool complete = reader([&](const char* data, std::size_t length) {
        // body never exceeds limit, so the subtraction cannot wrap, whereas a sum could. With
        // limit 10 and 8 bytes held, a part of 3 is more than the 2 left and is refused whole.
        if (length > limit - body.size()) {
            over = true;
            return false;
        }
        body.append(data, length);
        return true;
    });
    // Tested first, because stopping the reader also makes it report failure, and an oversized
    // body would otherwise be answered 400 instead of 413.
    if (over) return refuse(413, too_large);
    if (!complete) return refuse(400, "the request body could not be read");
    return body;
}

}  // namespace quorvanel::shell
