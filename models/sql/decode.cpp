/*
 * Turns the row a SQLite statement stands on into C++ values. The cursor steps the statement and
 * hands out Row views that borrow its handle; a lookup by name goes back through the view to the
 * names the cursor caches. Each read_value overload converts one column without looking for NULL.
 * read_field tests for that first, and has to, because SQLite leaves the column type undefined
 * once a conversion has taken place.
 */
#include "models/sql/decode.hpp"

#include <limits>

#include "models/db/datetime.hpp"

namespace quorvanel::models {

std::optional<std::string> Row::column_name(int i) const {
    const char* name = sqlite3_column_name(stmt_, i);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

std::optional<int> Row::find_column(std::string_view name) const {
    const auto& names = cursor_->names();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    return std::nullopt;
}

// Called from a Row, which step() makes only after setting count_, so the loop bound is the real
// column count and not the initial -1.
const std::vector<std::string>& RowCursor::names() {
    if (!names_read_) {
        names_read_ = true;
        sqlite3_stmt* stmt = stmt_.handle();
        for (int i = 0; i < count_; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            // A column the engine cannot name matches no field.
            names_.emplace_back(name != nullptr ? name : "");
        }
    }
    return names_;
}

std::expected<std::optional<Row>, DbError> RowCursor::step() {
    // Stepping a statement after its reset would run it again from the first row, so the end is
    // remembered here.
    if (ended_) return std::optional<Row>{};
    auto more = stmt_.step();
    if (!more || !*more) {
        ended_ = true;
        stmt_.reset();
        if (!more) return std::unexpected(std::move(more).error());
        return std::optional<Row>{};
    }
    if (count_ < 0) count_ = stmt_.column_count();
    return std::optional<Row>{Row(stmt_.handle(), count_, this)};
}

namespace detail {

namespace {
// Runs only when a read has failed, so good values cost no copy of the column name.
std::optional<std::string> name_for(const Row& row, int i, Naming n) {
    if (n == Naming::None) return std::nullopt;
    return row.column_name(i);
}

std::string text_of(const Row& row, int i) {
    const auto* text = sqlite3_column_text(row.stmt(), i);
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its byte count. Using it keeps zero bytes inside the text.
    int size = sqlite3_column_bytes(row.stmt(), i);
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}
}  // namespace

std::expected<void, DbError> read_value(const Row& row, int i, std::string& out, Naming) {
    // Straight from the engine's buffer into the field, without a string in between.
    const auto* text = sqlite3_column_text(row.stmt(), i);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row.stmt(), i));
    if (text == nullptr)
        out.clear();
    else
        out.assign(reinterpret_cast<const char*>(text), size);
    return {};
}

std::expected<void, DbError> read_value(const Row& row, int i, std::int64_t& out, Naming) {
    out = sqlite3_column_int64(row.stmt(), i);
    return {};
}

std::expected<void, DbError> read_value(const Row& row, int i, std::int32_t& out, Naming n) {
    const std::int64_t v = sqlite3_column_int64(row.stmt(), i);
    // 2147483647 passes and 2147483648 fails; out is written only after the test, so a failure
    // leaves it as it was.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        // Cutting to 32 bits would read a different number than the one stored.
        return std::unexpected(
            DbError::field(name_for(row, i, n), std::to_string(v) + " does not fit a 32-bit integer"));
    }
    out = static_cast<std::int32_t>(v);
    return {};
}

std::expected<void, DbError> read_value(const Row& row, int i, bool& out, Naming) {
    // Any value but zero is true; reading all 64 bits keeps 4294967296 from reading as false.
    out = sqlite3_column_int64(row.stmt(), i) != 0;
    return {};
}

std::expected<void, DbError> read_value(const Row& row, int i, float& out, Naming) {
    out = static_cast<float>(sqlite3_column_double(row.stmt(), i));
    return {};
}

std::expected<void, DbError> read_value(const Row& row, int i, DateTime& out, Naming n) {
    auto parsed = parse_datetime(text_of(row, i));
    if (!parsed) return std::unexpected(DbError::field(name_for(row, i, n), parsed.error()));
    out = *parsed;
    return {};
}

}  // namespace detail

}  // namespace quorvanel::models
