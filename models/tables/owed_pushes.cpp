/*
 * Keeps the queue of owed service writes in SQLite. owe_push leaves one row per address and gives
 * it a fresh turn, and list_owed_pushes reads the rows in turn order. settle_owed_push then
 * deletes a row only while both its address and its turn still match what was listed.
 */
#include "models/tables/owed_pushes.hpp"

#include "models/db/expected.hpp"

namespace quorvanel::models::owed_pushes {

namespace {

// Runs a statement that answers no rows.
[[nodiscard]] std::expected<void, DbError> run_to_end(Statement& statement) {
    while (TRY(statement.step())) {
    }
    return {};
}

}  // namespace

std::expected<void, DbError> owe_push(Connection& db, std::string_view method, std::string_view address,
                                      std::optional<std::string_view> body) {
    // The new turn is one above the highest stored, or 1 in an empty table. With address a at turn
    // 1 and b at 2, rewriting a moves it to turn 3, behind b.
    auto statement = TRY(db.prepare_cached(
        "INSERT INTO owed_pushes (address, method, body, turn)"
        " VALUES (?, ?, ?, (SELECT ifnull(max(turn), 0) + 1 FROM owed_pushes))"
        " ON CONFLICT (address) DO UPDATE SET method = excluded.method, body = excluded.body,"
        " turn = excluded.turn"));
    TRY(statement.bind_text(1, address));
    TRY(statement.bind_text(2, method));
    if (body) {
        TRY(statement.bind_text(3, *body));
    } else {
        TRY(statement.bind_null(3));
    }
    return run_to_end(statement);
}

std::expected<std::vector<OwedPush>, DbError> list_owed_pushes(Connection& db) {
    auto statement =
        TRY(db.prepare_cached("SELECT address, method, body, turn FROM owed_pushes ORDER BY turn"));
    std::vector<OwedPush> pushes;
    while (TRY(statement.step())) {
        pushes.push_back(OwedPush{
            statement.column_text(0), statement.column_text(1),
            statement.column_is_null(2) ? std::nullopt : std::optional<std::string>(statement.column_text(2)),
            statement.column_int64(3)});
    }
    return pushes;
}

std::expected<bool, DbError> settle_owed_push(Connection& db, std::string_view address, std::int64_t turn) {
    auto statement =
        TRY(db.prepare_cached("DELETE FROM owed_pushes WHERE address = ? AND turn = ? RETURNING turn"));
    TRY(statement.bind_text(1, address));
    TRY(statement.bind_int64(2, turn));
    // A row comes back only if the delete matched: settling turn 1 after a rewrite to turn 3 gives
    // false and keeps the newer write.
    const bool settled = TRY(statement.step());
    TRY(run_to_end(statement));
    return settled;
}

}  // namespace quorvanel::models::owed_pushes
