#pragma once
// The identifiers the application makes (UUID version 7, increasing in the order they were made) and
// the random checksum of a new pool, both drawn from the operating system's random source.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace quorvanel::models
