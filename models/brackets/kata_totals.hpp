#pragma once
// A kata side's total, kept with its jury marks. In the "number" and "vote" modes the total is the
// rule's: every seat of the panel (juries 1 to the jury count) holds a mark, the highest and the
// lowest are left out and the rest summed in points; a side with an empty seat has none. In the
// "flag" mode the total is the operator's count of flags, which no mark changes. Every write of a
// side's marks settles its total in the same transaction, so a total never disagrees with its seats,
// whoever stored them and whatever window was open. What the online service must be told of a mark
// and a total is owed in the same transaction (models/tables/owed_pushes.hpp).
//
// Use:
//   auto side = TRY(kb::find_kata_bracket(db, id));
//   TRY(kbs::upsert_kata_bracket_score(db, side, jury, points));
//   TRY(settle_kata_total(db, side, juries));   // side.total_score is the stored total now

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "models/db/db_error.hpp"
#include "models/db/sqlite.hpp"
#include "models/tables/records.hpp"

namespace quorvanel::models::kata_brackets {

// The seats a side has: jury n sits at n - 1.
inline constexpr std::size_t KATA_SEATS = 7;
// A panel of fewer juries than this has no highest and lowest to leave out.
inline constexpr std::int32_t FEWEST_JURIES = 3;

// Each seat's mark in tenths of a point, or none.
using KataSeats = std::array<std::optional<std::int32_t>, KATA_SEATS>;

// A mark in points as the whole tenths the juries give.
[[nodiscard]] std::int32_t tenths_of(float points);
// The seats of a side from its stored marks; a mark of a jury outside 1..7 has no seat.
[[nodiscard]] KataSeats seats_of(std::span<const KataBracketScore> marks);

// The panel's jury count: the one given when it is a panel's (3 to 7); else what the seats show,
// seven when seat 6 or 7 holds a mark, five otherwise.
[[nodiscard]] std::int32_t kata_jury_count(std::optional<std::int32_t> given, const KataSeats& seats);

// The rule's total in points, or none while a seat of the panel is empty. Summed in whole tenths and
// divided once, so 7.5 + 7.2 + 7.0 is 21.7 exactly as the interface shows it.
[[nodiscard]] std::optional<float> kata_side_total(const KataSeats& seats, std::int32_t juries);

// Whether totals of the side's match follow its marks: every mode but "flag".
[[nodiscard]] std::expected<bool, DbError> kata_total_follows_marks(Connection& db, const KataBracket& side);

// Stores the side's total (none clears it), keeps it in `side.total_score` and owes the service it.
[[nodiscard]] std::expected<void, DbError> store_kata_total(Connection& db, KataBracket& side,
                                                            std::optional<float> total);
// Owes the service a stored mark (its whole record) or the deletion of one.
[[nodiscard]] std::expected<void, DbError> owe_kata_mark(Connection& db, const KataBracketScore& mark);
[[nodiscard]] std::expected<void, DbError> owe_kata_mark_deletion(Connection& db,
                                                                  const KataBracketScore& mark);

// Stores the rule's total of the side from its marks as stored now (none clears it) and keeps it in
// `side.total_score`; a side whose match counts flags is left as it is. Answers whether the stored
// total changed. Runs inside the caller's transaction.
[[nodiscard]] std::expected<bool, DbError> settle_kata_total(Connection& db, KataBracket& side,
                                                             std::optional<std::int32_t> juries);

}  // namespace quorvanel::models::kata_brackets
