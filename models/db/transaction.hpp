#pragma once
// A SAVEPOINT on a connection that rolls back everything done under it unless it is released. Guards
// nest: an inner guard that rolls back undoes only its own part, and an outer one that rolls back
// undoes everything, released inner parts included. Outside any transaction the outermost guard is
// the transaction itself: its release is the commit, and its rollback ends the transaction however
// the engine refuses, so that a failed commit never leaves later writes nesting inside it.

#include <expected>
#include <string>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"

namespace quorvanel::models {

class Savepoint {
  public:
    [[nodiscard]] static std::expected<Savepoint, DbError> open(Connection& db);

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
