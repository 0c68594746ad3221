#pragma once
// Helpers of the JSON tests: date-times from their text and the key order of a written object.

#include <string>
#include <vector>

#include "models/json/json_read.hpp"
#include "models/tables/records.hpp"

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

// Nodes whose optional values are all absent.
inline models::KataBracket bare_kata_node(std::string id, std::string type = "athlete") {
    models::KataBracket node;
    node.id = std::move(id);
    node.kata_tournament_id = "kt1";
    node.type_ = std::move(type);
    return node;
}

inline models::KumiteBracket bare_kumite_node(std::string id) {
    models::KumiteBracket node;
    node.id = std::move(id);
    node.kumite_tournament_id = "t1";
    return node;
}

}  // namespace quorvanel::test
