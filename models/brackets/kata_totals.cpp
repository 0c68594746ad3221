/*
 * Works out a kata side's total from its jury marks, stores it and records what has to be sent on.
 * settle_kata_total runs the whole path: it reads the stored marks, places them in seats as whole
 * tenths, settles the panel size, computes the total and writes it only if it differs. Marks must
 * therefore be stored before it is called.
 */
#include "models/brackets/kata_totals.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "models/db/expected.hpp"
#include "models/json/json_records.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/kata_brackets.hpp"
#include "models/tables/owed_pushes.hpp"

namespace quorvanel::models::kata_brackets {

namespace {

constexpr std::int32_t FIVE_JURIES = 5;
constexpr std::int32_t SEVEN_JURIES = 7;
constexpr float TENTHS = 10.0F;

}  // namespace

// Rounds instead of cutting, because a float product can land just below the whole number and lose
// a tenth. Halves go away from zero: 7.25 becomes 73.
std::int32_t tenths_of(float points) {
    return static_cast<std::int32_t>(std::lround(points * TENTHS));
}

KataSeats seats_of(std::span<const KataBracketScore> marks) {
    KataSeats seats{};
    for (const auto& mark : marks) {
        // The range test comes before the index is formed, as jury 0 would wrap to a huge
        // position. A mark without a tech value leaves its seat as it was; if a jury occurs twice,
        // the later mark stays.
        if (mark.jury < 1 || mark.jury > static_cast<std::int32_t>(KATA_SEATS) || !mark.tech) continue;
        seats[static_cast<std::size_t>(mark.jury - 1)] = tenths_of(*mark.tech);
    }
    return seats;
}

std::int32_t kata_jury_count(std::optional<std::int32_t> given, const KataSeats& seats) {
    if (given && *given >= FEWEST_JURIES && *given <= static_cast<std::int32_t>(KATA_SEATS)) return *given;
    // These are the seats of juries 6 and 7. A panel of 3, 4 or 6 cannot be told from the marks
    // and has to be given.
    return seats[FIVE_JURIES] || seats[FIVE_JURIES + 1] ? SEVEN_JURIES : FIVE_JURIES;
}

// Marks of 7.5, 7.2, 7.0, 8.0 and 6.5 sum to 362 tenths; less 80 and 65 that is 217, so the total
// is 21.7. Marks in seats beyond the panel are ignored.
std::optional<float> kata_side_total(const KataSeats& seats, std::int32_t juries) {
    // Also guards the span below, where asking for more seats than exist is undefined.
    if (juries < FEWEST_JURIES || juries > static_cast<std::int32_t>(KATA_SEATS)) return std::nullopt;
    const auto panel = std::span(seats).first(static_cast<std::size_t>(juries));
    if (!std::ranges::all_of(panel, [](const auto& seat) { return seat.has_value(); })) return std::nullopt;
    // Which of equal values is left out changes nothing in the sum: the highest and the lowest go.
    std::int32_t sum = 0;
    std::int32_t highest = *panel.front();
    std::int32_t lowest = *panel.front();
    for (const auto& seat : panel) {
        sum += *seat;
        highest = std::max(highest, *seat);
        lowest = std::min(lowest, *seat);
    }
    return static_cast<float>(sum - highest - lowest) / TENTHS;
}

// A side without a parent, or whose parent row is not found, counts as following its marks; other
// database errors are passed on. A match with no scoring mode follows them too.
std::expected<bool, DbError> kata_total_follows_marks(Connection& db, const KataBracket& side) {
    if (!side.parent_id) return true;
    auto match = find_kata_bracket(db, *side.parent_id);
    if (!match)
        return match.error().is_not_found() ? std::expected<bool, DbError>(true)
                                            : std::unexpected(std::move(match).error());
    return match->scoring_mode != std::optional<std::string>("flag");
}

std::expected<void, DbError> store_kata_total(Connection& db, KataBracket& side, std::optional<float> total) {
    if (total) {
        TRY(set_kata_total_score(db, side, *total));
    } else {
        TRY(clear_kata_total_score(db, side));
    }
    // The body is read from the side, so it must be built after the write above has updated
    // total_score.
    std::string body = R"({"total_score":)";
    append_json(body, side.total_score);
    body += '}';
    return owed_pushes::owe_push(db, "PUT", "/kata-brackets/" + side.id + "/total-score", body);
}

std::expected<void, DbError> owe_kata_mark(Connection& db, const KataBracketScore& mark) {
    return owed_pushes::owe_push(db, "PUT", "/kata-brackets/" + mark.kata_bracket_id + "/score/" + mark.id,
                                 write_json(mark));
}

std::expected<void, DbError> owe_kata_mark_deletion(Connection& db, const KataBracketScore& mark) {
    return owed_pushes::owe_push(db, "DELETE", "/kata-scores/" + mark.id, std::nullopt);
}

std::expected<bool, DbError> settle_kata_total(Connection& db, KataBracket& side,
                                               std::optional<std::int32_t> juries) {
    if (!TRY(kata_total_follows_marks(db, side))) return false;
    const auto marks = TRY(list_kata_bracket_scores(db, side));
    const auto seats = seats_of(marks);
    const auto total = kata_side_total(seats, kata_jury_count(juries, seats));
    // Exact comparison works here because equal tenths divided by ten give the same float. Two
    // absent totals are equal too, and an unchanged total causes neither a write nor a push.
    if (total == side.total_score) return false;
    TRY(store_kata_total(db, side, total));
    return true;
}

}  // namespace quorvanel::models::kata_brackets
