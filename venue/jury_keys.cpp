#include "venue/jury_keys.hpp"

#include <sodium.h>

#include <array>

#include "venue/messages.hpp"

namespace quorvanel::venue {

namespace {

constexpr std::size_t KEY_BYTES = 16;

// Compares in time that does not depend on where the texts differ.
bool same_secret(std::string_view given, std::string_view secret) {
    if (secret.empty() || given.size() != secret.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return difference == 0;
}

}  // namespace

std::string jury_key(std::string_view secret, std::int32_t jury) {
    if (secret.empty()) return {};
    const std::string label = "jury " + std::to_string(jury);
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(label.data()), label.size());
    crypto_auth_hmacsha256_final(&state, mac.data());
    static constexpr std::string_view HEX = "0123456789abcdef";
    std::string key;
    for (std::size_t i = 0; i < KEY_BYTES; ++i) {
        key += HEX[mac[i] >> 4];
        key += HEX[mac[i] & 0xf];
    }
    return key;
}

std::optional<std::int32_t> jury_of_key(std::string_view secret, std::string_view given) {
    std::optional<std::int32_t> found;
    // Every jury is compared, so the time taken tells nothing of which key came near.
    for (std::int32_t jury = FIRST_JURY; jury <= LAST_JURY; ++jury)
        if (same_secret(given, jury_key(secret, jury))) found = jury;
    return found;
}

}  // namespace quorvanel::venue
