/*
 * Reads minisign public keys and signatures from text and checks them with libsodium. Both parsers
 * go through file_text, which takes the plain text or its base64 form, and then cut the decoded
 * bytes into fixed fields. Checking has two stages: check_global compares the key ids and verifies
 * the signature over the trusted comment, then check_signed verifies the one over the content or
 * its digest. The public checks call sodium_ready before they use either stage, and failures come
 * back as text for the caller to show.
 */
#include "shell/updater/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace quorvanel::shell {

namespace {

// Key and signature files are a few hundred bytes; longer text is refused before it is decoded.
constexpr std::size_t TEXT_LIMIT = 16 * 1024;
constexpr std::string_view UNTRUSTED = "untrusted comment:";
// Unlike the untrusted prefix this one ends with a space, so the comment text kept for
// verification starts right after it.
constexpr std::string_view TRUSTED = "trusted comment: ";
// The sums follow the field order, 42 bytes for a key and 74 for a signature, so in both the id
// starts at offset 2 and the rest at 10.
constexpr std::size_t KEY_BYTES = 2 + 8 + 32;
constexpr std::size_t SIGNATURE_BYTES = 2 + 8 + 64;

// sodium_init gives 0 the first time and 1 when it has already run, so both count as ready. The
// static keeps the first answer, a failure included.
[[nodiscard]] bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Four characters give at most three bytes, and the extra three cover an unfinished group: 10
// characters reserve 9 bytes. With no end pointer passed, libsodium refuses text it could not read
// to its end.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> from_base64(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \t\r\n", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::unexpected(std::string("not valid base64"));
    bytes.resize(length);
    return bytes;
}

// The views point into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
[[nodiscard]] std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The file's own text: as given when it starts with its comment line, else decoded from base64.
[[nodiscard]] std::expected<std::string, std::string> file_text(std::string_view text, std::string_view what) {
    if (text.size() > TEXT_LIMIT) return std::unexpected(fmt::format("the {} is longer than {} bytes", what, TEXT_LIMIT));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (text.starts_with(UNTRUSTED)) return std::string(text);
    auto decoded = from_base64(text);
    if (!decoded) return std::unexpected(fmt::format("the {} is {}", what, decoded.error()));
    // The decoded bytes need not be text: a bare key line comes out here as binary, which
    // parse_minisign_key tells apart by the missing comment prefix.
    return std::string(decoded->begin(), decoded->end());
}

// Nothing is bounds-checked here, so callers test the length first: a key copied from offset 10
// needs 10 + 32 = 42 bytes.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), N, out.begin());
}

// The bytes 01 02 03 04 05 06 07 08 print as 0807060504030201.
[[nodiscard]] std::string hex_id(const std::array<std::uint8_t, 8>& id) {
    // Minisign writes the id as a little-endian number.
    std::string out;
    for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
    return out;
}

// The ids are compared first so that a wrong key is reported as such and not as a bad signature.
// The signed bytes are the 64 signature bytes followed by the comment without its prefix, which
// ties the comment to that one signature.
[[nodiscard]] std::expected<void, std::string> check_global(const MinisignKey& key, const MinisignSignature& sig) {
    if (sig.key_id != key.key_id)
        return std::unexpected(fmt::format("the signature was made with another key (key id {}, expected {})",
                                           hex_id(sig.key_id), hex_id(key.key_id)));
    std::vector<std::uint8_t> signed_part(sig.signature.begin(), sig.signature.end());
    signed_part.insert(signed_part.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), signed_part.data(), signed_part.size(),
                                    key.key.data()) != 0)
        return std::unexpected(std::string("the signature's trusted comment does not verify"));
    return {};
}

[[nodiscard]] std::expected<void, std::string> check_signed(const MinisignKey& key, const MinisignSignature& sig,
                                                            std::span<const std::uint8_t> message) {
    if (crypto_sign_verify_detached(sig.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the signature does not match the file"));
    return {};
}

}  // namespace

// Takes the two-line file, base64 of that file, or the key line alone.
std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view text) {
    auto whole = file_text(text, "public key");
    if (!whole) return std::unexpected(whole.error());
    std::vector<std::uint8_t> bytes(whole->begin(), whole->end());  // the bare key line, decoded
    if (whole->starts_with(UNTRUSTED)) {
        auto lines = lines_of(*whole);
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        if (lines.size() != 2) return std::unexpected(std::string("the public key file does not have its two lines"));
        auto decoded = from_base64(lines[1]);
        if (!decoded) return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
        bytes = std::move(*decoded);
    }
    // The length is tested first, so the two letters are read only when they exist.
    if (bytes.size() != KEY_BYTES || bytes[0] != 'E' || bytes[1] != 'd')
        return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
    MinisignKey key;
    copy_into(key.key_id, bytes, 2);
    copy_into(key.key, bytes, 10);
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
    auto whole = file_text(text, "signature");
    if (!whole) return std::unexpected(whole.error());
    auto lines = lines_of(*whole);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // The line count comes first because the later tests index the lines.
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED) || !lines[2].starts_with(TRUSTED))
        return std::unexpected(std::string("the signature file does not have its four lines"));
    auto main = from_base64(lines[1]);
    if (!main || main->size() != SIGNATURE_BYTES || (*main)[0] != 'E' ||
        ((*main)[1] != 'd' && (*main)[1] != 'D'))
        return std::unexpected(std::string("the signature is not an Ed25519 minisign signature"));
    auto global = from_base64(lines[3]);
    if (!global || global->size() != 64) return std::unexpected(std::string("the global signature is malformed"));
    MinisignSignature sig;
    sig.prehashed = (*main)[1] == 'D';
    copy_into(sig.key_id, *main, 2);
    copy_into(sig.signature, *main, 10);
    // Copied because the lines are views into `whole`, which ends with this function.
    sig.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
    copy_into(sig.global_signature, *global, 0);
    return sig;
}

std::expected<void, std::string> check_minisign_signature(const MinisignKey& key,
                                                          const MinisignSignature& signature) {
    if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
    return check_global(key, signature);
}

std::expected<void, std::string> verify_minisign(const MinisignKey& key, const MinisignSignature& signature,
                                                 std::span<const std::uint8_t> data) {
    if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
    if (auto global = check_global(key, signature); !global) return global;
    if (!signature.prehashed) return check_signed(key, signature, data);
    // The digest must be unkeyed and of the full 64 bytes, or it would not be the message that was
    // signed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    return check_signed(key, signature, digest);
}

std::expected<void, std::string> verify_minisign_file(const MinisignKey& key, const MinisignSignature& signature,
                                                      const std::filesystem::path& file) {
    if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
    if (auto global = check_global(key, signature); !global) return global;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
    if (!signature.prehashed) {
        // Ed25519 is checked here over the whole message in one call, so a file signed directly
        // has to be in memory at once.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::unexpected(fmt::format("cannot read {}", file.string()));
        return check_signed(key, signature, bytes);
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> piece(1 << 16);
    // The last read falls short and ends the loop, but gcount still covers its bytes: 100000 bytes
    // are hashed as 65536 and then 34464.
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // A read error ends the loop just as the end of the file does, so it is told apart before the
    // digest is used.
    if (in.bad()) return std::unexpected(fmt::format("cannot read {}", file.string()));
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return check_signed(key, signature, digest);
}

}  // namespace quorvanel::shell
