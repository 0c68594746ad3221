#pragma once
// Minisign key pairs and signatures made by the tests with libsodium, in the files' own text forms.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanel::test {

inline std::string to_base64(const std::vector<std::uint8_t>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

struct TestKeyPair {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

    TestKeyPair() {
        if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
        crypto_sign_keypair(public_key.data(), secret_key.data());
        randombytes_buf(key_id.data(), key_id.size());
    }

    // The text of the public-key file.
    [[nodiscard]] std::string public_file() const {
        std::vector<std::uint8_t> bytes{'E', 'd'};
        bytes.insert(bytes.end(), key_id.begin(), key_id.end());
        bytes.insert(bytes.end(), public_key.begin(), public_key.end());
        return "untrusted comment: minisign public key\n" + to_base64(bytes) + "\n";
    }
    // Base64 of that text, the form of the build setting.
    [[nodiscard]] std::string public_base64() const {
        auto text = public_file();
        return to_base64(std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    [[nodiscard]] std::array<std::uint8_t, 64> sign_bytes(std::string_view message) const {
        std::array<std::uint8_t, 64> signature{};
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_key.data());
        return signature;
    }

    // The text of a signature file over `data`: pre-hashed ("ED") or plain ("Ed"), carrying `id`.
    [[nodiscard]] std::string signature_file(std::string_view data, bool prehashed,
                                             std::array<std::uint8_t, 8> id) const {
        std::string message(data);
        if (prehashed) {
            std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
            crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size(), nullptr, 0);
            message.assign(digest.begin(), digest.end());
        }
        auto signature = sign_bytes(message);
        std::vector<std::uint8_t> main{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        main.insert(main.end(), id.begin(), id.end());
        main.insert(main.end(), signature.begin(), signature.end());
        const std::string comment = "timestamp:1765800000\tfile:quorvanel";
        std::string global_message(signature.begin(), signature.end());
        global_message += comment;
        auto global = sign_bytes(global_message);
        return "untrusted comment: signature from minisign secret key\n" + to_base64(main) +
               "\ntrusted comment: " + comment + "\n" +
               to_base64(std::vector<std::uint8_t>(global.begin(), global.end())) + "\n";
    }
    [[nodiscard]] std::string signature_file(std::string_view data, bool prehashed = true) const {
        return signature_file(data, prehashed, key_id);
    }
};

}  // namespace quorvanel::test
