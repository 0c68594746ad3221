#pragma once
// Storing a jury device's score on the side node its panel names, as the operator's own score is
// stored (the same upsert, locked), in one transaction, with the checks only the database can make:
// the side is a side of the panel's match, the match is not scored with flags, the jury counts in
// it, and its seat is not locked. Jury 1 giving 0 zeroes the side: every jury of the match gets 0.
// The side's total follows its marks in the same transaction, by the rule of the match's mode.
// Runs under the database lock, inside JuryPanels::decide, so nothing changes the panel or the seat
// between the checks and the write. What was stored goes to the phones and the scoring window
// afterwards (`stored_score_messages`).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"
#include "venue/jury_panels.hpp"
#include "venue/messages.hpp"
#include "venue/state.hpp"

namespace quorvanel::venue {

struct StoredJuryScore {
    std::string color;
    std::string bracket;
    std::int32_t jury = 0;
    std::int32_t score = 0;  // tenths
    // Every row written: the jury's, or each jury's of a zeroing.
    std::vector<models::KataBracketScore> records;
    // The side's total as stored with them: none while a seat is empty.
    std::optional<float> total;
};

[[nodiscard]] std::expected<StoredJuryScore, Refusal> store_device_score(models::Connection& db,
                                                                         const ShownPanel& panel,
                                                                         std::int32_t jury,
                                                                         std::int32_t tenths);

// What a device shows for a seat without a score: 7.0 points.
inline constexpr std::int32_t DEFAULT_DEVICE_SCORE = 70;

// A jury's seat on a side node as the database holds it: its score in tenths (none while empty) and
// its lock. What a device asking for its panel is shown in the end, whatever a window's copy holds.
struct StoredSeat {
    std::optional<std::int32_t> tenths;
    bool locked = false;
};
[[nodiscard]] std::expected<StoredSeat, models::DbError> stored_seat(models::Connection& db,
                                                                     std::string_view bracket,
                                                                     std::int32_t jury);

// After a panel of the side node `bracket` went to a jury's devices showing `shown` (taken from a
// window's copy of the match, which can lack a score stored since): the seat as the database holds
// it, as an "UpdateScore", once the lock is free, only when it differs, and only while the jury's
// panel still shows that side. A device is never left showing something else than what is stored.
void follow_with_stored_seat(DbLock& db, std::shared_ptr<JuryPanels> panels, runtime::Sender<JuryMessage> out,
                             std::string bracket, jury::UpdateScore shown);

// After the commit: an "UpdateScore" with the stored value and lock for each jury written, which
// every phone of that jury shows, and the "ScoreStored" notice (the rows and the side's total) for
// the scoring window.
[[nodiscard]] std::vector<JuryMessage> stored_score_messages(const StoredJuryScore& stored);

}  // namespace quorvanel::venue
