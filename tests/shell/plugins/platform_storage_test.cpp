// Web storage and credentials over a real bridge: kept across a restart, shared by the windows, the
// token only in the credential backend.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

#include "runtime/log.hpp"
#include "shell/plugins/web_storage.hpp"
#include "tests/platform_support.hpp"
#include "tests/raw_http.hpp"
#include "tests/support.hpp"

namespace quorvanel::test::platform_storage_test {
namespace {

// Sends one bridge call the way a window does, as a JSON body with the window's token in a header.
// No response at all gives status -1 and a null body, so status checks fail with a plain value
// instead of a crash. Only a content type of exactly "application/json" is parsed; any other body
// comes back as a JSON string, which lets a test compare a plain-text refusal directly.
CallResult post(int port, const std::string& token, const std::string& path, const nlohmann::json& body) {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post(path.c_str(), httplib::Headers{{"X-Bridge-Token", token}}, body.dump(), "application/json");
    if (!res) return {-1, nullptr};
    return {res->status, res->get_header_value("Content-Type") == "application/json" ? nlohmann::json::parse(res->body)
                                                                                      : nlohmann::json(res->body)};
}

// Reads in binary so the bytes compare exactly with what was written. A file that cannot be opened
// reads as the empty string.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Joins the bytes of each regular file at any depth, in no particular order. It serves searches
// for a text that must be nowhere on disk, so file names and boundaries are dropped.
std::string everything_under(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        all += text.str();
    }
    return all;
}

class WebStorageTest : public PlatformTest {};

TEST_F(WebStorageTest, a_change_reaches_the_other_windows_and_the_next_start) {
    auto controller = app.open_window("controller");
    EventStream other(bridge.port(), controller->token());
    EventStream sender(bridge.port(), main->token());
    // Both streams must be open before the first change; a change made earlier could pass before a
    // stream listens, and the waits below would then fail.
    ASSERT_TRUE(other.wait_for(": connected"));
    ASSERT_TRUE(sender.wait_for(": connected"));

    auto port = bridge.port();
    EXPECT_EQ(post(port, main->token(), "/__bridge/web-storage/set", {{"key", "user"}, {"value", R"({"name":"A"})"}}).status, 200);
    EXPECT_EQ(post(port, main->token(), "/__bridge/web-storage/set", {{"key", "matchTime"}, {"value", "120"}}).status, 200);
    EXPECT_EQ(post(port, main->token(), "/__bridge/web-storage/set", {{"key", "gone"}, {"value", "x"}}).status, 200);
    // The removal comes from the other window on purpose: the main window hears of it, which gives
    // its stream a later event to wait for before looking for "matchTime".
    EXPECT_EQ(post(port, controller->token(), "/__bridge/web-storage/remove", {{"key", "gone"}}).status, 200);
    // The value is itself JSON text kept as a string, so its quotes arrive escaped inside the
    // event's own JSON.
    EXPECT_TRUE(other.wait_for(R"(data: {"key":"user","value":"{\"name\":\"A\"}"})"));
    EXPECT_TRUE(sender.wait_for(R"(data: {"key":"gone","value":null})"));
    EXPECT_EQ(sender.text().find("matchTime"), std::string::npos);  // the sender has its own change

    // "gone" was set and then removed, so it must be absent here, not present with null.
    nlohmann::json expected = {{"user", R"({"name":"A"})"}, {"matchTime", "120"}};
    EXPECT_EQ(post(port, controller->token(), "/__bridge/web-storage/load", nlohmann::json::object()).body, expected);
    // What the next start reads.
    EXPECT_EQ(shell::WebStorage(folder / "data" / "web-storage.json").snapshot(), expected);

    // Values are strings only: the number 3 is refused with 400, while "120" above was accepted as
    // text. The next call carries a token that belongs to no window and gets 401.
    EXPECT_EQ(post(port, main->token(), "/__bridge/web-storage/set", {{"key", "user"}, {"value", 3}}).status, 400);
    EXPECT_EQ(post(port, "0123", "/__bridge/web-storage/load", nlohmann::json::object()).status, 401);
}

// An unreadable file is never lost: it stays while the storage only reads, and the first change
// moves it aside under a new name (one per round, even within a second) before writing, and logs it.
TEST(WebStorage, a_file_that_holds_no_object_of_strings_starts_empty_and_is_kept_aside_at_the_first_change) {
    TempDir dir;
    auto log = dir.path() / "log.txt";
    ASSERT_TRUE(runtime::start_log_file(log));
    auto file = dir.path() / "web-storage.json";
    std::vector<std::string> kept;
    // Four ways to be unusable: no JSON, an object with a value that is not a string, JSON that is
    // no object, and an object cut off midway. Each round overwrites the good file that the round
    // before left behind.
    for (std::string text : {"not json", R"({"a": 1})", "[]", R"({"user":"{\"name\":)"}) {
        SCOPED_TRACE(text);
        std::ofstream(file) << text;
        shell::WebStorage storage(file);
        EXPECT_EQ(storage.snapshot(), nlohmann::json::object());
        // Opening and reading must leave the bad bytes in place; only the set below may move them.
        EXPECT_EQ(read_text(file), text);
        ASSERT_TRUE(storage.set("k", "v"));
        // The second change finds the storage's own file in place and must not move that aside
        // too, or the count of kept files below would be too high.
        ASSERT_TRUE(storage.set("k2", "v2"));
        // A second storage reads the file while the first is still alive, so a change has to be on
        // disk by the time set returns.
        EXPECT_EQ(shell::WebStorage(file).snapshot(), (nlohmann::json{{"k", "v"}, {"k2", "v2"}}));
        kept.push_back(text);
        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            auto name = entry.path().filename().string();
            if (!name.starts_with("web-storage.json.damaged-")) continue;
            aside.push_back(read_text(entry.path()));
            EXPECT_NE(read_text(log).find(entry.path().string()), std::string::npos) << name;
        }
        // Directory order is unspecified, so both lists are sorted before comparing. After the
        // third round, for example, exactly the first three texts must be there, none overwritten
        // by a later one.
        std::ranges::sort(aside);
        auto expected = kept;
        std::ranges::sort(expected);
        EXPECT_EQ(aside, expected);
    }
}

TEST(WriteFileAtomically, what_lies_under_the_temporary_name_is_never_written_through_and_the_mode_is_its_own) {
    namespace fs = std::filesystem;
    // This is mode 0644. It is set explicitly on the files below because the mode of a newly
    // created file depends on the process's umask.
    const auto others_read =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    TempDir dir;
    const auto file = dir.path() / "web-storage.json";
    const auto temporary = dir.path() / "web-storage.json.tmp";
    const auto outside = dir.path() / "outside.txt";
    std::ofstream(outside) << "the user's own file";
    fs::permissions(outside, others_read);
    struct Case {
        std::string what;
        std::function<void()> lay_out;
    };
    const std::vector<Case> cases = {
        {"the temporary name a link to another file", [&] { fs::create_symlink(outside, temporary); }},
        {"a leftover temporary file readable by others",
         [&] {
             std::ofstream(temporary) << "left over";
             fs::permissions(temporary, others_read);
         }},
        {"an old file readable by others",
         [&] {
             std::ofstream(file) << "{}";
             fs::permissions(file, others_read);
         }},
        {"the file a link to another file", [&] { fs::create_symlink(outside, file); }},
    };
    for (const auto& c : cases) {
        // Removing a link deletes the link and not its target, and removing a missing file is no
        // error, so each case starts clean while the outside file lives through all of them.
        fs::remove(file);
        fs::remove(temporary);
        c.lay_out();
        ASSERT_TRUE(shell::write_file_atomically(file, R"({"a":"b"})", 0600)) << c.what;
        std::ifstream written(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), R"({"a":"b"})") << c.what;
        // The status is taken without following links: a link left in place would show as a link
        // here, even though reading through it gives the right text.
        const auto status = fs::symlink_status(file);
        EXPECT_EQ(status.type(), fs::file_type::regular) << c.what;
        EXPECT_EQ(status.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write) << c.what;
        // Asking for the link's own status also catches a leftover link whose target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << c.what;
        std::ifstream kept(outside);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own file") << c.what;
        // A write or a mode change that followed either link would show up here, as other text or
        // as 0600 in place of 0644.
        EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, others_read) << c.what;
    }
}

// Hands the platform a credential backend in memory and keeps a shared pointer to the same object,
// so a test can look into the backend without going through the bridge.
class CredentialsTest : public PlatformTest {
  protected:
    shell::PlatformConfig config() override {
        auto c = PlatformTest::config();
        c.credentials = secrets;
        return c;
    }
    std::shared_ptr<shell::MemoryCredentials> secrets = std::make_shared<shell::MemoryCredentials>();
};

TEST_F(CredentialsTest, the_token_is_stored_read_and_removed_and_never_reaches_a_file) {
    // The random part keeps the search through the files from matching some unrelated text.
    const std::string token = "secret-token-" + shell::random_token();
    auto port = bridge.port();
    // A key with nothing stored answers with null, both before the first set and after the delete.
    EXPECT_EQ(post(port, main->token(), "/__bridge/credentials/get", {{"key", "token"}}).body, nullptr);
    EXPECT_EQ(post(port, main->token(), "/__bridge/credentials/set", {{"key", "token"}, {"value", token}}).status, 200);
    EXPECT_EQ(post(port, main->token(), "/__bridge/credentials/get", {{"key", "token"}}).body, token);
    EXPECT_EQ(*secrets->get("token"), token);
    // The search has to run while the token is still stored; after the delete it would prove
    // little.
    EXPECT_EQ(everything_under(folder).find(token), std::string::npos);
    EXPECT_EQ(post(port, main->token(), "/__bridge/credentials/delete", {{"key", "token"}}).status, 200);
    EXPECT_EQ(post(port, main->token(), "/__bridge/credentials/get", {{"key", "token"}}).body, nullptr);
    EXPECT_EQ(post(port, main->token(), "/__bridge/credentials/set", {{"key", "token"}}).status, 400);
}

// The platform's own routes are checked before their body is read: a call without a window's token
// is refused while its announced body never comes, and an endless body is cut off as it arrives.
TEST_F(WebStorageTest, the_platform_routes_refuse_before_reading_the_body) {
    using namespace std::chrono_literals;
    const auto host = fmt::format("Host: 127.0.0.1:{}\r\n", bridge.port());
    for (const std::string path : {"/__bridge/web-storage/set", "/__bridge/credentials/get", "/__bridge/dialog/answer"}) {
        RawConnection unsigned_call(bridge.port());
        // Announces 1000 bytes and sends none. A server that waited for the body before checking
        // the token could not answer 401 within the five seconds.
        ASSERT_TRUE(unsigned_call.send("POST " + path + " HTTP/1.1\r\n" + host + "Content-Length: 1000\r\n\r\n"));
        EXPECT_EQ(unsigned_call.status(5s), 401) << path;

        RawConnection endless(bridge.port());
        // A chunked body announces no length, so its size can only be limited by counting what
        // arrives. The token is valid here, which takes the call past the 401.
        ASSERT_TRUE(endless.send("POST " + path + " HTTP/1.1\r\n" + host + "X-Bridge-Token: " + main->token() +
                                 "\r\nTransfer-Encoding: chunked\r\n\r\n"));
        // Sending less than the full 200 MiB shows that the server stopped taking the body early,
        // and the 413 must still be readable afterwards.
        EXPECT_LT(endless.send_chunks(200 * 1024 * 1024), 200u * 1024 * 1024) << path;
        EXPECT_EQ(endless.status(5s), 413) << path;
    }
    // An array is valid JSON but holds no named arguments; the refusal is plain text, which post
    // returns as a string.
    EXPECT_EQ(post(bridge.port(), main->token(), "/__bridge/web-storage/set", nlohmann::json::array()).body,
              "the arguments must be a JSON object");
}

}  // namespace
}  // namespace quorvanel::test::platform_storage_test
