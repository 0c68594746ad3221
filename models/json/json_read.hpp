#pragma once
// Reading records out of parsed JSON: the acceptance rules of every field type and the exact error
// texts the interface shows. Input is always an already parsed `nlohmann::json` (its objects keep
// one value per key, the last one in the text, and hand their keys out in ascending byte order), so
// which faulty member is reported first follows from that order.
//
// Nothing here throws. Every reader gives the value or the first error as a `JsonError`. Parsing
// the text is the caller's step and the only one that can throw: use
// `Json::parse(text, nullptr, false)` and refuse a value that `is_discarded()`.
//
// Use:
//   auto event = read_json<Event>(value);                 // std::expected<Event, JsonError>
//   auto data = read_argument<SaveEventClassBrackets>(args, "save_event_class_brackets", "data");
//                                                         // std::expected<T, std::string>, the
//                                                         // dispatcher's "invalid args ..." text
// A type is readable when `JsonReader<T>` is specialised: the scalars below, std::optional,
// std::vector, every record with a field table (models/json/json_fields.hpp) and the hand-written
// enumerations (models/json/json_draw.hpp).
//
// Held content: where a reader has to keep part of the input before it can tell what it is (the
// members of a record with a flattened base, the body of an internally tagged value, adjacently
// tagged content met before its tag), the rest of that part is read as held content. The values are
// the same parsed values; only one text differs, the length error of an array form that is too
// long, so readers carry a `Source` saying which way the value came.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/datetime.hpp"

namespace quorvanel::models {

using Json = nlohmann::json;

struct JsonError {
    std::string message;
    bool operator==(const JsonError&) const = default;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// How a value reached its reader: straight from the parsed argument, or by way of held content.
enum class Source { parsed, held };

// --- error texts ---------------------------------------------------------------------------------

[[nodiscard]] JsonError missing_field(std::string_view key);
[[nodiscard]] JsonError duplicate_field(std::string_view key);
// "invalid type: <what was found>, expected <expected>"
[[nodiscard]] JsonError invalid_type(const Json& found, std::string_view expected);
[[nodiscard]] JsonError invalid_type_text(std::string_view found_description, std::string_view expected);
[[nodiscard]] JsonError invalid_value(const Json& found, std::string_view expected);
[[nodiscard]] JsonError invalid_value_text(std::string_view found_description, std::string_view expected);
[[nodiscard]] JsonError invalid_length(std::size_t count, std::string_view expected);
[[nodiscard]] JsonError unknown_variant(std::string_view name,
                                        std::initializer_list<std::string_view> variants);

// How a value is named in a type or value error: null, boolean `true`, integer `5`,
// floating point `2.0`, string "text", sequence, map.
[[nodiscard]] std::string describe_found(const Json& value);
// The expected part of the length error of an array with elements left over after `fields`.
[[nodiscard]] std::string too_many_elements(Source source, std::size_t fields);

// --- date-times ----------------------------------------------------------------------------------

// Year-month-day, the letter T, hour:minute:second and an optional fraction, without zone; white
// space may stand before each number, after it and at the end. The errors are the four texts
// "input contains invalid characters", "premature end of input", "trailing input" and
// "input is out of range".
[[nodiscard]] JsonResult<DateTime> parse_json_datetime(std::string_view text);

// --- readers -------------------------------------------------------------------------------------

template <class T>
struct JsonReader;  // static JsonResult<T> read(const Json&, Source)

template <class T>
[[nodiscard]] JsonResult<T> read_json(const Json& value, Source source = Source::parsed) {
    return JsonReader<T>::read(value, source);
}

template <>
struct JsonReader<std::string> {
    static JsonResult<std::string> read(const Json& value, Source);
};
template <>
struct JsonReader<std::int32_t> {
    static JsonResult<std::int32_t> read(const Json& value, Source);
};
template <>
struct JsonReader<std::int64_t> {
    static JsonResult<std::int64_t> read(const Json& value, Source);
};
template <>
struct JsonReader<float> {
    static JsonResult<float> read(const Json& value, Source);
};
template <>
struct JsonReader<bool> {
    static JsonResult<bool> read(const Json& value, Source);
};
template <>
struct JsonReader<DateTime> {
    static JsonResult<DateTime> read(const Json& value, Source);
};

// null (or, in a record, a missing key) is absent; anything else must be a valid T.
template <class T>
struct JsonReader<std::optional<T>> {
    static JsonResult<std::optional<T>> read(const Json& value, Source source) {
        if (value.is_null()) return std::optional<T>{};
        auto inner = JsonReader<T>::read(value, source);
        if (!inner) return std::unexpected(std::move(inner).error());
        return std::optional<T>{std::move(*inner)};
    }
};

// A list is never optional: anything but an array, null included, is refused. The first failing
// element ends the read with its own error, unchanged.
template <class T>
struct JsonReader<std::vector<T>> {
    static JsonResult<std::vector<T>> read(const Json& value, Source source) {
        if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
        std::vector<T> out;
        // A hostile length must not make us reserve more than a bounded amount up front.
        constexpr std::size_t max_reserved = (std::size_t{1} << 20) / sizeof(T) + 1;
        out.reserve(std::min(value.size(), max_reserved));
        for (const Json& element : value) {
            auto item = JsonReader<T>::read(element, source);
            if (!item) return std::unexpected(std::move(item).error());
            out.push_back(std::move(*item));
        }
        return out;
    }
};

// --- command arguments ---------------------------------------------------------------------------

// The dispatcher's text for an argument that cannot be decoded.
[[nodiscard]] std::string invalid_args_text(std::string_view command, std::string_view key,
                                            std::string_view reason);
// The reason given when the argument object has no member under the key.
[[nodiscard]] std::string missing_key_reason(std::string_view command, std::string_view key);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads the argument `key` of `command` from the call's argument object. A missing key is an
// absent value for an optional argument and a failure otherwise.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_argument(const Json& args, std::string_view command,
                                                          std::string_view key) {
    const Json* value = nullptr;
    if (args.is_object()) {
        auto it = args.find(std::string(key));
        if (it != args.end()) value = &*it;
    }
    if (value == nullptr) {
        if constexpr (IsOptional<T>::value) return T{};
        return std::unexpected(invalid_args_text(command, key, missing_key_reason(command, key)));
    }
    auto result = JsonReader<T>::read(*value, Source::parsed);
    if (!result) return std::unexpected(invalid_args_text(command, key, result.error().message));
    return std::move(*result);
}

}  // namespace quorvanel::models
