#include "venue/jury_scores.hpp"

#include <algorithm>
#include <cmath>

#include "models/brackets/kata_totals.hpp"
#include "models/db/transaction.hpp"
#include "models/json/json_records.hpp"
#include "models/json/json_write.hpp"
#include "models/tables/kata_bracket_scores.hpp"
#include "models/tables/kata_brackets.hpp"
#include "runtime/log.hpp"

namespace quorvanel::venue {

namespace {

namespace kb = models::kata_brackets;
namespace kbs = models::kata_bracket_scores;

// The juries a match counts when its panel does not say: every seat a device can have.
constexpr std::int32_t ALL_SEATS = LAST_JURY;

Refusal gone() {
    return Refusal{NOT_TAKEN, "no match is open"};
}

// A failure of the database itself: nothing was stored, and a later try may succeed.
Refusal failed(const models::DbError& error) {
    runtime::logger("venue")->error("a jury score could not be stored: {}", error.message);
    return Refusal{NOT_NOW, "the desk could not store it"};
}

Refusal lookup_failure(const models::DbError& error) {
    return error.is_not_found() ? gone() : failed(error);
}

}  // namespace

std::expected<StoredJuryScore, Refusal> store_device_score(models::Connection& db, const ShownPanel& panel,
                                                           std::int32_t jury, std::int32_t tenths) {
    const auto& target = panel.target;
    const std::int32_t juries = target.juries > 0 ? std::min(target.juries, ALL_SEATS) : ALL_SEATS;
    // A seat beyond the match's juries takes no part in its total; storing its score would still
    // reach the database and the service.
    if (jury > juries) return std::unexpected(Refusal{NOT_TAKEN, "this jury does not score this match"});
    auto guard = models::Savepoint::open_for_writes(db);
    if (!guard) return std::unexpected(failed(guard.error()));
    auto match = kb::find_kata_bracket(db, target.match);
    if (!match) return std::unexpected(lookup_failure(match.error()));
    auto sides = kb::find_kata_match_sides(db, *match);
    if (!sides) return std::unexpected(lookup_failure(sides.error()));
    // The panel's side must be that side of its match: a panel that names them apart stores nothing.
    const auto& side = panel.color == "ao" ? sides->second : sides->first;
    if (side.id != target.bracket) return std::unexpected(gone());
    // Device scores are not counted with flags; the operator enters the flags.
    if (match->scoring_mode == std::optional<std::string>("flag"))
        return std::unexpected(Refusal{NOT_TAKEN, "this match is scored with flags"});
    auto marks = kb::list_kata_bracket_scores(db, side);
    if (!marks) return std::unexpected(failed(marks.error()));
    const bool locked = std::any_of(marks->begin(), marks->end(), [&](const models::KataBracketScore& m) {
        return m.jury == jury && m.locked;
    });
    if (locked) return std::unexpected(Refusal{NOT_TAKEN, "the score is locked"});

    StoredJuryScore stored{panel.color, side.id, jury, tenths, {}, {}};
    // Jury 1 giving 0 zeroes the side: every jury of the match, whatever it held.
    const bool zeroing = jury == 1 && tenths == 0;
    for (std::int32_t seat = zeroing ? 1 : jury; seat <= (zeroing ? juries : jury); ++seat) {
        auto mark = kbs::upsert_kata_bracket_score(db, side, seat, static_cast<float>(tenths) / 10.0F);
        if (!mark) return std::unexpected(failed(mark.error()));
        if (auto owed = kb::owe_kata_mark(db, *mark); !owed) return std::unexpected(failed(owed.error()));
        stored.records.push_back(std::move(*mark));
    }
    auto node = side;
    if (auto settled = kb::settle_kata_total(db, node, juries); !settled)
        return std::unexpected(failed(settled.error()));
    stored.total = node.total_score;
    if (auto released = guard->release(); !released) return std::unexpected(failed(released.error()));
    return stored;
}

std::vector<JuryMessage> stored_score_messages(const StoredJuryScore& stored) {
    std::vector<JuryMessage> messages;
    std::string payload = R"({"jury":)" + std::to_string(stored.jury) + R"(,"score":)" +
                          std::to_string(stored.score) + R"(,"side":)";
    models::write_json_string(payload, stored.color);
    payload += R"(,"bracketId":)";
    models::write_json_string(payload, stored.bracket);
    payload += R"(,"records":[)";
    for (std::size_t i = 0; i < stored.records.size(); ++i) {
        const auto& record = stored.records[i];
        if (i > 0) payload += ',';
        payload += models::write_json(record);
        messages.push_back(JuryMessage{
            jury::UpdateScore{.score = stored.score, .jury = record.jury, .locked = record.locked}});
    }
    payload += R"(],"total":)";
    models::append_json(payload, stored.total);
    payload += '}';
    messages.push_back(JuryMessage{jury::ScoreStored{stored.jury, std::move(payload)}});
    return messages;
}

std::expected<StoredSeat, models::DbError> stored_seat(models::Connection& db, std::string_view bracket,
                                                       std::int32_t jury) {
    auto side = kb::find_kata_bracket(db, bracket);
    if (!side) return std::unexpected(std::move(side).error());
    auto marks = kb::list_kata_bracket_scores(db, *side);
    if (!marks) return std::unexpected(std::move(marks).error());
    auto seat = std::ranges::find(*marks, jury, &models::KataBracketScore::jury);
    if (seat == marks->end()) return StoredSeat{};
    std::optional<std::int32_t> tenths;
    if (seat->tech) tenths = static_cast<std::int32_t>(std::lround(*seat->tech * 10.0F));
    return StoredSeat{tenths, seat->locked};
}

void follow_with_stored_seat(DbLock& db, std::shared_ptr<JuryPanels> panels, runtime::Sender<JuryMessage> out,
                             std::string bracket, jury::UpdateScore shown) {
    if (bracket.empty()) return;
    db.lock_then([panels = std::move(panels), out = std::move(out), bracket = std::move(bracket),
                  shown](models::Connection& connection) {
        auto seat = stored_seat(connection, bracket, shown.jury);
        if (!seat) {
            runtime::logger("venue")->info("jury {}'s seat on {} cannot be read: {}", shown.jury, bracket,
                                           seat.error().message);
            return;
        }
        const jury::UpdateScore stored{seat->tenths.value_or(DEFAULT_DEVICE_SCORE), shown.jury, seat->locked};
        if (stored != shown) panels->send_while_shown(out, shown.jury, bracket, JuryMessage{stored});
    });
}

}  // namespace quorvanel::venue
