/*
 * Writes class data as one object whose leading "type" member is picked by the index of the
 * variant's active alternative.
 */
#include "models/json/json_payloads.hpp"

#include <array>

namespace quorvanel::models {

void JsonWriter<EventClassFullData>::write(std::string& out, const EventClassFullData& value) {
    // Same order as the variant's alternatives, or a body would carry another's tag.
    static constexpr std::array<std::string_view, 3> names = {"Kumite", "KumiteGroup", "Kata"};
    std::visit([&](const auto& data) { write_internally_tagged(out, names[value.data.index()], data); },
               value.data);
}

}  // namespace quorvanel::models
