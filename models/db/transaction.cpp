#include "models/db/transaction.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace quorvanel::models {

namespace {
// Savepoint names are unique in the process, so nested guards never release each other's.
std::atomic<unsigned long> next_savepoint{1};

// A ROLLBACK refused while another connection or statement is in the way is tried again this often,
// for about a second, before the connection is opened afresh.
constexpr int ROLLBACK_ATTEMPTS = 50;
constexpr auto ROLLBACK_PAUSE = std::chrono::milliseconds(20);

bool in_transaction(const Connection& db) {
    return db.handle() != nullptr && sqlite3_get_autocommit(db.handle()) == 0;
}
}  // namespace

std::expected<void, DbError> end_open_transaction(Connection& db) {
    std::expected<void, DbError> undone{};
    for (int attempt = 0; in_transaction(db) && attempt < ROLLBACK_ATTEMPTS; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(ROLLBACK_PAUSE);
        undone = db.exec("ROLLBACK");
    }
    if (!in_transaction(db)) return {};
    std::fprintf(stderr, "cannot roll back the open transaction: %s; opening the database again\n",
                 undone ? "still open" : undone.error().text().c_str());
    return db.reopen();
}

std::expected<Savepoint, DbError> Savepoint::open(Connection& db) {
    return open(db, Begin::deferred);
}

std::expected<Savepoint, DbError> Savepoint::open_for_writes(Connection& db) {
    return open(db, Begin::immediate);
}

std::expected<Savepoint, DbError> Savepoint::open(Connection& db, Begin begin) {
    const bool outermost = !in_transaction(db);
    if (outermost && begin == Begin::immediate) {
        // Refused past the busy timeout with nothing begun, so nothing of the command is stored.
        auto begun = db.exec("BEGIN IMMEDIATE");
        if (!begun) return std::unexpected(std::move(begun).error());
        return Savepoint(db, std::string(), true);
    }
    std::string name = "quorvanel_" + std::to_string(next_savepoint.fetch_add(1));
    auto begun = db.exec("SAVEPOINT " + name);
    if (!begun) return std::unexpected(std::move(begun).error());
    return Savepoint(db, std::move(name), outermost);
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : db_(other.db_),
      name_(std::move(other.name_)),
      outermost_(other.outermost_),
      open_(std::exchange(other.open_, false)) {}

Savepoint::~Savepoint() {
    if (!open_) return;
    auto undone = rollback();
    if (!undone) {
        // Nobody is left to hand the error to.
        std::fprintf(stderr, "failed to roll back savepoint %s: %s\n",
                     name_.empty() ? "(the transaction)" : name_.c_str(), undone.error().text().c_str());
    }
}

std::expected<void, DbError> Savepoint::release() {
    auto released = db_->exec(name_.empty() ? std::string("COMMIT") : "RELEASE " + name_);
    // A release that fails (the commit of the outermost guard) leaves the guard open, so that it still
    // rolls back instead of leaving a transaction behind.
    if (released) open_ = false;
    return released;
}

std::expected<void, DbError> Savepoint::rollback() {
    open_ = false;
    // The outermost guard undoes the whole transaction. "ROLLBACK TO" and "RELEASE" would not do:
    // that RELEASE is a commit, refused as busy for as long as another connection reads, and the
    // transaction it leaves open would swallow every later command's writes.
    if (outermost_) return end_open_transaction(*db_);
    auto undone = db_->exec("ROLLBACK TO " + name_);
    // RELEASE after ROLLBACK TO ends the savepoint; it commits nothing, as everything under it is undone.
    auto ended = db_->exec("RELEASE " + name_);
    if (!undone) return undone;
    return ended;
}

}  // namespace quorvanel::models
