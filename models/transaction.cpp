#include "models/transaction.hpp"

#include <atomic>
#include <cstdio>
#include <utility>

namespace quorvanel::models {

namespace {
// Savepoint names are unique in the process, so nested guards never release each other's.
std::atomic<unsigned long> next_savepoint{1};
}  // namespace

std::expected<Savepoint, DbError> Savepoint::open(Connection& db) {
    std::string name = "quorvanel_" + std::to_string(next_savepoint.fetch_add(1));
    auto begun = db.exec("SAVEPOINT " + name);
    if (!begun) return std::unexpected(std::move(begun).error());
    return Savepoint(db, std::move(name));
}

Savepoint::Savepoint(Savepoint&& other) noexcept
    : db_(other.db_), name_(std::move(other.name_)), open_(std::exchange(other.open_, false)) {}

Savepoint::~Savepoint() {
    if (!open_) return;
    auto undone = rollback();
    if (!undone) {
        // Nobody is left to hand the error to; the engine rolls the transaction back itself when the
        // connection closes.
        std::fprintf(stderr, "failed to roll back savepoint %s: %s\n", name_.c_str(),
                     undone.error().text().c_str());
    }
}

std::expected<void, DbError> Savepoint::release() {
    auto released = db_->exec("RELEASE " + name_);
    // A release that fails (the commit of the outermost guard) leaves the guard open, so that it still
    // rolls back instead of leaving a transaction behind.
    if (released) open_ = false;
    return released;
}

std::expected<void, DbError> Savepoint::rollback() {
    open_ = false;
    auto undone = db_->exec("ROLLBACK TO " + name_);
    // RELEASE after ROLLBACK TO ends the savepoint; it commits nothing, as everything under it is undone.
    auto ended = db_->exec("RELEASE " + name_);
    if (!undone) return undone;
    return ended;
}

}  // namespace quorvanel::models
