#pragma once
// The jury keys: each jury's phone holds a key that admits that jury alone (its stream's kept
// places, its panel requests, its scores), so a phone whose link is seen or photographed can act
// for no other seat, and the chief judge's zero comes only with jury 1's key. Every jury's key is
// derived from the one secret the desk keeps in its data folder (HMAC-SHA256 of "jury <n>", its
// first 128 bits in lower-case hex), so the links printed or shown before a restart still work
// after it, and nothing but the secret has to be kept.
//
// Use:
//   auto key = jury_key(secret, 3);              // what the QR code of jury 3 carries
//   auto jury = jury_of_key(secret, given);      // 3, or none for a key of no jury

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanel::venue {

// Jury `jury`'s key under `secret`; empty for an empty secret (which admits nobody).
[[nodiscard]] std::string jury_key(std::string_view secret, std::int32_t jury);

// The jury whose key `given` is, compared in time that does not depend on where the texts differ;
// none for a key of no jury of the panel.
[[nodiscard]] std::optional<std::int32_t> jury_of_key(std::string_view secret, std::string_view given);

}  // namespace quorvanel::venue
