// The updater against a release feed of its own on loopback: the feed address filled in, versions
// compared as semantic versions, a good release (made by scripts/make-release from an installed
// tree) put in place of an installation's program and files with the download's events in order, a
// release whose program does not start as the offered version refused, and every failure leaving
// the old installation alone with no file of the update left behind.
#include "shell/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "tests/loopback_server.hpp"
#include "tests/minisign_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::test::updater_test {
namespace {

namespace fs = std::filesystem;

TEST(SemVer, versions_are_ordered_as_semantic_versions) {
    struct Row {
        const char* a;
        const char* b;
        int order;  // the sign of a <=> b
    };
    const std::vector<Row> rows = {
        {"0.1.42", "0.1.41", 1},          {"0.1.41", "0.1.41", 0},        {"0.1.40", "0.1.41", -1},
        {"0.2.0", "0.1.41", 1},           {"1.0.0", "0.99.99", 1},        {"0.1.100", "0.1.99", 1},
        {"0.10.0", "0.9.0", 1},           {"1.0.0-alpha", "1.0.0", -1},   {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-rc.1", "1.0.0-beta.11", 1}, {"0.1.42-rc.1", "0.1.41", 1}, {"1.0.0+build.5", "1.0.0", 0},
        {"v0.1.42", "0.1.41", 1},
    };
    for (const auto& row : rows) {
        auto a = shell::parse_semver(row.a), b = shell::parse_semver(row.b);
        ASSERT_TRUE(a && b) << row.a << " " << row.b;
        auto order = shell::compare_semver(*a, *b);
        int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
        EXPECT_EQ(sign, row.order) << row.a << " <=> " << row.b;
    }
    for (const char* bad : {"", "0.1", "0.1.41.1", "0.01.41", "a.b.c", "0.1.41-", "0.1.41-beta..1", "0.1.-1",
                            "0.1.41-01", "99999999999999999999.0.0"})
        EXPECT_FALSE(shell::parse_semver(bad)) << bad;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

const fs::path SOURCE_ROOT = QUORVANEL_SOURCE_ROOT;

// A program that answers --version with `version`.
std::string program_answering(std::string_view version) {
    return fmt::format("#!/bin/sh\n[ \"$1\" = --version ] && echo \"quorvanel {}\"\nexit 0\n", version);
}

// An installed tree at `prefix`: bin/quorvanel and share/quorvanel with a page and a sound.
void write_tree(const fs::path& prefix, const std::string& program, std::string_view page) {
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/quorvanel/view");
    fs::create_directories(prefix / "share/quorvanel/audio");
    std::ofstream(prefix / "bin/quorvanel", std::ios::binary | std::ios::trunc) << program;
    fs::permissions(prefix / "bin/quorvanel", fs::perms(0755));
    std::ofstream(prefix / "share/quorvanel/view/jury.html", std::ios::trunc) << page;
    std::ofstream(prefix / "share/quorvanel/audio/15-sec.wav", std::ios::trunc) << page << " sound";
}

// A release of the tree `write_tree` makes, in the form scripts/make-release writes: packed here
// directly, so that a program that cannot start still makes one; `with_files` false leaves out
// share/quorvanel.
std::string pack_release(const std::string& program, std::string_view page, bool with_files = true) {
    TempDir tree;
    write_tree(tree.path(), program, page);
    const fs::path release = tree.path() / "release.run";
    const std::string command =
        fmt::format("cat '{}' >'{}' && tar --create --gzip --directory '{}' bin/quorvanel {} >>'{}'",
                    (SOURCE_ROOT / "packaging/release-header.sh").string(), release.string(),
                    tree.path().string(), with_files ? "share/quorvanel" : "", release.string());
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot pack a release");
    return read_text(release);
}

const std::string OLD_PROGRAM = program_answering("0.1.41");
const std::string NEW_PROGRAM = program_answering("0.1.42") + "# " + std::string(200000, '#') + "\n";

// The good release 0.1.42, made by the release script from an installed tree.
std::string made_release() {
    TempDir installed, out;
    write_tree(installed.path(), NEW_PROGRAM, "new page");
    const std::string command = fmt::format("'{}' '{}' '{}'", (SOURCE_ROOT / "scripts/make-release").string(),
                                            installed.path().string(), out.path().string());
    FILE* script = ::popen(command.c_str(), "r");
    std::string printed;
    char chunk[512];
    while (script && std::fgets(chunk, sizeof chunk, script)) printed += chunk;
    if (!script || ::pclose(script) != 0) throw std::runtime_error("scripts/make-release failed: " + printed);
    printed.pop_back();
    const std::string last = printed.substr(printed.rfind('\n') + 1);
    if (fs::path(last).filename() != "quorvanel-0.1.42-" + shell::updater_target() + ".run")
        throw std::runtime_error("scripts/make-release printed " + last);
    return read_text(last);
}

// Made once, on first use: a failure fails the tests that use it, not the whole program.
const std::string& new_release() {
    static const std::string release = made_release();
    return release;
}

class UpdaterTest : public ::testing::Test {
  public:  // the case tables' arrangements reach in
    void SetUp() override {
        executable = dir.path() / "bin/quorvanel";
        write_tree(dir.path(), OLD_PROGRAM, "old page");
        feed.routes().Get(R"(/app/release/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            asked.push_back(req.path);
            res.status = feed_status;
            if (feed_status == 200)
                res.set_content(raw_feed.value_or(description.dump()), "application/json");
        });
        feed.routes().Get("/artifact", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                ++artifact_requests;
            }
            if (!announce_length) {
                res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                    sink.write(artifact.data(), artifact.size());
                    sink.done();
                    return true;
                });
                return;
            }
            res.set_content(artifact, "application/octet-stream");
        });
        feed.start();
        reset_feed();
    }

    // The feed's release 0.1.42 of new_release(), signed with the built-in key.
    void reset_feed() {
        feed_status = 200;
        raw_feed.reset();
        artifact = new_release();
        description = {
            {"version", "0.1.42"},
            {"notes", "Faster draws"},
            {"date", "2026-12-01T10:00:00Z"},
            {"platforms",
             {{shell::updater_target(),
               {{"url", feed.origin() + "/artifact"}, {"signature", key.signature_file(new_release())}}}}}};
    }

    shell::Updater updater(std::size_t artifact_limit = std::size_t(1) << 30) {
        return shell::Updater(shell::UpdaterConfig{
            .endpoints = {feed.origin() + "/app/release/{{target}}/{{current_version}}"},
            .pubkey = key.public_base64(),
            .current_version = "0.1.41",
            .executable = executable,
            .artifact_limit = artifact_limit,
        });
    }

    void set_signature(std::string signature) {
        description["platforms"][shell::updater_target()]["signature"] = std::move(signature);
    }

    void expect_untouched() {
        EXPECT_EQ(read_text(executable), OLD_PROGRAM);
        EXPECT_EQ(fs::status(executable).permissions(), fs::perms(0755));
        EXPECT_EQ(names_in(dir.path() / "bin"), std::vector<std::string>{"quorvanel"});
        EXPECT_EQ(names_in(dir.path() / "share/quorvanel"), (std::vector<std::string>{"audio", "view"}));
        EXPECT_EQ(read_text(dir.path() / "share/quorvanel/view/jury.html"), "old page");
        EXPECT_EQ(read_text(dir.path() / "share/quorvanel/audio/15-sec.wav"), "old page sound");
    }

    TempDir dir;
    fs::path executable;
    TestKeyPair key;
    LoopbackServer feed;
    std::mutex mutex;
    std::vector<std::string> asked;
    int feed_status = 200;
    std::optional<std::string> raw_feed;  // answered instead of the description
    int artifact_requests = 0;
    nlohmann::json description;
    std::string artifact = new_release();
    bool announce_length = true;
};

TEST_F(UpdaterTest,
       a_newer_release_is_installed_whole_over_the_program_and_its_files_with_its_events_in_order) {
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "size announced" : "size not announced");
        write_tree(dir.path(), OLD_PROGRAM, "old page");
        announce_length = announced;
        auto u = updater();
        auto release = u.check();
        ASSERT_TRUE(release) << release.error();
        ASSERT_TRUE(*release);
        EXPECT_EQ((*release)->version, "0.1.42");
        EXPECT_EQ(asked.back(), "/app/release/" + shell::updater_target() + "/0.1.41");

        std::vector<nlohmann::json> events;
        auto installed = u.download_and_install([&](const nlohmann::json& e) { events.push_back(e); });
        ASSERT_TRUE(installed) << installed.error();
        EXPECT_EQ(read_text(executable), NEW_PROGRAM);
        EXPECT_EQ(fs::status(executable).permissions(), fs::perms(0755));
        EXPECT_EQ(names_in(dir.path() / "bin"), std::vector<std::string>{"quorvanel"});
        EXPECT_EQ(read_text(dir.path() / "share/quorvanel/view/jury.html"), "new page");
        EXPECT_EQ(read_text(dir.path() / "share/quorvanel/audio/15-sec.wav"), "new page sound");

        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front()["event"], "Started");
        if (announced)
            EXPECT_EQ(events.front()["data"]["contentLength"], new_release().size());
        else
            EXPECT_FALSE(events.front()["data"].contains("contentLength"));
        EXPECT_EQ(events.back(), nlohmann::json({{"event", "Finished"}}));
        std::size_t received = 0;
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i]["event"], "Progress");
            received += events[i]["data"]["chunkLength"].get<std::size_t>();
        }
        EXPECT_EQ(received, new_release().size());
    }
}

// A release signed as it should be is installed only once its program, started where it was
// unpacked, answers --version with the offered version and exits 0; anything else leaves the
// installation as it was and says why.
TEST_F(UpdaterTest, a_signed_release_whose_program_does_not_start_as_the_offered_version_is_refused) {
    struct Row {
        const char* what;
        std::string release;
        std::string failure;
    };
    const std::vector<Row> rows = {
        {"an empty program", pack_release("", "new page"),
         "the new version does not start: Exec format error"},
        {"a program that exits 1", pack_release("#!/bin/sh\nexit 1\n", "new page"),
         "the new version does not start: exit 1"},
        {"a program killed by a signal", pack_release("#!/bin/sh\nkill -SEGV $$\n", "new page"),
         "the new version does not start: ended by signal 11 (Segmentation fault)"},
        {"another version", pack_release(program_answering("0.1.40"), "new page"),
         "the new version does not start as 0.1.42: it answers \"quorvanel 0.1.40\""},
        {"a program that never answers", pack_release("#!/bin/sh\nexec sleep 60\n", "new page"),
         "the new version does not start: no answer to --version within 1 s"},
        {"a release without its pages and sounds", pack_release(NEW_PROGRAM, "new page", false),
         "the release has no share/quorvanel"},
        {"a file that is no release", "#!/bin/sh\necho quorvanel 0.1.42\n",
         "the update is no release: it holds no archive"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reset_feed();
        artifact = row.release;
        set_signature(key.signature_file(row.release));
        auto u = shell::Updater(shell::UpdaterConfig{
            .endpoints = {feed.origin() + "/app/release/{{target}}/{{current_version}}"},
            .pubkey = key.public_base64(),
            .current_version = "0.1.41",
            .executable = executable,
            .start_limit = std::chrono::seconds(1),
        });
        ASSERT_TRUE(u.check());
        auto installed = u.download_and_install([](const nlohmann::json&) {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), row.failure);
        expect_untouched();
    }
}

TEST_F(UpdaterTest, a_failed_update_leaves_the_old_executable_and_no_new_file) {
    TestKeyPair other;
    struct Row {
        const char* what;
        std::function<void(UpdaterTest&)> arrange;
        std::string failure;
        std::size_t limit = std::size_t(1) << 30;
    };
    const std::vector<Row> rows = {
        {"the artifact changed after signing",
         [](UpdaterTest& t) { t.artifact = new_release() + "tampered"; }, "does not match the file"},
        {"signed by another key",
         [&](UpdaterTest& t) { t.set_signature(other.signature_file(new_release())); }, "another key"},
        {"signed with this key's id by another key",
         [&](UpdaterTest& t) { t.set_signature(other.signature_file(new_release(), false, t.key.key_id)); },
         "does not verify"},
        {"a signature that is no signature", [](UpdaterTest& t) { t.set_signature("not a signature"); },
         "signature"},
        {"the artifact is missing",
         [](UpdaterTest& t) { t.description["platforms"][shell::updater_target()]["url"] = t.feed.origin() + "/gone"; },
         "404"},
        {"the artifact is larger than allowed", [](UpdaterTest&) {}, "larger than 1000 bytes", 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reset_feed();
        row.arrange(*this);
        auto u = updater(row.limit);
        ASSERT_TRUE(u.check());
        auto installed = u.download_and_install([](const nlohmann::json&) {});
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().find(row.failure), std::string::npos) << installed.error();
        expect_untouched();
    }
}

// What the feed and the answer's head tell is enough to refuse: the signature of another key (or a
// trusted comment that does not verify) before the artifact is asked for, a size over the limit
// before a byte of it is taken; the page hears of no download.
TEST_F(UpdaterTest, an_update_that_cannot_verify_or_is_too_large_is_refused_before_it_is_downloaded) {
    TestKeyPair other;
    struct Row {
        const char* what;
        std::function<void(UpdaterTest&)> arrange;
        std::string failure;
        int artifact_requests;
        std::size_t limit = std::size_t(1) << 30;
    };
    const std::vector<Row> rows = {
        {"signed by another key",
         [&](UpdaterTest& t) { t.set_signature(other.signature_file(new_release())); }, "another key", 0},
        {"signed with this key's id by another key",
         [&](UpdaterTest& t) { t.set_signature(other.signature_file(new_release(), false, t.key.key_id)); },
         "trusted comment does not verify", 0},
        {"announced larger than allowed", [](UpdaterTest&) {},
         "larger than 1000 bytes", 1, 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reset_feed();
        artifact_requests = 0;
        row.arrange(*this);
        auto u = updater(row.limit);
        ASSERT_TRUE(u.check());
        std::vector<nlohmann::json> events;
        auto installed = u.download_and_install([&](const nlohmann::json& e) { events.push_back(e); });
        ASSERT_FALSE(installed);
        EXPECT_NE(installed.error().find(row.failure), std::string::npos) << installed.error();
        EXPECT_EQ(artifact_requests, row.artifact_requests);
        EXPECT_EQ(events, std::vector<nlohmann::json>{});
        expect_untouched();
    }
}

TEST_F(UpdaterTest, a_check_that_fails_or_finds_nothing_forgets_the_release_found_before) {
    struct Row {
        const char* what;
        std::function<void(UpdaterTest&)> arrange;
        bool check_fails;
    };
    const std::vector<Row> rows = {
        {"a feed that is not JSON", [](UpdaterTest& t) { t.raw_feed = "<html>maintenance</html>"; }, true},
        {"a server error", [](UpdaterTest& t) { t.feed_status = 500; }, true},
        {"no update", [](UpdaterTest& t) { t.feed_status = 204; }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reset_feed();
        artifact_requests = 0;
        auto u = updater();
        auto found = u.check();
        ASSERT_TRUE(found && *found);
        row.arrange(*this);
        EXPECT_EQ(u.check().has_value(), !row.check_fails);
        auto installed = u.download_and_install([](const nlohmann::json&) {});
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), "no update was found by a check");
        EXPECT_EQ(artifact_requests, 0);
        expect_untouched();
    }
}

TEST_F(UpdaterTest, the_check_offers_only_a_newer_release) {
    struct Row {
        const char* what;
        int status;
        const char* version;
        bool offered;
    };
    const std::vector<Row> rows = {
        {"no content", 204, "0.1.42", false},
        {"the same version", 200, "0.1.41", false},
        {"an older version", 200, "0.1.9", false},
        {"a pre-release of the running version", 200, "0.1.41-rc.1", false},
        {"a newer patch", 200, "0.1.42", true},
        {"a pre-release of the next version", 200, "0.1.42-rc.1", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        feed_status = row.status;
        description["version"] = row.version;
        auto u = updater();
        auto release = u.check();
        ASSERT_TRUE(release) << release.error();
        EXPECT_EQ(release->has_value(), row.offered);
        if (!row.offered) {
            auto installed = u.download_and_install([](const nlohmann::json&) {});
            EXPECT_FALSE(installed);
            expect_untouched();
        }
    }
}

TEST_F(UpdaterTest, a_feed_that_cannot_be_read_fails_the_check) {
    struct Row {
        const char* what;
        std::function<void(UpdaterTest&)> arrange;
        std::string failure;
    };
    const std::vector<Row> rows = {
        {"a server error", [](UpdaterTest& t) { t.feed_status = 500; }, "500"},
        {"no version", [](UpdaterTest& t) { t.description.erase("version"); }, "no version"},
        {"a version that is no version", [](UpdaterTest& t) { t.description["version"] = "next"; },
         "not a semantic version"},
        {"no build for this platform", [](UpdaterTest& t) { t.description["platforms"] = {{"windows-x86_64", {}}}; },
         "no build for " + shell::updater_target()},
        {"not an object", [](UpdaterTest& t) { t.description = nlohmann::json::array(); }, "not an object"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        reset_feed();
        row.arrange(*this);
        auto release = updater().check();
        ASSERT_FALSE(release);
        EXPECT_NE(release.error().find(row.failure), std::string::npos) << release.error();
    }
}

TEST_F(UpdaterTest, a_trickling_feed_or_download_ends_at_its_deadline) {
    // One byte every 200 ms: never quiet long enough for the stall limit, never done in time.
    std::atomic<bool> done = false;
    auto trickle = [&](std::string text) {
        return [&done, text](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [&done, text](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= text.size() || done) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                                 return sink.write(text.data() + offset, 1);
                                             });
        };
    };
    LoopbackServer slow;
    slow.routes().Get("/feed", trickle(description.dump()));
    auto slow_description = description;
    slow.routes().Get("/fast-feed", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(slow_description.dump(), "application/json");
    });
    slow.routes().Get("/artifact", trickle(new_release()));
    slow.start();
    slow_description["platforms"][shell::updater_target()]["url"] = slow.origin() + "/artifact";
    auto config = [&](const std::string& feed_path) {
        return shell::UpdaterConfig{
            .endpoints = {slow.origin() + feed_path},
            .pubkey = key.public_base64(),
            .current_version = "0.1.41",
            .executable = executable,
            .feed_deadline = std::chrono::milliseconds(1000),
            .download_deadline = std::chrono::milliseconds(1500),
        };
    };
    shell::Updater slow_feed(config("/feed"));
    auto checked = slow_feed.check();
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("timed out"), std::string::npos) << checked.error();

    shell::Updater slow_download(config("/fast-feed"));
    auto found = slow_download.check();
    ASSERT_TRUE(found && *found) << (found ? "no release" : found.error());
    auto installed = slow_download.download_and_install([](const nlohmann::json&) {});
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find("timed out"), std::string::npos) << installed.error();
    expect_untouched();
    done = true;
}

}  // namespace
}  // namespace quorvanel::test::updater_test
