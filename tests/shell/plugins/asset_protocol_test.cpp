// The asset protocol and the fs plugin over a real bridge: files under the real Documents folder only
// ("..", symbolic links and encoded separators cannot leave it), byte ranges, the cookie that
// authorises image loads, the origin the answers allow, and the refusal's log line.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include "runtime/log.hpp"
#include "shell/plugins/base64.hpp"
#include "tests/platform_support.hpp"

namespace quorvanel::test::asset_protocol_test {
namespace {

namespace fs = std::filesystem;

// Percent-encodes every byte except letters, digits and "-_.~", so a slash becomes "%2F" and a
// whole path fits in one URL segment. Bytes are taken as unsigned because isalnum is undefined for
// negative values; "é" in UTF-8 becomes "%C3%A9".
std::string encode_component(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Reads in binary so that the result can be compared byte for byte with a response body. A file
// that cannot be opened gives an empty string.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AssetProtocolTest : public PlatformTest {
  protected:
    // The base set-up comes first because the folders, the running bridge and the main window are
    // used below. The cookie is fetched last, as it needs the bridge's port and the window's
    // token.
    void SetUp() override {
        PlatformTest::SetUp();
        fs::create_directories(documents / "Quorvanel/logo");
        logo = documents / "Quorvanel/logo/logo.png";
        // An 8-byte signature and 16 text bytes make 24 in all, so offset 8 is the character "0";
        // the range checks count on this.
        std::ofstream(logo, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "0123456789abcdef";
        std::ofstream(folder / "outside.txt") << "secret outside";
        // Both links lie inside Documents but lead out of it, one to a file and one to a whole
        // folder.
        fs::create_symlink(folder / "outside.txt", documents / "link-out.txt");
        fs::create_directory_symlink(folder, documents / "folder-out");
        log_file = folder / "shell.log";
        ASSERT_TRUE(runtime::start_log_file(log_file));
        client = std::make_unique<httplib::Client>("127.0.0.1", bridge.port());
        client->set_default_headers({{"Cookie", cookie()}});
    }

    // Trades the main window's token for the session cookie. Only the part before the first ";" is
    // kept, since the attributes after it do not belong in a Cookie request header: "a=b; Path=/"
    // becomes "a=b". A failed request gives an empty string.
    std::string cookie() {
        httplib::Client session("127.0.0.1", bridge.port());
        auto res = session.Post("/__bridge/asset-session", httplib::Headers{{"X-Bridge-Token", main->token()}}, "",
                                "application/json");
        if (!res) return "";
        auto set = res->get_header_value("Set-Cookie");
        return set.substr(0, set.find(';'));
    }

    // The path goes in as one encoded component, its leading slash included, and the client adds
    // the session cookie by default.
    httplib::Result get(const fs::path& path, httplib::Headers headers = {}) {
        return client->Get(("/__asset/" + encode_component(path.string())).c_str(), headers);
    }

    fs::path logo, log_file;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(AssetProtocolTest, a_documents_file_answers_whole_or_by_range_for_the_bridge_origin_only) {
    auto whole = get(logo);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, read_text(logo));
    EXPECT_EQ(whole->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(whole->get_header_value("Access-Control-Allow-Origin"), bridge.origin());

    // Both ends of a range count, so 8-11 is four bytes, the first ones after the signature.
    auto part = get(logo, {{"Range", "bytes=8-11"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "0123");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 8-11/24");
    // A range without a start counts from the end: the last 4 of 24 bytes are 20 to 23.
    auto tail = get(logo, {{"Range", "bytes=-4"}});
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, "cdef");
    // The start lies past the last byte, 23, so no part of the file can satisfy the range.
    auto beyond = get(logo, {{"Range", "bytes=99-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);

    // A missing file inside Documents is 404; 403 is kept for paths that lead outside.
    auto missing = get(documents / "Quorvanel/logo/none.png");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // A fresh client carries no cookie, so the file that was served above is now refused.
    httplib::Client no_cookie("127.0.0.1", bridge.port());
    auto refused = no_cookie.Get(("/__asset/" + encode_component(logo.string())).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
}

TEST_F(AssetProtocolTest, paths_that_resolve_outside_documents_answer_403_with_no_body_and_the_log_line) {
    // Each path gets out in its own way: an absolute path elsewhere, "..", a linked file, a linked
    // folder, and a path with no root at all.
    const std::vector<std::string> outside = {
        "/etc/passwd",
        (documents / ".." / "outside.txt").string(),
        (documents / "link-out.txt").string(),
        (documents / "folder-out" / "outside.txt").string(),
        "relative/logo.png",
    };
    for (const auto& path : outside) {
        auto res = get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 403) << path;
        EXPECT_EQ(res->body, "") << path;
        // The log names the path as it was requested, not the place it resolves to.
        EXPECT_NE(read_text(log_file).find("asset protocol not configured to allow the path: " + path), std::string::npos)
            << path;
    }
    // An encoded separator is one more character of the path, decoded once: ".." still resolves out.
    auto encoded = client->Get(("/__asset/" + encode_component(documents.string()) + "%2F..%2Foutside.txt").c_str());
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->status, 403);
}

TEST_F(AssetProtocolTest, the_fs_plugin_reads_and_makes_folders_inside_documents_only) {
    auto in_docs = (documents / "Quorvanel/logo/logo.png").string();
    EXPECT_EQ(call(main, "fs", "exists", {{"path", in_docs}}).body, true);
    EXPECT_EQ(call(main, "fs", "exists", {{"path", (documents / "nothing").string()}}).body, false);
    // The file's bytes travel as base64 because JSON text must be valid Unicode, and the
    // signature's first byte, 0x89, is not valid UTF-8 there.
    EXPECT_EQ(call(main, "fs", "read_file", {{"path", in_docs}}).body,
              (nlohmann::json{{"data", shell::base64_encode(read_text(logo))}}));
    std::ofstream(documents / "note.txt") << "hello";
    EXPECT_EQ(call(main, "fs", "read_text_file", {{"path", (documents / "note.txt").string()}}).body, "hello");

    auto made = documents / "Quorvanel/backups/2025";
    // With "recursive" set, missing parent folders are made along with the last one.
    EXPECT_EQ(call(main, "fs", "mkdir", {{"path", made.string()}, {"recursive", true}}).status, 200);
    EXPECT_TRUE(fs::is_directory(made));

    for (const auto& path : std::vector<fs::path>{"/etc/passwd", documents / ".." / "outside.txt",
                                                   documents / "link-out.txt", documents / "folder-out/outside.txt"}) {
        // The plugin's refusal is a 400 that repeats the path as given, unlike the asset
        // protocol's empty 403.
        auto read = call(main, "fs", "read_text_file", {{"path", path.string()}});
        EXPECT_EQ(read.status, 400) << path;
        EXPECT_EQ(read.body, "forbidden path: " + path.string()) << path;
    }
    // The status alone would not show that the folder was left unmade, so the disk is checked as
    // well.
    for (const auto& path : std::vector<fs::path>{folder / "made", documents / ".." / "made2", documents / "folder-out/x"}) {
        EXPECT_EQ(call(main, "fs", "mkdir", {{"path", path.string()}, {"recursive", true}}).status, 400) << path;
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    // Following the link, "folder-out/x" would have been made here.
    EXPECT_FALSE(fs::exists(folder / "x"));
}

class OpenerTest : public PlatformTest {
  protected:
    shell::PlatformConfig config() override {
        auto c = PlatformTest::config();
        // A stand-in for the desktop's opener that writes down the arguments it was given.
        opener = folder / "opener.sh";
        // The script is written into this folder, so it must exist by now; the call does nothing
        // if it already does.
        fs::create_directories(folder);
        // Each argument is appended as its own line to a file beside the script. A URL split at
        // its spaces would therefore show up as several lines.
        std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\n";
        fs::permissions(opener, fs::perms::owner_all);
        c.opener_program = opener.string();
        return c;
    }
    // The script runs as a separate process and may write after the call has been answered, so
    // this polls for up to 200 × 25 ms, or 5 seconds, until at least the expected number of lines
    // is there. It returns every line read, so extra ones show. On timeout it returns none; with 0
    // expected it returns at the first read.
    std::vector<std::string> arguments(std::size_t expected) {
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(opener.string() + ".args");
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= expected) return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return {};
    }
    fs::path opener;
};

TEST_F(OpenerTest, only_mailto_tel_http_and_https_are_opened_each_as_one_argument) {
    // The first row has spaces and shell syntax that must arrive untouched, and the second shows
    // that the scheme's case does not matter. Among the refused are texts the opener could take
    // for options and an address without a scheme.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"https://example.org/a b;$(rm -rf x)", true},
        {"HTTP://example.org/", true},
        {"mailto:judge@example.org", true},
        {"tel:+4930123", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-e https://example.org", false},
        {"--help", false},
        {"example.org", false},
    };
    std::vector<std::string> opened;
    for (const auto& [url, allowed] : rows) {
        auto res = call(main, "opener", "open_url", {{"url", url}});
        EXPECT_EQ(res.status, allowed ? 200 : 400) << url;
        if (allowed) opened.push_back(url);
        else EXPECT_EQ(res.body, "Not allowed to open url " + url);
    }
    auto seen = arguments(opened.size());
    // Separate processes may write in any order, so both lists are sorted before they are
    // compared.
    std::ranges::sort(seen);
    std::ranges::sort(opened);
    EXPECT_EQ(seen, opened);
}

// The folder an item is revealed in is the opener's one argument; only items inside the Documents
// folder are revealed, whatever "..", link or missing path leads elsewhere.
TEST_F(OpenerTest, an_item_is_revealed_in_its_folder_only_inside_documents) {
    fs::create_directories(documents / "Quorvanel/backups");
    std::ofstream(documents / "Quorvanel/backups/a.sqlite") << "db";
    std::ofstream(folder / "outside.txt") << "secret outside";
    fs::create_symlink(folder / "outside.txt", documents / "link-out.txt");
    fs::create_directory_symlink(folder, documents / "folder-out");
    // The opener is given the resolved folder, so the expected paths are built from the canonical
    // one.
    const auto real_documents = fs::canonical(documents);

    // A file is revealed through its parent folder, whereas a folder, Documents itself included,
    // is shown as itself.
    const std::vector<std::pair<fs::path, fs::path>> revealed = {
        {documents / "Quorvanel/backups/a.sqlite", real_documents / "Quorvanel/backups"},
        {documents / "Quorvanel", real_documents / "Quorvanel"},
        {documents, real_documents},
    };
    for (const auto& [item, shown] : revealed)
        EXPECT_EQ(call(main, "opener", "reveal_item_in_dir", {{"path", item.string()}}).status, 200) << item;
    std::vector<std::string> expected;
    for (const auto& [item, shown] : revealed) expected.push_back(shown.string());
    auto seen = arguments(expected.size());
    std::ranges::sort(seen);
    std::ranges::sort(expected);
    EXPECT_EQ(seen, expected);

    for (const fs::path& path :
         {fs::path("/etc/passwd"), fs::path("/etc"), folder / "outside.txt", documents / ".." / "outside.txt",
          documents / "link-out.txt", documents / "folder-out/outside.txt", fs::path("relative/path")}) {
        auto res = call(main, "opener", "reveal_item_in_dir", {{"path", path.string()}});
        EXPECT_EQ(res.status, 400) << path;
        EXPECT_EQ(res.body, "forbidden path: " + path.string()) << path;
    }
    // An item that is missing but inside Documents gets its own message, not the forbidden one.
    auto missing = call(main, "opener", "reveal_item_in_dir", {{"path", (documents / "nothing").string()}});
    EXPECT_EQ(missing.body, "No such file or directory: " + (documents / "nothing").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a refused call would have run by now
    // Asking for 0 lines reads what is there without waiting; the count must still be that of the
    // three revealed items.
    EXPECT_EQ(arguments(0).size(), expected.size());
}

class PageDialogTest : public PlatformTest {};

TEST_F(PageDialogTest, a_question_is_shown_by_the_calling_page_and_its_answer_returns) {
    EventStream page(bridge.port(), main->token());
    // The stream must be connected before a question is asked, or the page could miss its event.
    ASSERT_TRUE(page.wait_for(": connected"));
    auto other = app.open_window("controller");
    std::set<std::string> answered;
    // Polls the stream for up to 250 × 20 ms, or 5 seconds. The text keeps earlier events, so the
    // search takes the last question and skips it if its id was already answered. On timeout the
    // result is a null value, which the is_object check catches.
    auto latest_question = [&] {
        for (int i = 0; i < 250; ++i) {
            auto text = page.text();
            auto at = text.rfind("event: dialog://open\ndata: ");
            if (at != std::string::npos) {
                auto start = at + std::string_view("event: dialog://open\ndata: ").size();
                auto payload = nlohmann::json::parse(text.substr(start, text.find('\n', start) - start));
                if (!answered.contains(payload["id"])) return payload;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return nlohmann::json();
    };
    // The token in the header tells the bridge which window is answering. No response at all is
    // reported as -1.
    auto answer_as = [&](const std::shared_ptr<shell::Window>& window, const std::string& id, const std::string& answer) {
        httplib::Client client("127.0.0.1", bridge.port());
        auto res = client.Post("/__bridge/dialog/answer", httplib::Headers{{"X-Bridge-Token", window->token()}},
                               nlohmann::json{{"id", id}, {"answer", answer}}.dump(), "application/json");
        return res ? res->status : -1;
    };
    // Only "accepted" counts as yes; declining and dismissing both return false.
    for (auto [answer, expected] : {std::pair{"accepted", true}, std::pair{"declined", false}, std::pair{"dismissed", false}}) {
        // The call does not return until the question is answered, so it runs on another thread
        // while this one plays the page.
        auto asked = std::async(std::launch::async, [&] {
            return call(main, "dialog", "ask", {{"message", "Delete?"}, {"title", "Class"}, {"okLabel", "Yes"}});
        });
        auto question = latest_question();
        ASSERT_TRUE(question.is_object());
        EXPECT_EQ(question["title"], "Class");
        EXPECT_EQ(question["okLabel"], "Yes");
        std::string id = question["id"];
        EXPECT_EQ(answer_as(other, id, "accepted"), 400);  // another window cannot answer this page's question
        // This succeeds after the other window's attempt, which shows that the refused answer left
        // the question open.
        EXPECT_EQ(answer_as(main, id, answer), 200);
        answered.insert(id);
        auto result = asked.get();
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, expected) << answer;
    }
    // A question whose window goes is dismissed.
    auto asked = std::async(std::launch::async, [&] { return call(other, "dialog", "confirm", {{"message", "?"}}); });
    // Gives the question time to be raised before its window is destroyed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.destroy_window("controller");
    EXPECT_EQ(asked.get().body, false);
}

}  // namespace
}  // namespace quorvanel::test::asset_protocol_test
