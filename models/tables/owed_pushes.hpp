#pragma once
// The online service's writes the desk owes (table owed_pushes): written in the transaction that
// changes what they carry, so a write the service must have survives a closed window, a switch of
// match and a crash, and kept until the window that sends them says the service has taken one. One
// row per address: a newer write of the same address takes the place (and a later turn) of the older,
// so the service ends with the newest value whatever was missed between.
//
// Use:
//   TRY(owe_push(db, "PUT", "/kata-brackets/s1/total-score", R"({"total_score":21.7})"));
//   for (auto& push : TRY(list_owed_pushes(db))) ...send...;
//   TRY(settle_owed_push(db, push.address, push.turn));   // a newer write of it stays owed

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"

namespace quorvanel::models::owed_pushes {

struct OwedPush {
    std::string address;              // the service path, as the window's requests name it
    std::string method;               // "PUT" or "DELETE"
    std::optional<std::string> body;  // JSON text
    std::int64_t turn = 0;
    bool operator==(const OwedPush&) const = default;
};

[[nodiscard]] std::expected<void, DbError> owe_push(Connection& db, std::string_view method,
                                                    std::string_view address,
                                                    std::optional<std::string_view> body);
// Every owed write, oldest turn first.
[[nodiscard]] std::expected<std::vector<OwedPush>, DbError> list_owed_pushes(Connection& db);
// Forgets the write of `address` taken at `turn`; answers whether it was still the one owed.
[[nodiscard]] std::expected<bool, DbError> settle_owed_push(Connection& db, std::string_view address,
                                                            std::int64_t turn);

}  // namespace quorvanel::models::owed_pushes
