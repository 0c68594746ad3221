#pragma once
// The value readers of command arguments: a JSON value in, the parameter's value or the reader's
// message out. Every type the JSON layer reads (scalars, optional values, lists, records with a
// field table, the tagged inputs) is readable as an argument, with that layer's exact texts.

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

#include "models/json/json_read.hpp"

namespace quorvanel::app {

template <class T>
using ArgReader = std::expected<T, std::string> (*)(const nlohmann::json&);

template <class T>
std::expected<T, std::string> read_arg(const nlohmann::json& v) {
    auto read = models::read_json<T>(v, models::Source::parsed);
    if (!read) return std::unexpected(std::move(read).error().message);
    return std::move(*read);
}

}  // namespace quorvanel::app
