// The application protocol over the fixture interface packed by the product's packer: look-up order,
// fallbacks to the entry page, media types, identical files in one block, answers over a real bridge.
#include "shell/bridge/app_protocol.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/platform_support.hpp"

namespace quorvanel::test::app_protocol_test {
namespace {

// Paths are resolved against a packed table of files, first by calling serve_app_path directly and
// then by asking a running bridge over HTTP. fixture_file supplies the expected bytes: it reads
// the unpacked original from the fixture folder, so a match shows that packing, look-up and
// decompression together give back the same content. Small tables built by hand cover the failures
// that the packed fixture cannot show. The direct tests need no server, while the HTTP test takes
// its bridge from PlatformTest.
std::string fixture_file(const std::string& relative) {
    std::ifstream in(std::string(FIXTURE_INTERFACE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(AppProtocol, each_path_answers_its_file_or_falls_back_to_the_entry_page) {
    struct Row {
        std::string path;
        std::string file;  // the fixture file that answers
        std::string type;
    };
    // An unknown path is answered with the entry page, not with an error, so that routes such as
    // /panel load the interface. A trailing slash is ignored, %2D is decoded to "-" before the
    // look-up, and /docs and /docs/index both end at docs/index.html.
    const std::vector<Row> rows = {
        {"/", "index.html", "text/html"},
        {"", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/panel", "index.html", "text/html"},
        {"/controller", "index.html", "text/html"},
        {"/no/such/file.js", "index.html", "text/html"},
        {"/ASSETS/entry-Ab12.js", "index.html", "text/html"},  // keys are case-sensitive
        {"/assets/entry-Ab12.js", "assets/entry-Ab12.js", "text/javascript"},
        {"/assets/entry-Ab12.js/", "assets/entry-Ab12.js", "text/javascript"},
        {"/assets/entry%2DAb12.js", "assets/entry-Ab12.js", "text/javascript"},
        {"/assets/index-Cs01.css", "assets/index-Cs01.css", "text/css"},
        {"/docs", "docs/index.html", "text/html"},
        {"/docs/", "docs/index.html", "text/html"},
        {"/docs/index", "docs/index.html", "text/html"},
        {"/logo.png", "logo.png", "image/png"},
        {"/fonts/Digits.ttf", "fonts/Digits.ttf", "application/font-sfnt"},
        {"/assets/Digits-9f3e.ttf", "assets/Digits-9f3e.ttf", "application/font-sfnt"},
    };
    for (const auto& row : rows) {
        auto served = shell::serve_app_path(fixture_interface(), row.path);
        ASSERT_TRUE(served) << row.path;
        // The served key has no leading slash, although the keys in the table begin with one.
        EXPECT_EQ(served->key, row.file) << row.path;
        EXPECT_EQ(served->media_type, row.type) << row.path;
        EXPECT_EQ(served->bytes, fixture_file(row.file)) << row.path;
    }
}

TEST(AppProtocol, identical_files_share_one_block_and_the_keys_are_every_file) {
    const auto& table = fixture_interface();
    // Seven files but six blocks, because the two Digits fonts hold the same bytes and are stored
    // once.
    EXPECT_EQ(table.entries.size(), 7u);
    EXPECT_EQ(table.blocks.size(), 6u);
    auto block_of = [&](std::string_view key) {
        for (const auto& e : table.entries)
            if (e.key == key) return static_cast<int>(e.block);
        return -1;
    };
    // A missing key gives -1. Without this check two missing fonts would compare equal below and
    // the test would pass for nothing.
    EXPECT_GE(block_of("/fonts/Digits.ttf"), 0);
    EXPECT_EQ(block_of("/fonts/Digits.ttf"), block_of("/assets/Digits-9f3e.ttf"));
    EXPECT_NE(block_of("/index.html"), block_of("/logo.png"));
}

TEST(AppProtocol, a_block_that_does_not_decompress_counts_as_missing_and_no_entry_page_is_not_found) {
    // These five bytes are not a brotli stream, so decompressing them fails.
    static const unsigned char broken[] = {1, 2, 3, 4, 5};
    auto good = fixture_interface().find("/index.html");
    ASSERT_TRUE(good);
    // Entries name their block by its position here: 0 is the broken one, 1 the real entry page.
    const shell::AssetBlock blocks[] = {{broken, sizeof broken}, *good};
    const shell::AssetEntry entries[] = {{"/app.js", 0}, {"/index.html", 1}};
    shell::AssetTable table{entries, blocks};
    auto served = shell::serve_app_path(table, "/app.js");
    ASSERT_TRUE(served);
    // The path has an entry, but its block is unusable, so the look-up goes on to the entry page
    // as it would for an unknown path.
    EXPECT_EQ(served->key, "index.html");

    // Now the entry page itself is the broken block. Nothing is left to fall back to, so the
    // result is empty, as it is for a table without entries.
    const shell::AssetEntry only_broken[] = {{"/index.html", 0}};
    EXPECT_FALSE(shell::serve_app_path(shell::AssetTable{only_broken, blocks}, "/"));
    EXPECT_FALSE(shell::serve_app_path(shell::AssetTable{}, "/"));
}

class AppProtocolOverBridge : public PlatformTest {};

TEST_F(AppProtocolOverBridge, the_origin_answers_pages_and_scripts_and_leaves_bridge_paths_alone) {
    httplib::Client client("127.0.0.1", bridge.port());
    auto root = client.Get("/");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->status, 200);
    EXPECT_EQ(root->get_header_value("Content-Type"), "text/html");
    EXPECT_EQ(root->body, fixture_file("index.html"));

    // The query takes no part in the look-up: /controller alone is resolved, and it falls back to
    // the entry page.
    auto route = client.Get("/controller?type=kata&bracket=x");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->body, fixture_file("index.html"));

    auto script = client.Get("/assets/entry-Ab12.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript");
    EXPECT_EQ(script->body, fixture_file("assets/entry-Ab12.js"));

    // The stored brotli goes as it is to a page that takes it; nothing is compressed anew.
    struct Row {
        const char* accepted;
        const char* encoding;
    };
    // An empty encoding means that the header is absent, since get_header_value gives an empty
    // string then. A q of 0 refuses brotli although "br" is named, so the file must be sent
    // decompressed, as it is when the request accepts nothing.
    for (auto [accepted, encoding] : {Row{"gzip, deflate, br", "br"}, Row{"br;q=0.5", "br"}, Row{"gzip, deflate", ""},
                                      Row{"br;q=0, gzip", ""}, Row{"", ""}}) {
        auto got = client.Get("/assets/entry-Ab12.js", httplib::Headers{{"Accept-Encoding", accepted}});
        ASSERT_TRUE(got) << accepted;
        EXPECT_EQ(got->get_header_value("Content-Encoding"), encoding) << accepted;
        EXPECT_EQ(got->body, fixture_file("assets/entry-Ab12.js")) << accepted;  // the client decodes brotli
    }

    // Paths under /__bridge/ do not fall back to the entry page, so a mistyped call gets a 404
    // instead of a page of HTML.
    auto bridge_path = client.Get("/__bridge/nothing-here");
    ASSERT_TRUE(bridge_path);
    EXPECT_EQ(bridge_path->status, 404);

    httplib::Client foreign("127.0.0.1", bridge.port());
    foreign.set_default_headers({{"Host", "attacker.example"}});
    auto refused = foreign.Get("/");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
}

}  // namespace
}  // namespace quorvanel::test::app_protocol_test
