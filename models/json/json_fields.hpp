#pragma once
// Field tables: each record's JSON keys are described once, and the generic readers and writers
// below work from that description.
//
// A record is described by specialising `JsonFields<T>`:
//
//   template <> struct JsonFields<Event> {
//       static constexpr std::string_view expected = "struct Event";   // named in type errors
//       static constexpr auto fields = std::tuple{
//           field("id", &Event::id), field("name", &Event::name), ...};  // declaration order
//   };
//
// `expected` is quoted word for word in a refusal ("invalid type: string, expected struct Event"):
// the interface, the venue's pages and pinned tests read those texts, so each keeps the form they
// know, "struct variant Participant::SingleParticipant" for a variant's body included.
//
// A field is required unless its type is std::optional. A record with a flattened base (its base
// record's keys stand at the same level as its own) also names the base member:
//
//       static constexpr auto base = &KataData::tournament;
//
// Reading a plain record: an object (members visited in key order; a key of the record read at
// once, a second one refused as a duplicate, other keys skipped unread; then the first missing
// required field in declaration order), or an array holding the fields in declaration order.
// Reading a record with a flattened base: an object only; its own keys are read when met, every
// other member is set aside; then its own missing keys; then the base is read from the members set
// aside, as held content. Writing: "{", the base's keys (when there is one), the own keys, "}".

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "models/json/json_read.hpp"
#include "models/json/json_write.hpp"

namespace quorvanel::models {

template <class Owner, class Member, bool NullKeepsDefault = false>
struct JsonField {
    std::string_view key;
    Member Owner::*member;
    using type = Member;
    static constexpr bool required = !IsOptional<Member>::value;
    static constexpr bool null_keeps_default = NullKeepsDefault;
};

template <class Owner, class Member>
constexpr JsonField<Owner, Member> field(std::string_view key, Member Owner::*member) {
    return {key, member};
}

// A required field whose JSON null leaves the member at its default value: for a column that is
// NOT NULL in the table while a sender may have no value for it.
template <class Owner, class Member>
constexpr JsonField<Owner, Member, true> field_null_as_default(std::string_view key, Member Owner::*member) {
    return {key, member};
}

template <class T>
struct JsonFields;

template <class T>
concept DescribedRecord = requires {
    JsonFields<T>::expected;
    JsonFields<T>::fields;
};

template <class T>
concept FlattenedRecord = DescribedRecord<T> && requires {
    JsonFields<T>::base;
};

namespace json_detail {

template <class T>
inline constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(JsonFields<T>::fields)>>;

// Calls f(field, index) for the field whose key is `key`; false when the key names no field.
template <class T, class F>
bool with_field(std::string_view key, F&& f) {
    constexpr auto& fields = JsonFields<T>::fields;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((std::get<I>(fields).key == key && (f(std::get<I>(fields), I), true)) || ...);
    }
    (std::make_index_sequence<field_count<T>>{});
}

// Calls f(field, index) for each field in declaration order while f returns true. The index is a
// std::integral_constant, so it serves as a number and as a constant.
template <class T, class F>
void each_field(F&& f) {
    constexpr auto& fields = JsonFields<T>::fields;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        // a record without fields folds to true
        static_cast<void>((f(std::get<I>(fields), std::integral_constant<std::size_t, I>{}) && ...));
    }
    (std::make_index_sequence<field_count<T>>{});
}

// The keys of the field tables are plain names: nothing in them needs escaping.
constexpr bool is_plain_key(std::string_view key) {
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') return false;
    return true;
}

// Field I's key as it is written, `"key":`, fixed when the program is built.
template <class T, std::size_t I>
inline constexpr auto written_key = [] {
    constexpr std::string_view key = std::get<I>(JsonFields<T>::fields).key;
    static_assert(is_plain_key(key), "a field key must need no escaping");
    std::array<char, key.size() + 3> text{};
    text[0] = '"';
    for (std::size_t k = 0; k < key.size(); ++k) text[k + 1] = key[k];
    text[key.size() + 1] = '"';
    text[key.size() + 2] = ':';
    return text;
}();

// One member of an object: its key and its value.
struct Member {
    std::string_view key;
    const Json* value;
};

template <class F>
void walk_members(const Json& object, F&& visit) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!visit(std::string_view(it.key()), *it)) return;
    }
}

template <class F>
void walk_members(const std::vector<Member>& members, F&& visit) {
    for (const Member& m : members) {
        if (!visit(m.key, *m.value)) return;
    }
}

// Reads `value` by the rules of the field's type into that field of `out`; the error, if any.
template <class T, class Field>
std::optional<JsonError> read_into(T& out, const Field& f, const Json& value, Source source) {
    if constexpr (Field::null_keeps_default) {
        if (value.is_null()) return std::nullopt;
    }
    auto v = JsonReader<typename Field::type>::read(value, source);
    if (!v) return std::move(v).error();
    out.*f.member = std::move(*v);
    return std::nullopt;
}

// The fields of T read from the members of an object (a parsed one, or members set aside). Members
// whose key names no field are skipped, or set aside in `aside` when the caller keeps them.
template <class T, class Members>
JsonResult<T> read_members(const Members& members, Source source, std::vector<Member>* aside = nullptr) {
    T out{};
    std::array<bool, field_count<T>> seen{};
    std::optional<JsonError> error;
    walk_members(members, [&](std::string_view key, const Json& value) {
        bool known = with_field<T>(key, [&](const auto& f, std::size_t i) {
            if (seen[i]) {
                error = duplicate_field(f.key);
                return;
            }
            error = read_into(out, f, value, source);
            seen[i] = !error;
        });
        if (!known && aside != nullptr) aside->push_back({key, &value});
        return !error;
    });
    if (error) return std::unexpected(std::move(*error));
    each_field<T>([&](const auto& f, std::size_t i) {
        if (std::remove_cvref_t<decltype(f)>::required && !seen[i]) error = missing_field(f.key);
        return !error;
    });
    if (error) return std::unexpected(std::move(*error));
    return out;
}

// The fields of T from the elements of an array form, in declaration order. The description of a
// short array is T's expected text with the field count; a long one is refused after every field
// was read.
template <class T>
JsonResult<T> read_array_form(std::span<const Json> elements, Source source) {
    constexpr std::size_t n = field_count<T>;
    T out{};
    std::optional<JsonError> error;
    each_field<T>([&](const auto& f, std::size_t i) {
        if (i >= elements.size()) {
            error =
                invalid_length(elements.size(), std::string(JsonFields<T>::expected) + " with " +
                                                    std::to_string(n) + (n == 1 ? " element" : " elements"));
            return false;
        }
        error = read_into(out, f, elements[i], source);
        return !error;
    });
    if (error) return std::unexpected(std::move(*error));
    if (elements.size() > n)
        return std::unexpected(invalid_length(elements.size(), too_many_elements(source, n)));
    return out;
}

template <class T>
using BaseOf = std::remove_cvref_t<decltype(std::declval<T&>().*JsonFields<T>::base)>;

template <class T>
JsonResult<T> read_flattened(const Json& object, Source source) {
    // Own keys first: their errors and their absence are reported before anything of the base.
    std::vector<Member> aside;
    auto out = read_members<T>(object, source, &aside);
    if (!out) return out;
    auto base = read_members<BaseOf<T>>(aside, Source::held);
    if (!base) return std::unexpected(std::move(base).error());
    (*out).*JsonFields<T>::base = std::move(*base);
    return out;
}

}  // namespace json_detail

template <DescribedRecord T>
struct JsonReader<T> {
    static JsonResult<T> read(const Json& value, Source source) {
        if constexpr (FlattenedRecord<T>) {
            if (value.is_object()) return json_detail::read_flattened<T>(value, source);
        } else {
            if (value.is_object()) return json_detail::read_members<T>(value, source);
            if (value.is_array())
                return json_detail::read_array_form<T>(value.get_ref<const Json::array_t&>(), source);
        }
        return std::unexpected(invalid_type(value, JsonFields<T>::expected));
    }
};

// Writes T's members (the base's first) into an object the caller has opened.
template <DescribedRecord T>
void write_fields(JsonObjectWriter& object, const T& value) {
    if constexpr (FlattenedRecord<T>) write_fields(object, value.*JsonFields<T>::base);
    json_detail::each_field<T>([&](const auto& f, auto index) {
        constexpr auto& key = json_detail::written_key<T, decltype(index)::value>;
        object.written_member(std::string_view(key.data(), key.size()), value.*f.member);
        return true;
    });
}

template <DescribedRecord T>
struct JsonWriter<T> {
    static void write(std::string& out, const T& value) {
        JsonObjectWriter object(out);
        write_fields(object, value);
        object.close();
    }
};

// An internally tagged value: one object whose first member, `tag_key`, names the variant, then the
// variant's own members.
template <DescribedRecord T>
void write_tagged(std::string& out, std::string_view tag_key, std::string_view tag, const T& value) {
    JsonObjectWriter object(out);
    object.member(tag_key, tag);
    write_fields(object, value);
    object.close();
}

template <DescribedRecord T>
void write_internally_tagged(std::string& out, std::string_view tag, const T& value) {
    write_tagged(out, "type", tag, value);
}

// The active alternative of `value`, tagged under `tag_key` with its name from `names` (one name per
// alternative, in the variant's order).
template <class... Ts>
void write_tagged_variant(std::string& out, std::string_view tag_key,
                          const std::array<std::string_view, sizeof...(Ts)>& names,
                          const std::variant<Ts...>& value) {
    std::visit([&](const auto& body) { write_tagged(out, tag_key, names[value.index()], body); }, value);
}

// The keys of T in the order they are written, for checking field order.
template <DescribedRecord T>
std::vector<std::string> json_keys() {
    std::vector<std::string> keys;
    if constexpr (FlattenedRecord<T>) keys = json_keys<json_detail::BaseOf<T>>();
    json_detail::each_field<T>([&](const auto& f, std::size_t) {
        keys.emplace_back(f.key);
        return true;
    });
    return keys;
}

}  // namespace quorvanel::models
