#pragma once
// The statement under construction: one SQL text and the ordered values bound to its "?" marks, and
// the pieces every statement is composed of: quoted identifiers, column references in the qualified
// or bare mode, conditions (single predicates, AND, OR, IN lists) and the WHERE clause around them.
// Writing never fails; a statement fails only when it is prepared or stepped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "models/db/datetime.hpp"
#include "models/db/sqlite.hpp"

namespace quorvanel::models {

// What a bound value or a record field is, fixed by the declared type of its column.
enum class ValueKind { Text, Int32, Int64, Real, Bool, DateTime, Null };

// A value as it goes to the engine, with the kind it was bound as. Int32, Int64 and Bool hold an
// integer (Bool 0 or 1), Real a double, Text and DateTime a text, Null nothing.
struct BoundValue {
    ValueKind kind = ValueKind::Null;
    SqlValue value;
    bool operator==(const BoundValue&) const = default;
};

[[nodiscard]] BoundValue text_value(std::string_view v);
[[nodiscard]] BoundValue int32_value(std::int32_t v);
[[nodiscard]] BoundValue int64_value(std::int64_t v);
[[nodiscard]] BoundValue real_value(double v);
[[nodiscard]] BoundValue bool_value(bool v);
[[nodiscard]] BoundValue datetime_value(const DateTime& v);
[[nodiscard]] BoundValue null_value();

// A value of a record field, bound with the kind of its C++ type; an absent optional binds NULL.
// REAL fields are single precision in the records and are widened to a double here.
template <class T>
[[nodiscard]] BoundValue bound(const T& v) {
    if constexpr (requires {
                      v.has_value();
                      *v;
                  }) {
        return v ? bound(*v) : null_value();
    } else if constexpr (std::is_same_v<T, bool>) {
        return bool_value(v);
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return int32_value(v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return int64_value(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return real_value(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return datetime_value(v);
    } else {
        return text_value(std::string_view(v));
    }
}

// A column as a condition, an ordering or a select list names it: its table (or alias) and its name.
struct Column {
    std::string_view qualifier;
    std::string_view name;
    ValueKind kind = ValueKind::Text;
    bool nullable = false;
    // A column of a table alias is written with its alias in every mode.
    bool aliased = false;
};

// One condition: its text without the pair of parentheses that whatever contains it writes, and its
// values in the order of their "?".
struct Condition {
    std::string text;
    std::vector<BoundValue> values;
    // False once an IN list longer than MAX_CACHED_IN_LIST is inside: such a statement is prepared
    // for its one run and never cached.
    bool cacheable = true;
};

class Sql {
  public:
    // Plain text, unchanged: keywords, separators, operators.
    Sql& sql(std::string_view plain);
    // A backtick, the name with every backtick doubled, a backtick.
    Sql& ident(std::string_view name);
    // "`t`.`c`" while qualified, "`c`" after RETURNING; an alias column keeps its alias.
    Sql& column(const Column& c);
    // "?" here, and the value joins the statement's values.
    Sql& param(BoundValue v);
    // The condition's text and values, as they stand.
    Sql& condition(const Condition& c);
    // " RETURNING ", and every column reference after it is bare.
    Sql& returning();
    // Keeps the statement out of the connection's cache: it is prepared for one run and finalised.
    Sql& no_cache();

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const std::vector<BoundValue>& values() const { return values_; }
    [[nodiscard]] bool is_qualified() const { return !unqualified_; }
    [[nodiscard]] bool cacheable() const { return cacheable_; }

  private:
    std::string text_;
    std::vector<BoundValue> values_;
    bool unqualified_ = false;
    bool cacheable_ = true;
};

// A quoted identifier as text: "`name`", inner backticks doubled.
[[nodiscard]] std::string quote_ident(std::string_view name);
// A qualified column reference as text: "`t`.`c`".
[[nodiscard]] std::string qualified(const Column& c);

// ---- predicates: a column and an operator, with one value of the column's kind or none ----

// The value bound in a comparison takes the kind of the column, whatever C++ type the caller holds.
template <class T>
[[nodiscard]] BoundValue bound_as(const Column& c, const T& v) {
    if constexpr (requires {
                      v.has_value();
                      *v;
                  }) {
        return v ? bound_as(c, *v) : null_value();
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (c.kind == ValueKind::Int32) return int32_value(static_cast<std::int32_t>(v));
        return int64_value(static_cast<std::int64_t>(v));
    } else {
        return bound(v);
    }
}

[[nodiscard]] Condition compare(const Column& c, std::string_view op, BoundValue v);
[[nodiscard]] Condition compare(const Column& left, std::string_view op, const Column& right);

template <class T>
[[nodiscard]] Condition eq(const Column& c, const T& v) {
    if constexpr (std::is_same_v<T, Column>) {
        return compare(c, " = ", v);
    } else {
        return compare(c, " = ", bound_as(c, v));
    }
}
template <class T>
[[nodiscard]] Condition lt(const Column& c, const T& v) {
    return compare(c, " < ", bound_as(c, v));
}
template <class T>
[[nodiscard]] Condition le(const Column& c, const T& v) {
    return compare(c, " <= ", bound_as(c, v));
}
template <class T>
[[nodiscard]] Condition gt(const Column& c, const T& v) {
    return compare(c, " > ", bound_as(c, v));
}
template <class T>
[[nodiscard]] Condition ge(const Column& c, const T& v) {
    return compare(c, " >= ", bound_as(c, v));
}
// The engine's null-safe inequality: true when the two differ, NULL against a value included.
template <class T>
[[nodiscard]] Condition is_not(const Column& c, const T& v) {
    return compare(c, " IS NOT ", bound_as(c, v));
}
[[nodiscard]] Condition ne(const Column& left, const Column& right);
[[nodiscard]] Condition is_null(const Column& c);
[[nodiscard]] Condition is_not_null(const Column& c);

// The longest IN list whose statement the connection keeps; each length is a statement of its own.
inline constexpr std::size_t MAX_CACHED_IN_LIST = 1024;

// "`t`.`c` IN (?, ?)", one "?" per value in list order; "1=0" for an empty list, which selects nothing.
[[nodiscard]] Condition in_list(const Column& c, std::vector<BoundValue> values);
template <class T>
[[nodiscard]] Condition in(const Column& c, std::span<const T> values) {
    std::vector<BoundValue> bound_values;
    bound_values.reserve(values.size());
    for (const auto& v : values) bound_values.push_back(bound_as(c, v));
    return in_list(c, std::move(bound_values));
}
template <class T>
[[nodiscard]] Condition in(const Column& c, const std::vector<T>& values) {
    return in(c, std::span<const T>(values));
}

// "(L) AND (R)", "(L) OR (R)": each operand in its own pair; chains nest to the left.
[[nodiscard]] Condition and_(Condition left, Condition right);
[[nodiscard]] Condition or_(Condition left, Condition right);
// The AND of every condition, nested to the left: (((a) AND (b)) AND (c)).
[[nodiscard]] Condition all_of(std::vector<Condition> conditions);

// " WHERE (", the condition, ")".
void write_where(Sql& s, const Condition& c);
// " ORDER BY `t`.`c` ASC" or " DESC".
enum class Direction { Asc, Desc };
void write_order_by(Sql& s, const Column& c, Direction d);
// " LIMIT ?", bound as a 64-bit integer.
void write_limit(Sql& s, std::int64_t limit);

// ---- preparing and running ----

// Prepares the text (from the connection's cache when the statement allows it) and binds its values
// in order.
[[nodiscard]] std::expected<Statement, DbError> prepare(Connection& db, const Sql& s);
[[nodiscard]] std::expected<void, DbError> bind_values(Statement& stmt, std::span<const BoundValue> values);
// Runs a statement that returns no rows to its end; gives the number of rows it changed.
[[nodiscard]] std::expected<int, DbError> execute(Connection& db, const Sql& s);

// A statement written out in full by hand: sent exactly as stored, values bound in order, and never
// kept in the cache.
[[nodiscard]] Sql hand_written(std::string_view text, std::vector<BoundValue> values);

}  // namespace quorvanel::models
