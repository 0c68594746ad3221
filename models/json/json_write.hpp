#pragma once
// Writing records as compact JSON: no white space, keys in declaration order, every key always
// present with `null` for an absent value. The text is appended to one growing string in one pass;
// no tree of values is built. Writing cannot fail: every value has a text form (a float that is not
// finite is `null`), and stored texts are copied byte for byte, so a text that is not valid UTF-8
// still gives an answer instead of an exception.
//
// Use:
//   std::string body = write_json(record);        // the whole answer or event payload
//   append_json(out, record);                     // into a buffer that already holds text
// A type is writable when `JsonWriter<T>` is specialised: the scalars below, std::optional,
// std::vector, std::variant (written untagged: the active alternative alone), a generic
// `nlohmann::json` value, every record with a field table (models/json/json_fields.hpp) and the hand-written
// enumerations.

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/db/datetime.hpp"

namespace quorvanel::models {

// A JSON string: quote and backslash escaped, \b \t \n \f \r, other bytes below 0x20 as \u00xx;
// everything else, the solidus and non-ASCII bytes included, unchanged.
void write_json_string(std::string& out, std::string_view text);
// The shortest decimal text that reads back to the same 32-bit value, a whole value with ".0",
// plain decimal for magnitudes from 1e-6 up to 1e13 and exponent form outside (1e13, 1.5e-7);
// `null` when not finite.
void write_json_f32(std::string& out, float value);
// The same form for a 64-bit value (used to name a floating number in error texts); finite only.
[[nodiscard]] std::string shortest_decimal(double value);
// 2024-05-01T09:30:00 (without the quotes of a JSON value), with a fraction of 3, 6 or 9 figures only when
// the nanoseconds are not zero.
void write_json_datetime(std::string& out, const DateTime& value);
[[nodiscard]] std::string format_json_datetime(const DateTime& value);

// A decimal integer, written in place.
template <class I>
void append_integer(std::string& out, I value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;  // 24 bytes hold any 64-bit integer
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

template <class T>
struct JsonWriter;  // static void write(std::string&, const T&)

template <class T>
void append_json(std::string& out, const T& value) {
    JsonWriter<T>::write(out, value);
}

template <class T>
[[nodiscard]] std::string write_json(const T& value) {
    std::string out;
    out.reserve(128);
    append_json(out, value);
    return out;
}

template <>
struct JsonWriter<std::string> {
    static void write(std::string& out, const std::string& value) { write_json_string(out, value); }
};
template <>
struct JsonWriter<std::string_view> {
    static void write(std::string& out, std::string_view value) { write_json_string(out, value); }
};
template <>
struct JsonWriter<std::int32_t> {
    static void write(std::string& out, std::int32_t value) { append_integer(out, value); }
};
template <>
struct JsonWriter<std::int64_t> {
    static void write(std::string& out, std::int64_t value) { append_integer(out, value); }
};
template <>
struct JsonWriter<float> {
    static void write(std::string& out, float value) { write_json_f32(out, value); }
};
template <>
struct JsonWriter<bool> {
    static void write(std::string& out, bool value) { out += value ? "true" : "false"; }
};
template <>
struct JsonWriter<DateTime> {
    static void write(std::string& out, const DateTime& value) {
        out += '"';
        write_json_datetime(out, value);
        out += '"';
    }
};

template <class T>
struct JsonWriter<std::optional<T>> {
    static void write(std::string& out, const std::optional<T>& value) {
        if (value) {
            JsonWriter<T>::write(out, *value);
        } else {
            out += "null";
        }
    }
};

template <class T>
struct JsonWriter<std::vector<T>> {
    static void write(std::string& out, const std::vector<T>& values) {
        out += '[';
        bool first = true;
        for (const T& value : values) {
            if (!first) out += ',';
            first = false;
            JsonWriter<T>::write(out, value);
        }
        out += ']';
    }
};

// Untagged: nothing names the alternative.
template <class... Ts>
struct JsonWriter<std::variant<Ts...>> {
    static void write(std::string& out, const std::variant<Ts...>& value) {
        std::visit([&out](const auto& alternative) { append_json(out, alternative); }, value);
    }
};

// A generic JSON value, written as held: objects come out with their keys in ascending byte order at
// every depth (the value keeps them sorted), integers in decimal, floating numbers in the shortest
// form that reads back (`null` when not finite), texts as above. The same value always gives the
// same bytes, which is what the live feeds rely on when they pass a store's state along.
void write_json_value(std::string& out, const nlohmann::json& value);

template <>
struct JsonWriter<nlohmann::json> {
    static void write(std::string& out, const nlohmann::json& value) { write_json_value(out, value); }
};

// An object being written: "{" on opening, "," before every member but the first, "}" on closing.
class JsonObjectWriter {
  public:
    explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    JsonObjectWriter(const JsonObjectWriter&) = delete;
    JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

    template <class T>
    void member(std::string_view key, const T& value) {
        key_(key);
        JsonWriter<T>::write(out_, value);
    }
    // A member whose key is already written out with its quotes and colon (`"id":`), as the field
    // tables hold them.
    template <class T>
    void written_member(std::string_view written_key, const T& value) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += written_key;
        JsonWriter<T>::write(out_, value);
    }
    void close() { out_ += '}'; }
    std::string& out() { return out_; }

  private:
    void key_(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        write_json_string(out_, key);
        out_ += ':';
    }
    std::string& out_;
    bool first_ = true;
};

}  // namespace quorvanel::models
