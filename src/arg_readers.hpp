#pragma once
// The value readers of command arguments: a JSON value in, the parameter's value or the reader's
// message out. This is the one place that knows how an argument's JSON becomes a C++ value; it holds
// the plain kinds the commands registered so far need (text, numbers, flags, optional values, raw
// JSON). Record arguments are read by the record readers of the JSON layer, whose `read_json<T>` has
// the same shape and slots in here.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include <fmt/format.h>

namespace quorvanel::app {

template <class T>
using ArgReader = std::expected<T, std::string> (*)(const nlohmann::json&);

namespace arg_detail {

// How the reader's messages name what they found.
inline std::string found(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", v.get<double>());
        case nlohmann::json::value_t::string:
            return fmt::format("string {}", v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        case nlohmann::json::value_t::array:
            return "sequence";
        default:
            return "map";
    }
}

inline std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found(v), expected);
}

template <class T>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<T, std::int64_t>)
        return "i64";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else
        return "u64";
}

}  // namespace arg_detail

template <class T>
std::expected<T, std::string> read_arg(const nlohmann::json& v);

template <>
inline std::expected<std::string, std::string> read_arg<std::string>(const nlohmann::json& v) {
    if (!v.is_string()) return std::unexpected(arg_detail::invalid_type(v, "a string"));
    return v.get<std::string>();
}

template <>
inline std::expected<bool, std::string> read_arg<bool>(const nlohmann::json& v) {
    if (!v.is_boolean()) return std::unexpected(arg_detail::invalid_type(v, "a boolean"));
    return v.get<bool>();
}

template <>
inline std::expected<double, std::string> read_arg<double>(const nlohmann::json& v) {
    if (!v.is_number()) return std::unexpected(arg_detail::invalid_type(v, "f64"));
    return v.get<double>();
}

template <>
inline std::expected<nlohmann::json, std::string> read_arg<nlohmann::json>(const nlohmann::json& v) {
    return v;
}

template <class T>
requires std::is_integral_v<T> &&
    (!std::is_same_v<T, bool>)std::expected<T, std::string> read_integer(const nlohmann::json& v) {
    constexpr auto name = arg_detail::integer_name<T>();
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name));
        return static_cast<T>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            (std::is_signed_v<T> && n > static_cast<std::int64_t>(std::numeric_limits<T>::max())))
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name));
        return static_cast<T>(n);
    }
    return std::unexpected(arg_detail::invalid_type(v, name));
}

template <>
inline std::expected<std::int64_t, std::string> read_arg<std::int64_t>(const nlohmann::json& v) {
    return read_integer<std::int64_t>(v);
}

template <>
inline std::expected<std::int32_t, std::string> read_arg<std::int32_t>(const nlohmann::json& v) {
    return read_integer<std::int32_t>(v);
}

// An optional argument: null (or a missing key, decided by the dispatcher) is no value.
template <class T>
std::expected<std::optional<T>, std::string> read_optional_arg(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = read_arg<T>(v);
    if (!inner) return std::unexpected(std::move(inner).error());
    return std::optional<T>(std::move(*inner));
}

}  // namespace quorvanel::app
