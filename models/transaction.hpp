#pragma once
// A SAVEPOINT on a connection that rolls back everything done under it unless it is released. Guards
// nest: an inner guard that rolls back undoes only its own part, and an outer one that rolls back
// undoes everything, released inner parts included. Outside any transaction the outermost guard is
// the transaction itself.

#include <expected>
#include <string>

#include "models/db_error.hpp"
#include "models/sqlite.hpp"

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
    // Undoes what was done and ends the guard.
    [[nodiscard]] std::expected<void, DbError> rollback();

  private:
    Savepoint(Connection& db, std::string name) : db_(&db), name_(std::move(name)) {}

    Connection* db_;
    std::string name_;
    bool open_ = true;
};

}  // namespace quorvanel::models
