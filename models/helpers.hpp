#pragma once
// Helpers the model operations share: the identifiers the application makes (UUID version 7), the
// random checksum of a new pool, the medal awardee list, and finding and storing events.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "models/clauses.hpp"
#include "models/db_error.hpp"
#include "models/records.hpp"
#include "models/sqlite.hpp"
#include "models/statement.hpp"
#include "models/tables.hpp"

namespace quorvanel::models {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};
    auto operator<=>(const Uuid&) const = default;
};

// A new version-7 identifier: milliseconds since 1970 in the first 48 bits, then a counter, so that
// the identifiers of this process increase in the order they were made, across threads and within one
// millisecond; the remaining bits are random.
[[nodiscard]] Uuid new_uuid_v7();
// 36 characters, lower-case hexadecimal, hyphenated 8-4-4-4-12.
[[nodiscard]] std::string uuid_to_string(const Uuid& id);
// uuid_to_string(new_uuid_v7()): the id of a row the application creates.
[[nodiscard]] std::string new_row_id();

// A cryptographically strong random source for one thread, drawn from the operating system.
class RandomGenerator {
  public:
    [[nodiscard]] std::uint8_t next_byte();
    void fill(std::uint8_t* out, std::size_t n);

  private:
    void refill();
    std::array<std::uint8_t, 256> buffer_{};
    std::size_t next_ = buffer_.size();
};

// The calling thread's generator, made on its first use.
[[nodiscard]] RandomGenerator& thread_random();

inline constexpr std::string_view CHECKSUM_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr std::size_t CHECKSUM_LENGTH = 25;
// 25 characters, each uniform over the 62 of the alphabet.
[[nodiscard]] std::string generate_checksum(RandomGenerator& generator);

void push_medal_awardee(std::vector<MedalAwardee>& list, MedalAwardee awardee);

// The values every awardee has, always; each athlete text only when present, so an absent one leaves
// its column to its default (NULL).
[[nodiscard]] InsertValues convert_medal_awardee_for_insert(const MedalAwardee& awardee);
// "`id`, `awardee_id`, ..." of the present values, and "?, ?, ..." binding them.
inline constexpr auto& write_medal_awardee_insert_columns = write_insert_columns;
inline constexpr auto& write_medal_awardee_values = write_insert_params;

// ---- events ----

// "SELECT <events> FROM `events` WHERE (`events`.`id` = ?) LIMIT ?"
void write_select_events_by_id(Sql& s, std::int64_t id, std::int64_t limit);
// "(`id`, ..., `created_at`[, `updated_at`]) VALUES (?, ...)"
void write_event_upsert_values(Sql& s, const Event& e);
// The insert, " ON CONFLICT (`id`) DO UPDATE SET `name` = ?" and the bare RETURNING list.
void write_upsert_events(Sql& s, const Event& e);

[[nodiscard]] std::expected<Event, DbError> find_event(Connection& db, std::int64_t id);
[[nodiscard]] std::expected<Event, DbError> find_event_of_event_class(Connection& db,
                                                                      const EventClass& event_class);
// Inserts the event, or on an existing id changes its name only; gives the row as it now stands.
[[nodiscard]] std::expected<Event, DbError> upsert_event(Connection& db, const Event& e);

}  // namespace quorvanel::models
