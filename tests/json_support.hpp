#pragma once
// Helpers of the JSON tests: date-times from their text and the key order of a written object.

#include <string>
#include <vector>

#include "models/json_read.hpp"

namespace quorvanel::test {

inline models::DateTime at(const char* text) {
    return models::parse_json_datetime(text).value();
}

// The keys of the top-level object of a written text, in the order the text holds them.
inline std::vector<std::string> written_keys(const std::string& text) {
    std::vector<std::string> keys;
    auto parsed = nlohmann::ordered_json::parse(text);
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    return keys;
}

}  // namespace quorvanel::test
