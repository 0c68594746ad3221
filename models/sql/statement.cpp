/*
 * Builds SQL text and its bound values side by side, then hands both to SQLite. Predicates are
 * first made as free-standing conditions, joined by AND or OR, and then appended to a statement,
 * which takes over their text, their values and their caching flag. Since the marks are plain "?",
 * the engine matches values by position alone, so each step must add values in the order its marks
 * appear in the text. Running a statement prepares it, binds the values and steps it to its end.
 */
#include "models/sql/statement.hpp"

#include <utility>

#include "models/db/datetime.hpp"
#include "models/db/expected.hpp"

namespace quorvanel::models {

// Copies the characters, so the view need not outlive the call.
BoundValue text_value(std::string_view v) {
    return {ValueKind::Text, std::string(v)};
}
BoundValue int32_value(std::int32_t v) {
    return {ValueKind::Int32, std::int64_t{v}};
}
BoundValue int64_value(std::int64_t v) {
    return {ValueKind::Int64, v};
}
BoundValue real_value(double v) {
    return {ValueKind::Real, v};
}
BoundValue bool_value(bool v) {
    return {ValueKind::Bool, std::int64_t{v ? 1 : 0}};
}
BoundValue datetime_value(const DateTime& v) {
    return {ValueKind::DateTime, format_datetime(v)};
}
BoundValue null_value() {
    return {ValueKind::Null, std::monostate{}};
}

std::string quote_ident(std::string_view name) {
    std::string out;
    // Room for the two outer backticks; each doubled one inside may make the string grow, as when
    // a`b becomes `a``b`.
    out.reserve(name.size() + 2);
    out.push_back('`');
    for (char c : name) {
        if (c == '`') out.push_back('`');
        out.push_back(c);
    }
    out.push_back('`');
    return out;
}

std::string qualified(const Column& c) {
    return quote_ident(c.qualifier) + "." + quote_ident(c.name);
}

Sql& Sql::sql(std::string_view plain) {
    text_.append(plain);
    return *this;
}

Sql& Sql::ident(std::string_view name) {
    text_.append(quote_ident(name));
    return *this;
}

Sql& Sql::column(const Column& c) {
    // The bare mode reaches only names written through this method. A condition's text was
    // qualified when it was built and stays so.
    if (unqualified_ && !c.aliased) return ident(c.name);
    text_.append(qualified(c));
    return *this;
}

Sql& Sql::param(BoundValue v) {
    text_.push_back('?');
    values_.push_back(std::move(v));
    return *this;
}

Sql& Sql::condition(const Condition& c) {
    text_.append(c.text);
    values_.insert(values_.end(), c.values.begin(), c.values.end());
    // The flag only ever goes from true to false, so one uncacheable condition decides for the
    // whole statement, whatever is appended later.
    if (!c.cacheable) cacheable_ = false;
    return *this;
}

Sql& Sql::returning() {
    text_.append(" RETURNING ");
    unqualified_ = true;
    return *this;
}

Sql& Sql::no_cache() {
    cacheable_ = false;
    return *this;
}

Condition compare(const Column& c, std::string_view op, BoundValue v) {
    Condition out{qualified(c), {}, true};
    out.text.append(op);
    out.text.push_back('?');
    out.values.push_back(std::move(v));
    return out;
}

Condition compare(const Column& left, std::string_view op, const Column& right) {
    Condition out{qualified(left), {}, true};
    out.text.append(op);
    out.text.append(qualified(right));
    return out;
}

Condition ne(const Column& left, const Column& right) {
    return compare(left, " != ", right);
}

Condition is_null(const Column& c) {
    return {qualified(c) + " IS NULL", {}, true};
}

Condition is_not_null(const Column& c) {
    return {qualified(c) + " IS NOT NULL", {}, true};
}

Condition in_list(const Column& c, std::vector<BoundValue> values) {
    // Has to be read before the list is moved away on the next statement.
    if (values.empty()) return {"1=0", {}, true};
    // The text differs only by the list's length, so each length is one entry of the connection's
    // cache; past a bound a list is prepared for its one run, which keeps the cache's size bounded.
    const bool cached = values.size() <= MAX_CACHED_IN_LIST;
    Condition out{qualified(c) + " IN (", std::move(values), cached};
    // Three characters per value are enough: for three values "?, ?, ?" takes 7 and the closing
    // parenthesis 1, against 9 reserved.
    out.text.reserve(out.text.size() + 3 * out.values.size());
    for (std::size_t i = 0; i < out.values.size(); ++i) out.text.append(i == 0 ? "?" : ", ?");
    out.text.push_back(')');
    return out;
}

namespace {
Condition join_conditions(Condition left, std::string_view op, Condition right) {
    Condition out;
    out.text.reserve(left.text.size() + right.text.size() + op.size() + 4);
    // Each side gets its own parentheses, so that an OR inside an AND keeps its meaning: a OR b
    // joined with c gives (a OR b) AND (c).
    out.text.append("(").append(left.text).append(")").append(op).append("(").append(right.text).append(")");
    out.values = std::move(left.values);
    // Left values go before right ones, matching the order of the marks in the joined text.
    out.values.insert(out.values.end(), std::make_move_iterator(right.values.begin()),
                      std::make_move_iterator(right.values.end()));
    out.cacheable = left.cacheable && right.cacheable;
    return out;
}
}  // namespace

Condition and_(Condition left, Condition right) {
    return join_conditions(std::move(left), " AND ", std::move(right));
}

Condition or_(Condition left, Condition right) {
    return join_conditions(std::move(left), " OR ", std::move(right));
}

Condition all_of(std::vector<Condition> conditions) {
    // An empty list gives empty text, not a condition that is true, so the caller must leave out
    // the WHERE clause in that case.
    if (conditions.empty()) return {};
    Condition out = std::move(conditions.front());
    for (std::size_t i = 1; i < conditions.size(); ++i) out = and_(std::move(out), std::move(conditions[i]));
    return out;
}

void write_where(Sql& s, const Condition& c) {
    s.sql(" WHERE (").condition(c).sql(")");
}

void write_order_by(Sql& s, const Column& c, Direction d) {
    s.sql(" ORDER BY ").column(c).sql(d == Direction::Asc ? " ASC" : " DESC");
}

void write_limit(Sql& s, std::int64_t limit) {
    // Binding the number keeps the text the same for every limit.
    s.sql(" LIMIT ").param(int64_value(limit));
}

std::expected<void, DbError> bind_values(Statement& stmt, std::span<const BoundValue> values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to parameter 1. The first failure
        // ends the loop.
        TRY(stmt.bind(static_cast<int>(i + 1), values[i].value));
    }
    return {};
}

std::expected<Statement, DbError> prepare(Connection& db, const Sql& s) {
    auto stmt = s.cacheable() ? TRY(db.prepare_cached(s.text())) : TRY(db.prepare(s.text()));
    TRY(bind_values(stmt, s.values()));
    return stmt;
}

std::expected<int, DbError> execute(Connection& db, const Sql& s) {
    auto stmt = TRY(prepare(db, s));
    while (TRY(stmt.step())) {
    }
    // SQLite counts the rows of the latest completed INSERT, UPDATE or DELETE on the connection,
    // so this is read only after the loop has finished the statement.
    return sqlite3_changes(db.handle());
}

Sql hand_written(std::string_view text, std::vector<BoundValue> values) {
    Sql s;
    s.sql(text).no_cache();
    for (auto& v : values) {
        // The text carries its own "?" marks; only the values join.
        Condition c{"", {std::move(v)}, false};
        s.condition(c);
    }
    return s;
}

}  // namespace quorvanel::models
