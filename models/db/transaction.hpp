#pragma once
// A SAVEPOINT on a connection that rolls back everything done under it unless it is released. Guards
// nest: an inner guard that rolls back undoes only its own part, and an outer one that rolls back
// undoes everything, released inner parts included. Outside any transaction the outermost guard is
// the transaction itself: its release is the commit, and its rollback ends the transaction however
// the engine refuses, so that a failed commit never leaves later writes nesting inside it.
//
// A transaction that writes begins as a write transaction (BEGIN IMMEDIATE): one begun as a read
// that later writes has to turn into a write while another program may hold the lock, and the
// engine refuses that at once (waiting there could deadlock) instead of waiting out the busy timeout.
// Begun for writes, the wait happens at the begin, where no read is held yet.

#include <expected>
#include <string>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"

namespace quorvanel::models {

class Savepoint {
  public:
    // For a transaction that only reads, or a part nested in a transaction already open: outside any
    // transaction it begins a deferred one, which takes no lock until it reads.
    [[nodiscard]] static std::expected<Savepoint, DbError> open(Connection& db);
    // For writes: outside any transaction it begins a write transaction, waiting within the busy
    // timeout for another connection's write lock; inside one it is a savepoint like `open`.
    [[nodiscard]] static std::expected<Savepoint, DbError> open_for_writes(Connection& db);

    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    Savepoint(Savepoint&& other) noexcept;
    Savepoint& operator=(Savepoint&&) = delete;
    // Rolls back when neither released nor rolled back.
    ~Savepoint();

    // Keeps what was done; for the outermost guard that is the commit.
    [[nodiscard]] std::expected<void, DbError> release();
    // Undoes what was done and ends the guard; the outermost guard leaves no transaction open.
    [[nodiscard]] std::expected<void, DbError> rollback();

  private:
    enum class Begin { deferred, immediate };
    [[nodiscard]] static std::expected<Savepoint, DbError> open(Connection& db, Begin begin);
    // An empty name: the guard is a transaction begun with BEGIN, ended by COMMIT or ROLLBACK.
    Savepoint(Connection& db, std::string name, bool outermost)
        : db_(&db), name_(std::move(name)), outermost_(outermost) {}

    Connection* db_;
    std::string name_;
    bool outermost_;
    bool open_ = true;
};

// Ends whatever transaction the connection has open, undoing it: ROLLBACK, tried again while the
// engine is busy, and when that still leaves a transaction open the connection is opened afresh
// (closing it rolls back). Nothing to do outside a transaction.
[[nodiscard]] std::expected<void, DbError> end_open_transaction(Connection& db);

}  // namespace quorvanel::models
