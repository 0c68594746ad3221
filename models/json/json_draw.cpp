/*
 * Reads the draw's tagged enumerations by hand and writes the participant and the jury panel
 * message. A reader first turns the tag into an index with variant_index, then read_alternative
 * uses that index to choose the alternative and read its body. The name arrays must therefore keep
 * the order of the alternatives in their variants. Errors come back as values: TRY leaves the
 * enclosing function with the error when a step fails. Content set aside until its tag is known is
 * read as Source::held.
 */
#include "models/json/json_draw.hpp"

#include <array>

#include "models/db/expected.hpp"

namespace quorvanel::models {

namespace {

// Used both for a value of the wrong shape and for an array of the wrong length.
constexpr std::string_view event_class_data_expected = "adjacently tagged enum EventClassData";

// A variant's name matched exactly, case included, against the names in declaration order.
template <std::size_t N>
JsonResult<std::size_t> variant_index(std::string_view name, const std::array<std::string_view, N>& names,
                                      JsonError (*unknown)(std::string_view)) {
    // The position found is the result, so it depends on the array: "Kata" gives 2 among
    // event_class_data_variants but 1 among partial_variants, and "kata" matches neither.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) return i;
    }
    return std::unexpected(unknown(name));
}

// Alternative `index` of V, read by `read(std::type_identity<Alternative>{})`.
template <class V, class Read>
JsonResult<V> read_alternative(std::size_t index, Read&& read) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        JsonResult<V> result = std::unexpected(JsonError{"no such variant"});
        ((index == I && (
                            result = [&]() -> JsonResult<V> {
                                auto value = read(std::type_identity<std::variant_alternative_t<I, V>>{});
                                if (!value) return std::unexpected(std::move(value).error());
                                // Built by position, not by type, so the alternative held is
                                // certain to be the one the tag named.
                                return V{std::in_place_index<I>, std::move(*value)};
                            }(),
                            true)) ||
         ...);
        return result;
    }
    (std::make_index_sequence<std::variant_size_v<V>>{});
}

// Alternative `index` of V read from `content` by that alternative's own reader.
template <class V>
JsonResult<V> read_alternative(std::size_t index, const Json& content, Source source) {
    return read_alternative<V>(index,
                               [&]<class T>(std::type_identity<T>) { return read_json<T>(content, source); });
}

// --- EventClassData ------------------------------------------------------------------------------

constexpr std::array<std::string_view, 3> event_class_data_variants = {"Kumite", "KumiteGroup", "Kata"};

// The names are listed again for the error text; keep them in step with event_class_data_variants.
JsonError unknown_event_class_data_variant(std::string_view name) {
    return unknown_variant(name, {"Kumite", "KumiteGroup", "Kata"});
}

using EventClassPools = decltype(EventClassData::pools);

// Index 0 reads a list of KumiteData, 1 of KumiteGroupData and 2 of KataData.
JsonResult<EventClassData> event_class_data_of(std::size_t variant, const Json& content, Source source) {
    auto pools = TRY(read_alternative<EventClassPools>(variant, content, source));
    return EventClassData{std::move(pools)};
}

// The value of "type": a variant name, or a one-member object whose key is the name and whose
// value is null.
JsonResult<std::size_t> read_event_class_data_tag(const Json& tag) {
    if (tag.is_string()) {
        return variant_index(tag.get_ref<const std::string&>(), event_class_data_variants,
                             unknown_event_class_data_variant);
    }
    if (tag.is_object()) {
        // Comes before begin() is used, so an empty object is refused here and never dereferenced.
        if (tag.size() != 1) return std::unexpected(invalid_value_text("map", "map with a single key"));
        auto only = tag.begin();
        auto index =
            TRY(variant_index(only.key(), event_class_data_variants, unknown_event_class_data_variant));
        // The name is checked before its value, so {"Foo": 1} reports the unknown variant, not the
        // value that is not null.
        if (!only->is_null()) return std::unexpected(invalid_type(*only, "unit"));
        return index;
    }
    return std::unexpected(invalid_type(tag, "string or map"));
}

// One pass that accepts the two members in either order: whichever comes second triggers the
// reading of the content. Other keys are passed over.
JsonResult<EventClassData> event_class_data_from_object(const Json& object, Source source) {
    std::optional<std::size_t> variant;
    const Json* held_content = nullptr;  // "data" met before "type"
    bool have_content = false;
    std::optional<EventClassData> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == "type") {
            if (variant) return std::unexpected(duplicate_field("type"));
            variant = TRY(read_event_class_data_tag(*it));
            // The content was met first and could not be read without the tag; now it can.
            if (held_content != nullptr)
                result = TRY(event_class_data_of(*variant, *held_content, Source::held));
        } else if (it.key() == "data") {
            if (have_content) return std::unexpected(duplicate_field("data"));
            have_content = true;
            if (variant) {
                result = TRY(event_class_data_of(*variant, *it, source));
            } else {
                // A pointer into `object`, not a copy; it stays good because the object is not
                // changed during the loop.
                held_content = &*it;
            }
        }
    }
    // With both members missing, "type" is the one reported.
    if (!variant) return std::unexpected(missing_field("type"));
    if (!have_content) return std::unexpected(missing_field("data"));
    // Both members have been seen by now, so one of the two branches above has filled `result`.
    return std::move(*result);
}

JsonResult<EventClassData> event_class_data_from_array(const Json::array_t& elements, Source source) {
    if (elements.empty()) return std::unexpected(invalid_length(0, event_class_data_expected));
    // In the array form the tag must be a string; the one-member object that
    // read_event_class_data_tag takes is refused here.
    if (!elements[0].is_string()) return std::unexpected(invalid_type(elements[0], "variant identifier"));
    auto variant = TRY(variant_index(elements[0].get_ref<const std::string&>(), event_class_data_variants,
                                     unknown_event_class_data_variant));
    if (elements.size() < 2) return std::unexpected(invalid_length(1, event_class_data_expected));
    auto data = TRY(event_class_data_of(variant, elements[1], source));
    // Checked last, so with ["Kata", bad, extra] the fault in the content is reported before the
    // length of 3.
    if (elements.size() > 2)
        return std::unexpected(invalid_length(elements.size(), too_many_elements(source, 2)));
    return data;
}

// --- PartialEventClassData -----------------------------------------------------------------------

constexpr std::array<std::string_view, 2> partial_variants = {"Kumite", "Kata"};

JsonError unknown_partial_variant(std::string_view name) {
    return unknown_variant(name, {"Kumite", "Kata"});
}

// --- Participant ---------------------------------------------------------------------------------

constexpr std::array<std::string_view, 2> participant_variants = {"SingleParticipant", "TeamParticipant"};

JsonError unknown_participant_variant(std::string_view name) {
    return unknown_variant(name, {"SingleParticipant", "TeamParticipant"});
}

// Accepts a plain string only, unlike the tag of EventClassData.
JsonResult<std::size_t> read_participant_tag(const Json& tag) {
    if (!tag.is_string()) return std::unexpected(invalid_type(tag, "variant identifier"));
    return variant_index(tag.get_ref<const std::string&>(), participant_variants,
                         unknown_participant_variant);
}

using ParticipantBody = decltype(Participant::value);

// The body of the tagged variant from the members held beside the tag.
JsonResult<Participant> participant_from_members(std::size_t variant,
                                                 const std::vector<json_detail::Member>& members) {
    // The alternative's own field table takes the members, so the tag must already have been left
    // out of them.
    auto body = TRY(read_alternative<ParticipantBody>(variant, [&]<class T>(std::type_identity<T>) {
        return json_detail::read_members<T>(members, Source::held);
    }));
    return Participant{std::move(body)};
}

// The body's members in declaration order, after the tag.
JsonResult<Participant> participant_from_elements(std::size_t variant, std::span<const Json> elements) {
    // Elements are matched by position: for SingleParticipant they are name, school and
    // contingent.
    auto body = TRY(read_alternative<ParticipantBody>(variant, [&]<class T>(std::type_identity<T>) {
        return json_detail::read_array_form<T>(elements, Source::held);
    }));
    return Participant{std::move(body)};
}

}  // namespace

JsonResult<EventClassData> JsonReader<EventClassData>::read(const Json& value, Source source) {
    if (value.is_object()) return event_class_data_from_object(value, source);
    if (value.is_array()) return event_class_data_from_array(value.get_ref<const Json::array_t&>(), source);
    return std::unexpected(invalid_type(value, event_class_data_expected));
}

JsonResult<PartialEventClassData> JsonReader<PartialEventClassData>::read(const Json& value, Source source) {
    if (value.is_string()) {
        // The index is dropped; the call is there for its error. "kata" is reported as an unknown
        // variant, while "Kata" goes on to be refused for having no content.
        TRY(variant_index(value.get_ref<const std::string&>(), partial_variants, unknown_partial_variant));
        return std::unexpected(invalid_type_text("unit variant", "newtype variant"));
    }
    if (value.is_object()) {
        if (value.size() != 1) return std::unexpected(invalid_value_text("map", "map with a single key"));
        auto only = value.begin();
        auto variant = TRY(variant_index(only.key(), partial_variants, unknown_partial_variant));
        // The key comes with its content, so nothing had to be held and the caller's source is
        // passed on as it is.
        auto pools = TRY(read_alternative<decltype(PartialEventClassData::pools)>(variant, *only, source));
        return PartialEventClassData{std::move(pools)};
    }
    return std::unexpected(invalid_type(value, "string or map"));
}

// The source is ignored, since both forms read the body as held content.
JsonResult<Participant> JsonReader<Participant>::read(const Json& value, Source) {
    if (value.is_object()) {
        std::optional<std::size_t> variant;
        std::vector<json_detail::Member> held;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "type") {
                if (variant) return std::unexpected(duplicate_field("type"));
                variant = TRY(read_participant_tag(*it));
            } else {
                // Keeps the key and a pointer into `value`. The tag may come anywhere, so the body
                // waits until the loop has ended.
                held.push_back({it.key(), &*it});
            }
        }
        if (!variant) return std::unexpected(missing_field("type"));
        return participant_from_members(*variant, held);
    }
    if (value.is_array()) {
        const auto& elements = value.get_ref<const Json::array_t&>();
        // An empty array is reported as a missing "type", where EventClassData reports an invalid
        // length.
        if (elements.empty()) return std::unexpected(missing_field("type"));
        auto variant = TRY(read_participant_tag(elements[0]));
        // The array is not empty here, so dropping the tag is in range; with the tag alone, an
        // empty span goes on to the body's reader.
        return participant_from_elements(variant, std::span<const Json>(elements).subspan(1));
    }
    return std::unexpected(invalid_type(value, "internally tagged enum Participant"));
}

// Uses the same name array as the reader, so the tags written are ones it accepts.
void JsonWriter<Participant>::write(std::string& out, const Participant& value) {
    write_tagged_variant(out, "type", participant_variants, value.value);
}

std::string write_init_jury_panel_message(const InitJuryPanel& panel) {
    std::string out;
    // A starting capacity, not a limit; a longer message makes the string grow.
    out.reserve(128);
    // The participant has a "type" of its own, but inside its nested object, so it does not clash
    // with this one.
    write_internally_tagged(out, "InitJuryPanel", panel);
    return out;
}

}  // namespace quorvanel::models
