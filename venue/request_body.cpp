#include "venue/request_body.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "models/json/json_read.hpp"
#include "runtime/input_limits.hpp"

namespace quorvanel::venue {

namespace {

// The place just past the document's last byte that is not white space: lines from 1, the column
// counting the bytes of that line.
std::string place_of_end(std::string_view body) {
    auto last = body.find_last_not_of(" \t\r\n");
    std::size_t end = last == std::string_view::npos ? 0 : last + 1;
    std::size_t line = 1 + static_cast<std::size_t>(std::count(body.begin(), body.begin() + end, '\n'));
    auto line_start = body.substr(0, end).rfind('\n');
    std::size_t column = line_start == std::string_view::npos ? end : end - line_start - 1;
    return fmt::format(" at line {} column {}", line, column);
}

// The parser's own message without its exception prefix ("[json.exception.parse_error.101] ").
std::string parser_message(const std::exception& e) {
    std::string_view text = e.what();
    if (text.starts_with("[json.exception.")) {
        auto close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

// The first key given twice in one object, if any. The parser keeps the last of them, so a body
// that says two things (`{"score":10,...,"score":85}`) would be read as one: it is refused instead,
// as the commands' bodies are.
struct RepeatedKeys {
    std::vector<std::set<std::string>> open;
    std::optional<std::string> first;
    bool operator()(int, models::Json::parse_event_t event, models::Json& parsed) {
        using Event = models::Json::parse_event_t;
        if (event == Event::object_start) open.emplace_back();
        if (event == Event::object_end) open.pop_back();
        if (event == Event::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second &&
            !first)
            first = parsed.get<std::string>();
        return true;
    }
};

// The largest whole number a page can send exactly: its numbers are doubles.
constexpr std::uint64_t LARGEST_PAGE_NUMBER = (std::uint64_t{1} << 53) - 1;

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<decltype(models::JsonFields<T>::fields)>;

// Reads the record; `parsed`, when given, receives the whole document for keys read beside it.
template <class T>
std::expected<T, Rejection> read_json_body(std::string_view content_type, std::string_view body,
                                           models::Json* parsed = nullptr) {
    if (!is_json_content_type(content_type))
        return std::unexpected(Rejection{415, std::string(WRONG_CONTENT_TYPE)});
    // Deep nesting would overflow the stack of the recursive readers; no body of a device nests.
    if (runtime::nests_deeper_than(body))
        return std::unexpected(
            Rejection{400, fmt::format("{}recursion limit exceeded{}", NOT_JSON, place_of_end(body))});
    models::Json value;
    RepeatedKeys repeated;
    // The edge where device input is parsed: the parser's exception becomes the refusal.
    try {
        value = models::Json::parse(body, std::ref(repeated));
    } catch (const std::exception& e) {
        return std::unexpected(Rejection{400, std::string(NOT_JSON) + runtime::excerpt(parser_message(e))});
    }
    if (repeated.first)
        return std::unexpected(
            Rejection{422, std::string(WRONG_SHAPE) +
                               models::duplicate_field(runtime::excerpt(*repeated.first)).message +
                               place_of_end(body)});
    constexpr std::size_t fields = field_count<T>;
    // Elements left over after the fields read like text after the document: not JSON of this kind.
    if (value.is_array() && value.size() > fields) {
        return std::unexpected(
            Rejection{400, fmt::format("{}trailing elements: {} found, {} expected{}", NOT_JSON, value.size(),
                                       fields, place_of_end(body))});
    }
    auto read = models::read_json<T>(value);
    if (!read)
        return std::unexpected(
            Rejection{422, std::string(WRONG_SHAPE) + read.error().message + place_of_end(body)});
    if (parsed) *parsed = std::move(value);
    return std::move(*read);
}

[[nodiscard]] std::expected<void, Rejection> check_jury(std::int32_t jury, std::string_view body) {
    if (jury >= FIRST_JURY && jury <= LAST_JURY) return {};
    return std::unexpected(
        Rejection{422, fmt::format("{}invalid value: integer `{}`, expected a jury from {} to {}{}",
                                   WRONG_SHAPE, jury, FIRST_JURY, LAST_JURY, place_of_end(body))});
}

bool is_device_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

}  // namespace

bool is_json_content_type(std::string_view content_type) {
    auto media = content_type.substr(0, content_type.find(';'));
    while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
    std::string lower(media);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "application/json") return true;
    return lower.starts_with("application/") && lower.ends_with("+json");
}

std::expected<ScoreUpdate, Rejection> read_score_update(std::string_view content_type,
                                                        std::string_view body) {
    models::Json document;
    auto update = read_json_body<ScoreUpdate>(content_type, body, &document);
    if (!update) return update;
    // The panel the score was given for, beside the record's fields; an array form names none.
    if (document.is_object()) {
        if (auto panel = document.find("panel"); panel != document.end()) {
            if (!panel->is_number_unsigned() || panel->get<std::uint64_t>() == 0 ||
                panel->get<std::uint64_t>() > LARGEST_PAGE_NUMBER)
                return std::unexpected(Rejection{
                    422,
                    fmt::format("{}invalid value: {}, expected a panel number from 1 to {}{}", WRONG_SHAPE,
                                runtime::excerpt(panel->dump()), LARGEST_PAGE_NUMBER, place_of_end(body))});
            update->panel = panel->get<std::uint64_t>();
        }
        if (auto device = document.find("device"); device != document.end()) {
            if (!device->is_string() || !is_device_id(device->get_ref<const std::string&>()))
                return std::unexpected(Rejection{
                    422, fmt::format("{}invalid value: {}, expected a device id of 1 to 64 letters, digits, "
                                     "'-' or '_'{}",
                                     WRONG_SHAPE, runtime::excerpt(device->dump()), place_of_end(body))});
            update->device = device->get<std::string>();
        }
        if (auto seq = document.find("seq"); seq != document.end()) {
            // A page sends the larger of its last number and its clock: a number past what a page can
            // send would hold off every later post of the device it names.
            if (!seq->is_number_unsigned() || seq->get<std::uint64_t>() > LARGEST_PAGE_NUMBER)
                return std::unexpected(Rejection{
                    422,
                    fmt::format("{}invalid value: {}, expected a sequence number from 0 to {}{}", WRONG_SHAPE,
                                runtime::excerpt(seq->dump()), LARGEST_PAGE_NUMBER, place_of_end(body))});
            update->seq = seq->get<std::uint64_t>();
        }
    }
    if (auto jury = check_jury(update->jury, body); !jury) return std::unexpected(jury.error());
    if (update->score < LOWEST_SCORE || update->score > HIGHEST_SCORE)
        return std::unexpected(Rejection{
            422, fmt::format("{}invalid value: integer `{}`, expected a score from {} to {} tenths{}",
                             WRONG_SHAPE, update->score, LOWEST_SCORE, HIGHEST_SCORE, place_of_end(body))});
    return update;
}

std::expected<PanelStateReq, Rejection> read_panel_state_req(std::string_view content_type,
                                                             std::string_view body) {
    auto request = read_json_body<PanelStateReq>(content_type, body);
    if (!request) return request;
    if (auto jury = check_jury(request->jury, body); !jury) return std::unexpected(jury.error());
    return request;
}

std::expected<std::optional<std::uint64_t>, Rejection> read_stream_style(const http::Request& req) {
    auto given = req.param_count("style");
    if (given == 0) return std::optional<std::uint64_t>{};
    if (given > 1) return std::unexpected(Rejection{400, std::string(BAD_QUERY) + "duplicate field `style`"});
    const std::string value = req.param("style");
    std::string_view text = value;
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t style = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), style);
    if (text.empty())
        return std::unexpected(
            Rejection{400, std::string(BAD_QUERY) + "style: cannot parse integer from empty string"});
    if (ec == std::errc::result_out_of_range)
        return std::unexpected(
            Rejection{400, std::string(BAD_QUERY) + "style: number too large to fit in target type"});
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return std::unexpected(
            Rejection{400, std::string(BAD_QUERY) + "style: invalid digit found in string"});
    return std::optional<std::uint64_t>{style};
}

}  // namespace quorvanel::venue
