// The message types (headers, requests, responses), route paths, and the text helpers every part
// of the serving reads lists and escapes with.
#include "http/server.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/url/encoding_opts.hpp>
#include <boost/url/pct_string_view.hpp>

#include <algorithm>

namespace quorvanel::http {

namespace {

// The value of one hex digit in either case, or -1 for any other character, which
// `decode_leniently` takes as a malformed escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A text whose escapes are not all well formed, decoded as far as they are: a malformed escape is
// kept as written. Boost.URL refuses such a text whole, and a path or a query a device sends with a
// stray "%" is still served as it reads.
std::string decode_leniently(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a "%" among the last two characters is copied
        // as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a "/". The `continue` skips the plus handling
                // below, so an escaped "%2B" stays a plus.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // After a malformed escape only the "%" is copied and the scan resumes right behind it, so
        // "%zz%41" becomes "%zzA".
        out += plus_as_space && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_as_space) {
    auto escaped = boost::urls::make_pct_string_view(text);
    if (!escaped) return decode_leniently(text, plus_as_space);
    return escaped->decode(boost::urls::encoding_opts(plus_as_space));
}

// Cuts the first item off `list` and leaves what follows the separator: "a,b" gives "a" and leaves
// "b". Without a separator the whole list is the item. A list ending in a separator is left empty,
// just as after its last item. The item is a view into the caller's text, which must outlive it.
std::string_view take_item(std::string_view& list, char separator) {
    auto end = list.find(separator);
    auto item = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    return item;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return boost::beast::iequals(a, b);
}

void Headers::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

// Replaces all fields of that name, whatever their case, with one at the end. The erase comes
// first because `name` is moved from afterwards.
void Headers::set(std::string name, std::string value) {
    erase(name);
    add(std::move(name), std::move(value));
}

void Headers::erase(std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return equals_ignoring_case(f.name, name); });
}

// The first field of that name wins. An absent field and one with an empty value both give an
// empty text; `has` tells them apart.
std::string Headers::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (equals_ignoring_case(f.name, name)) return f.value;
    return {};
}

bool Headers::has(std::string_view name) const {
    return count(name) > 0;
}

std::size_t Headers::count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(fields_, [&](const Field& f) { return equals_ignoring_case(f.name, name); }));
}

// Repeated fields become one list in the order they were added: "gzip" and "br" give "gzip,br".
std::string Headers::joined(std::string_view name) const {
    std::string list;
    for (const auto& f : fields_) {
        if (!equals_ignoring_case(f.name, name)) continue;
        if (!list.empty()) list += ",";
        list += f.value;
    }
    return list;
}

// Names are compared with their case, unlike header names, and the first match wins. `param_count`
// tells an absent parameter from an empty one and reveals repeats.
std::string Request::param(std::string_view name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return {};
}

std::size_t Request::param_count(std::string_view name) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(query, [&](const auto& q) { return q.first == name; }));
}

Response Response::with(int status, std::string content_type, std::string body) {
    Response res;
    res.status = status;
    res.headers.set("Content-Type", std::move(content_type));
    res.body = std::move(body);
    return res;
}

// Splits the pattern into pieces that `matches` walks in order. "{}" stands for one segment; "*"
// and "+" are special only as the last character and are literal text elsewhere. "/a/{}/b*"
// becomes the literal "/a/", a segment, the literal "/b" and a rest.
PathPattern::PathPattern(std::string pattern) {
    std::string literal;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        bool segment = pattern.compare(i, 2, "{}") == 0;
        bool rest = (pattern[i] == '*' || pattern[i] == '+') && i + 1 == pattern.size();
        if (!segment && !rest) {
            literal += pattern[i];
            continue;
        }
        if (!literal.empty()) pieces_.push_back({Piece::Kind::literal, std::exchange(literal, {})});
        pieces_.push_back({segment             ? Piece::Kind::segment
                           : pattern[i] == '+' ? Piece::Kind::some
                                               : Piece::Kind::rest,
                           {}});
        // Steps over the closing brace, the second character of "{}".
        if (segment) ++i;
    }
    if (!literal.empty()) pieces_.push_back({Piece::Kind::literal, std::move(literal)});
}

// Consumes the path from the front, one piece at a time, with no backtracking. `captures` may be
// null and is written only on a full match, so a failed attempt leaves the caller's vector
// untouched.
bool PathPattern::matches(std::string_view path, std::vector<std::string>* captures) const {
    std::vector<std::string> taken;
    for (const auto& piece : pieces_) {
        switch (piece.kind) {
            case Piece::Kind::literal:
                if (!path.starts_with(piece.text)) return false;
                path.remove_prefix(piece.text.size());
                break;
            case Piece::Kind::segment: {
                // A segment runs to the next "/" or the path's end and may not be empty. A literal
                // after it can therefore match only if it starts with "/".
                auto end = std::min(path.find('/'), path.size());
                if (end == 0) return false;
                taken.emplace_back(path.substr(0, end));
                path.remove_prefix(end);
                break;
            }
            case Piece::Kind::some:
                // "+" needs at least one character, then captures like "*", which also accepts an
                // empty remainder.
                if (path.empty()) return false;
                [[fallthrough]];
            case Piece::Kind::rest:
                taken.emplace_back(path);
                path = {};
                break;
        }
    }
    // Text left over means the path is longer than the pattern: "/a/b" does not match "/a".
    if (!path.empty()) return false;
    if (captures) *captures = std::move(taken);
    return true;
}

}  // namespace quorvanel::http
