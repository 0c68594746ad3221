#include "runtime/input_limits.hpp"

#include <fmt/format.h>

namespace quorvanel::runtime {

std::string excerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    // Back to the start of a UTF-8 sequence, so the cut never leaves half a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
}

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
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
                if (++depth > max_depth) return true;
                break;
            case ']':
            case '}':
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
        quoted += LAST_READ.size();
        return std::unexpected(std::string(message.substr(0, quoted)) + excerpt(message.substr(quoted)));
    }
}

}  // namespace quorvanel::runtime
