/*
 * Turns SQLite's C calls into owned objects whose failures come back as DbError values. A
 * connection is opened, hands out statements through prepare or prepare_cached, and each statement
 * is bound, stepped and then read column by column. A borrowed statement shares an in_use flag
 * with its cache entry, set when it is lent and cleared when it is released, so one compiled
 * statement never serves two readers at once. Borrowed statements must be dropped before the
 * connection closes, because closing finalises the cache they point into.
 */
#include "models/db/sqlite.hpp"

#include <cstdio>
#include <utility>

namespace quorvanel::models {

namespace {

// The engine's messages are meant to be UTF-8 but may quote bytes of a file name or a value that are
// not; such bytes become U+FFFD so the text is safe to put in JSON.
std::string valid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto c = static_cast<unsigned char>(in[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 0x6, so 2 bytes. A stray
        // continuation byte such as 0x80, or 0xFF, matches no pattern and gets 0.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len != 0 && i + len <= in.size();
        // Starts from the bounds check in ok, so a sequence cut off at the end of the input is
        // never read past it.
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        }
        if (ok && len > 1) {
            // Reject overlong forms, surrogates and values past U+10FFFF.
            auto c1 = static_cast<unsigned char>(in[i + 1]);
            if ((len == 2 && c < 0xC2) || (len == 3 && c == 0xE0 && c1 < 0xA0) ||
                (len == 3 && c == 0xED && c1 >= 0xA0) || (len == 4 && c == 0xF0 && c1 < 0x90) ||
                (len == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)))) {
                ok = false;
            }
        }
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // Moves on by one byte only, so a valid character right after a bad byte is kept. The
            // surrogate ED A0 80 therefore becomes three U+FFFD, one per byte.
            ++i;
        }
    }
    return out;
}

}  // namespace

DbError error_from(sqlite3* db) {
    // sqlite3_open_v2 leaves a null handle when it cannot allocate one, so there is no connection
    // to ask for a message.
    if (db == nullptr) return DbError::database(SQLITE_NOMEM, "out of memory");
    const char* msg = sqlite3_errmsg(db);
    return DbError::database(sqlite3_extended_errcode(db), valid_utf8(msg ? msg : ""));
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), cached_(std::exchange(other.cached_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test a self-move would release the very statement it is meant to keep.
    if (this != &other) {
        release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        cached_ = std::exchange(other.cached_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    release();
}

void Statement::release() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    // A cached statement goes to its next borrower with all parameters NULL; sqlite3_reset alone
    // would leave the old values bound.
    sqlite3_clear_bindings(stmt_);
    if (cached_ != nullptr) {
        cached_->in_use = false;
    } else if (sqlite3_finalize(stmt_) != SQLITE_OK) {
        // A finalize fails only with the error of the statement's last step, which its reader has
        // already seen; there is nobody left to return it to.
        std::fprintf(stderr, "failed to finalize a statement: %s\n",
                     sqlite3_errmsg(sqlite3_db_handle(stmt_)));
    }
    // With the handle cleared, a second release, such as the destructor's, does nothing.
    stmt_ = nullptr;
    cached_ = nullptr;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::expected<void, DbError> Statement::check_bind(int rc) const {
    if (rc == SQLITE_OK) return {};
    return std::unexpected(error_from(sqlite3_db_handle(stmt_)));
}

std::expected<void, DbError> Statement::bind_null(int index) {
    return check_bind(sqlite3_bind_null(stmt_, index));
}

std::expected<void, DbError> Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, DbError> Statement::bind_double(int index, double value) {
    return check_bind(sqlite3_bind_double(stmt_, index, value));
}

std::expected<void, DbError> Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes the engine copy the bytes during the call, so the view need not
    // outlive it.
    return check_bind(
        sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, DbError> Statement::bind(int index, const SqlValue& value) {
    // One overload for each alternative of SqlValue; std::visit does not compile if a new
    // alternative has none.
    struct Binder {
        Statement& s;
        int i;
        [[nodiscard]] std::expected<void, DbError> operator()(std::monostate) const { return s.bind_null(i); }
        [[nodiscard]] std::expected<void, DbError> operator()(std::int64_t v) const {
            return s.bind_int64(i, v);
        }
        [[nodiscard]] std::expected<void, DbError> operator()(double v) const { return s.bind_double(i, v); }
        [[nodiscard]] std::expected<void, DbError> operator()(const std::string& v) const {
            return s.bind_text(i, v);
        }
    };
    return std::visit(Binder{*this, index}, value);
}

std::expected<bool, DbError> Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Taken right away, before anything else on the connection can replace the message.
    return std::unexpected(error_from(sqlite3_db_handle(stmt_)));
}

int Statement::column_count() const {
    return sqlite3_column_count(stmt_);
}

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::column_double(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::column_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    // Asked after sqlite3_column_text, which may convert the value to UTF-8 and so change its
    // length. Using this size instead of looking for a terminator keeps embedded zero bytes.
    int size = sqlite3_column_bytes(stmt_, column);
    // A NULL column reads as an empty string; callers that must tell the two apart test
    // column_is_null first, as the loading of migration versions does.
    if (text == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

SqlValue Statement::column_value(int column) const {
    // The type is read before any column getter, since a getter may convert the value and leave
    // its reported type undefined.
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return column_int64(column);
        case SQLITE_FLOAT:
            return column_double(column);
        case SQLITE_NULL:
            return std::monostate{};
        default:
            // Text and blobs both end here; SqlValue has no blob alternative, so a blob's bytes
            // come back as a string.
            return column_text(column);
    }
}

// ---- Connection ----

std::expected<Connection, DbError> Connection::open(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    // A connection is only ever used by one thread at a time (the application holds it behind its
    // lock), so the engine's own per-call mutex is left out.
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // Read before the close, because the message belongs to the handle. A failed open can
        // still return a handle, which has to be closed.
        DbError error = error_from(db);
        sqlite3_close(db);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    // The recursive medal-standings queries name their side values "lft" and "rgt" in double quotes;
    // a build of the engine without double-quoted string literals would refuse them, so they are
    // switched on for statements. Our own texts use single quotes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    return Connection(db);
}

namespace {

int count_commit(void* generation) {
    // Runs inside the committing call, so it must touch only the counter and never the connection.
    // The pointer is the one the constructor registered.
    static_cast<std::atomic<std::uint64_t>*>(generation)->fetch_add(1, std::memory_order_acq_rel);
    return 0;  // 0 lets the commit go on
}

}  // namespace

Connection::Connection(sqlite3* db) : db_(db), generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {
    sqlite3_commit_hook(db_, count_commit, generation_.get());
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      generation_(std::move(other.generation_)),
      cache_(std::move(other.cache_)) {
    other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // Closed before generation_ is replaced, since the old handle's commit hook still points
        // at the old counter.
        close();
        db_ = std::exchange(other.db_, nullptr);
        generation_ = std::move(other.generation_);
        cache_ = std::move(other.cache_);
        other.cache_.clear();
    }
    return *this;
}

Connection::~Connection() {
    close();
}

void Connection::close() {
    if (db_ == nullptr) return;
    // Finalised first, so that the cache's own statements do not keep the handle alive after the
    // close below.
    for (auto& [text, entry] : cache_) sqlite3_finalize(entry.stmt);
    cache_.clear();
    // v2 defers the close until statements still alive are finalised, instead of failing.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

std::expected<void, DbError> Connection::reopen() {
    if (db_ == nullptr) return std::unexpected(DbError::database(SQLITE_MISUSE, "the connection is closed"));
    const char* name = sqlite3_db_filename(db_, "main");
    if (name == nullptr || *name == '\0')
        return std::unexpected(DbError::database(SQLITE_MISUSE, "a database in memory cannot be opened again"));
    // Copied now, because the name belongs to the handle that is about to be closed.
    const std::filesystem::path path(name);
    // The statement is local, so it is finalised on return and does not hold up the close. A
    // failed read or a missing row counts as 0.
    auto setting = [&](const char* pragma) -> std::int64_t {
        auto stmt = prepare(std::string("PRAGMA ") + pragma);
        if (!stmt) return 0;
        auto row = stmt->step();
        return row && *row ? stmt->column_int64(0) : 0;
    };
    // Both settings live in the connection and not in the database file, so they must be read
    // before the close and set again afterwards.
    const auto foreign_keys = setting("foreign_keys");
    const auto busy_timeout = setting("busy_timeout");
    close();
    auto fresh = open(path);
    // On this path the object stays closed with a null db_, and a further reopen reports that the
    // connection is closed.
    if (!fresh) return std::unexpected(std::move(fresh).error());
    *this = std::move(*fresh);
    sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout));
    return exec(foreign_keys != 0 ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
}

DbError Connection::last_error() const {
    return error_from(db_);
}

std::expected<void, DbError> Connection::exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    // The engine may supply no message, in which case the generic text for the code is used. The
    // text is copied before sqlite3_free releases the original.
    std::string text = message ? valid_utf8(message) : valid_utf8(sqlite3_errstr(rc));
    sqlite3_free(message);
    return std::unexpected(DbError::database(sqlite3_extended_errcode(db_), std::move(text)));
}

std::expected<Statement, DbError> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed because a view need not end in a zero byte. Only the first statement of
    // the text is compiled; a batch has to go through exec.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(error_from(db_));
    // Text holding only blanks or comments compiles without an error but yields no statement.
    if (stmt == nullptr) return std::unexpected(DbError::database(SQLITE_MISUSE, "empty statement"));
    return Statement(stmt, nullptr);
}

std::expected<Statement, DbError> Connection::prepare_cached(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        // The persistent flag tells the engine that the statement will be kept for long, so it
        // avoids its small lookaside memory.
        int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, nullptr);
        if (rc != SQLITE_OK) return std::unexpected(error_from(db_));
        if (stmt == nullptr) return std::unexpected(DbError::database(SQLITE_MISUSE, "empty statement"));
        it = cache_.emplace(std::string(sql), detail::CachedStatement{stmt, false}).first;
    }
    // Resetting the shared statement here would break the outer reader's loop, so the nested one
    // gets its own, finalised on release.
    if (it->second.in_use) return prepare(sql);
    it->second.in_use = true;
    return Statement(it->second.stmt, &it->second);
}

std::expected<void, DbError> Connection::execute_once(std::string_view sql) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(std::move(stmt).error());
    // One step runs a statement without rows, such as CREATE TABLE, to its end; for one that
    // returns rows, the rest are never fetched.
    auto stepped = stmt->step();
    if (!stepped) return std::unexpected(std::move(stepped).error());
    return {};
}

}  // namespace quorvanel::models
