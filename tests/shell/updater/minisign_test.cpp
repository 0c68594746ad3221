// The minisign verifier against key pairs made here: both signature forms accepted, in the files'
// text and in base64 of it; a changed byte, another key, a wrong key id, a changed trusted comment
// and a cut signature refused.
#include "shell/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/minisign_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::test::minisign_test {
namespace {

// The text is 27 bytes of script followed by 3000 of 'x', so index 100, changed in a test below,
// lies within the padding.
const std::string DATA = std::string("#!/bin/sh\necho new version\n") + std::string(3000, 'x');

// The span only points into the string, which must outlive it; do not keep the result of a call on
// a temporary.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Encodes the whole text, comment lines included, not just the signature or key inside it.
std::string as_base64(const std::string& text) {
    return to_base64(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The verdict on a signature file's text over DATA, as text: "ok" or the refusal.
std::string verdict(const TestKeyPair& key, const std::string& signature_text, const std::string& data = DATA) {
    // The prefixes "key: " and "parse: " tell a text that could not be read from a signature that
    // was read and then refused; the tables below rely on that.
    auto parsed_key = shell::parse_minisign_key(key.public_base64());
    if (!parsed_key) return "key: " + parsed_key.error();
    auto signature = shell::parse_minisign_signature(signature_text);
    if (!signature) return "parse: " + signature.error();
    auto checked = shell::verify_minisign(*parsed_key, *signature, bytes_of(data));
    return checked ? "ok" : checked.error();
}

TEST(Minisign, good_signatures_of_both_forms_are_accepted_in_both_texts) {
    TestKeyPair key;
    for (bool prehashed : {true, false}) {
        auto file = key.signature_file(DATA, prehashed);
        EXPECT_EQ(verdict(key, file), "ok") << prehashed;
        EXPECT_EQ(verdict(key, as_base64(file)), "ok") << prehashed;
    }
}

TEST(Minisign, a_file_on_disk_verifies_like_its_bytes) {
    TestKeyPair key;
    TempDir dir;
    auto path = dir.path() / "artifact";
    std::ofstream(path, std::ios::binary) << DATA;
    // The key is read from its file text here, while verdict uses the bare base64, so both forms
    // are covered.
    auto parsed_key = shell::parse_minisign_key(key.public_file());
    ASSERT_TRUE(parsed_key) << parsed_key.error();
    for (bool prehashed : {true, false}) {
        auto good = shell::parse_minisign_signature(key.signature_file(DATA, prehashed));
        // This signature is well formed but made over one more byte than the file holds. It has to
        // parse, as the next line asserts, so that the refusal comes from the verification itself.
        auto bad = shell::parse_minisign_signature(key.signature_file(DATA + "!", prehashed));
        ASSERT_TRUE(good && bad);
        EXPECT_TRUE(shell::verify_minisign_file(*parsed_key, *good, path)) << prehashed;
        EXPECT_FALSE(shell::verify_minisign_file(*parsed_key, *bad, path)) << prehashed;
    }
}

TEST(Minisign, tampered_or_foreign_signatures_are_refused) {
    TestKeyPair key, other;
    std::string changed = DATA;
    // Flips the lowest bit of one byte, turning an 'x' into a 'y'; the length stays the same, so
    // only the content can give it away.
    changed[100] ^= 1;
    auto good = key.signature_file(DATA);
    // The trusted comment changed after signing: the global signature no longer covers it.
    std::string comment_changed = good;
    // Both texts are 14 characters long and only the last letter differs, so the signature lines
    // and the layout stay intact. If the comment did not contain the text, replace would throw.
    comment_changed.replace(comment_changed.find("file:quorvanel"), 14, "file:quorvaneX");
    std::array<std::uint8_t, 8> wrong_id = key.key_id;
    // Flipping all bits of a byte makes it differ from the original whatever value it had.
    wrong_id[0] ^= 0xFF;
    struct Row {
        const char* what;
        std::string signature;
        std::string data;
        std::string refusal;
    };
    // Each row names a part of the expected refusal, so a signature refused for the wrong reason
    // fails too. The other key's signature appears twice: under its own id the id gives it away,
    // and under this key's id only the cryptographic check can. The cut signature line keeps 39
    // characters and is joined to the untouched rest, so the file still has its later lines.
    const std::vector<Row> rows = {
        {"a changed byte (pre-hashed)", good, changed, "does not match"},
        {"a changed byte (plain)", key.signature_file(DATA, false), changed, "does not match"},
        {"another key's signature", other.signature_file(DATA), DATA, "another key"},
        {"another key's signature under this key's id", other.signature_file(DATA, true, key.key_id), DATA,
         "does not verify"},
        {"a wrong key id", key.signature_file(DATA, true, wrong_id), DATA, "another key"},
        {"a changed trusted comment", comment_changed, DATA, "trusted comment does not verify"},
        {"a signature cut short", good.substr(0, good.size() / 2), DATA, "parse:"},
        {"a signature line cut short", good.substr(0, good.find('\n') + 40) + good.substr(good.find("\ntrusted")),
         DATA, "parse:"},
        {"no signature", "", DATA, "parse:"},
    };
    for (const auto& row : rows) {
        auto result = verdict(key, row.signature, row.data);
        EXPECT_NE(result, "ok") << row.what;
        EXPECT_NE(result.find(row.refusal), std::string::npos) << row.what << ": " << result;
    }
}

TEST(Minisign, a_key_that_is_not_a_minisign_key_is_refused) {
    TestKeyPair key;
    auto file = key.public_file();
    // Drops the comment line and keeps what follows it, which must be accepted as a key by itself.
    auto bare_line = file.substr(file.find('\n') + 1);
    EXPECT_TRUE(shell::parse_minisign_key(bare_line));
    // Nothing at all, a comment with no key after it, a key file missing its last ten characters,
    // and valid base64 that decodes to something other than a key.
    for (const std::string& text : {std::string(""), std::string("untrusted comment: x\n"),
                                    file.substr(0, file.size() - 10), as_base64("not a key at all")})
        EXPECT_FALSE(shell::parse_minisign_key(text)) << text;
}

}  // namespace
}  // namespace quorvanel::test::minisign_test
