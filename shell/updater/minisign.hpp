#pragma once
// Minisign signatures, checked with libsodium (Ed25519): the public key ("Ed", an 8-byte key id and
// 32 bytes of key), and a signature file whose first line is an untrusted comment, then base64 of
// the algorithm ("Ed": the file itself is signed; "ED": its BLAKE2b-512 digest is), the key id and 64
// bytes of signature, then a trusted comment and a global signature over the signature and that
// comment. A signature counts only when its key id names the key and both signatures verify.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quorvanel::shell {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the BLAKE2b-512 digest of the file is signed
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The key from the text of a public-key file, or from base64 of that text (the form the build
// setting and release descriptions use).
[[nodiscard]] std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text);
// The signature from the text of a signature file, or from base64 of that text.
[[nodiscard]] std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text);

// Checks what the signature file alone tells: the key id names the key and the global signature
// (over the signature and its trusted comment) verifies. The signed bytes need not be there yet.
[[nodiscard]] std::expected<void, std::string> check_minisign_signature(const MinisignKey& key,
                                                                        const MinisignSignature& signature);

// Checks the key id and the global signature, then the signature over `data`.
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignKey& key,
                                                               const MinisignSignature& signature,
                                                               std::span<const std::uint8_t> data);
// The same over a file's bytes; a pre-hashed signature reads the file in pieces.
[[nodiscard]] std::expected<void, std::string> verify_minisign_file(const MinisignKey& key,
                                                                    const MinisignSignature& signature,
                                                                    const std::filesystem::path& file);

}  // namespace quorvanel::shell
