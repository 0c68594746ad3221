// The interface's stores on the native side: kept in memory, written to their files shortly after a
// change and at close, never losing a whole state to a half-written file, and telling their
// watchers of every change in order.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "runtime/log.hpp"
#include "shell/stores/state_store.hpp"
#include "tests/support.hpp"

namespace quorvanel::shell::state_store_test {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

Json parse(const std::string& text) {
    return Json::parse(text, nullptr, false);
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Waits for the file to hold `expected`, with a bound far above the promised delay so a loaded
// machine does not fail the test; it reports whether the state arrived, never how fast.
bool file_comes_to_hold(const std::filesystem::path& file, const Json& expected) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < deadline;) {
        if (parse(read_file(file)) == expected) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(StateStore, a_change_reaches_its_file_without_waiting_for_close) {
    TempDir dir;
    StateStores stores(dir.path());
    ASSERT_TRUE(stores.patch("timerPanel", parse(R"({"startTime":120000,"end":null})")));
    ASSERT_TRUE(stores.set("timerPanel", "remainingTime", 5000));
    auto expected = parse(R"({"startTime":120000,"end":null,"remainingTime":5000})");
    EXPECT_TRUE(file_comes_to_hold(dir.path() / "timerPanel.json", expected));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "timerPanel.json.tmp"));
    EXPECT_EQ(*stores.state("timerPanel"), expected);
}

TEST(StateStore, close_writes_every_dirty_store_and_the_next_run_reads_it_back) {
    TempDir dir;
    {
        StateStores stores(dir.path(), 1h);  // nothing but the close can write
        ASSERT_TRUE(
            stores.patch("kataMatch", parse(R"({"active":"ao","aka":{"kata":"Unsu"}})"), "controller"));
        ASSERT_TRUE(stores.patch("kataMatch", parse(R"({"type":"team"})")));
        ASSERT_TRUE(stores.patch("panelMeta", parse(R"({"tatami":"1"})")));
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "kataMatch.json"));
    }
    StateStores next(dir.path());
    EXPECT_EQ(*next.load("kataMatch"), parse(R"({"active":"ao","aka":{"kata":"Unsu"},"type":"team"})"));
    EXPECT_EQ(*next.get("kataMatch", "aka"), parse(R"({"kata":"Unsu"})"));
    EXPECT_EQ(next.get("kataMatch", "ao").error().kind, StoreError::Kind::key_not_found);
    EXPECT_EQ(*next.state("panelMeta"), parse(R"({"tatami":"1"})"));
    // A store that never had a file is the empty object, for windows and native readers alike.
    EXPECT_EQ(*next.load("showPanel"), Json::object());
    EXPECT_EQ(*next.state("showPanel"), Json::object());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "showPanel.json"));
}

// The files kept aside for a store, by name, with their bytes.
std::map<std::string, std::string> kept_aside(const std::filesystem::path& folder, const std::string& file) {
    std::map<std::string, std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        if (name.starts_with(file + ".damaged-")) kept[name] = read_file(entry.path());
    }
    return kept;
}

// A damaged file is never lost: it stays in place while the store only reads, and the first change
// moves it aside (a new name each time, even within one second) before writing, and logs where.
TEST(StateStore, a_corrupt_file_reads_as_empty_and_is_kept_aside_before_the_first_change) {
    TempDir dir;
    auto log = dir.path() / "log.txt";
    ASSERT_TRUE(runtime::start_log_file(log));
    auto folder = dir.path() / "stores";
    std::filesystem::create_directory(folder);
    auto file = folder / "showPanel.json";
    std::vector<std::string> kept;
    for (const std::string& corrupt :
         std::vector<std::string>{"{\"show\":tr", "[1,2]", "", "\"text\"", std::string("\xff\xfe{}", 4)}) {
        SCOPED_TRACE(corrupt);
        write_file(file, corrupt);
        {
            StateStores stores(folder);
            EXPECT_EQ(*stores.load("showPanel"), Json::object());
            EXPECT_EQ(stores.state("showPanel").error().kind, StoreError::Kind::unreadable);
            EXPECT_EQ(stores.get("showPanel", "show").error().kind, StoreError::Kind::unreadable);
            ASSERT_TRUE(stores.flush());
        }
        EXPECT_EQ(read_file(file), corrupt);
        {
            StateStores stores(folder);
            ASSERT_TRUE(stores.set("showPanel", "show", true));
            EXPECT_EQ(*stores.state("showPanel"), parse(R"({"show":true})"));
            ASSERT_TRUE(stores.flush());
            // Written again: the file in place is the store's own now, and is replaced as usual.
            ASSERT_TRUE(stores.set("showPanel", "show", false));
        }
        EXPECT_EQ(parse(read_file(file)), parse(R"({"show":false})"));
        kept.push_back(corrupt);
        auto aside = kept_aside(folder, "showPanel.json");
        ASSERT_EQ(aside.size(), kept.size());
        std::vector<std::string> bytes;
        for (const auto& [name, text] : aside) {
            bytes.push_back(text);
            EXPECT_NE(read_file(log).find((folder / name).string()), std::string::npos) << name;
        }
        std::ranges::sort(bytes);
        auto expected = kept;
        std::ranges::sort(expected);
        EXPECT_EQ(bytes, expected);
    }
}

TEST(StateStore, names_that_are_not_plain_file_names_and_states_that_are_not_objects_are_refused) {
    TempDir dir;
    StateStores stores(dir.path());
    for (std::string name : std::vector<std::string>{"", "../x", "a/b", "a.b", "a\\b", std::string(65, 'a'),
                                                     std::string("a\0b", 3)}) {
        EXPECT_EQ(stores.load(name).error().kind, StoreError::Kind::invalid_name) << name;
        EXPECT_EQ(stores.patch(name, Json::object()).error().kind, StoreError::Kind::invalid_name) << name;
        EXPECT_FALSE(stores.watch(name, [](const StoreChange&) {}));
    }
    EXPECT_EQ(stores.patch("panelMeta", parse("[1]")).error().kind, StoreError::Kind::invalid_state);
    EXPECT_TRUE(stores.load("panel-Meta_2"));
}

TEST(StateStore, watchers_see_every_change_of_their_store_in_order_with_its_origin) {
    TempDir dir;
    StateStores stores(dir.path());
    std::vector<std::string> timer_seen, all_seen, read_inside;
    auto timer = stores.watch("timerPanel", [&](const StoreChange& change) {
        timer_seen.push_back(change.state.dump());
        // A watcher may read the stores, and change another one, from inside its call.
        read_inside.push_back(stores.state("timerPanel")->dump());
        ASSERT_TRUE(stores.set("panelMeta", "echo", change.state["end"]));
    });
    ASSERT_TRUE(timer);
    stores.watch_all(
        [&](const StoreChange& change) { all_seen.push_back(change.store + " " + change.origin); });

    ASSERT_TRUE(stores.patch("timerPanel", parse(R"({"end":1})"), "controller"));
    ASSERT_TRUE(stores.patch("timerPanel", parse(R"({"end":2})")));
    ASSERT_TRUE(stores.patch("kataMatch", parse(R"({"active":"aka"})"), "main"));
    EXPECT_EQ(timer_seen, (std::vector<std::string>{R"({"end":1})", R"({"end":2})"}));
    EXPECT_EQ(read_inside, timer_seen);
    // The timer watcher, registered first, changes "panelMeta" before the second watcher hears of
    // the timer's change.
    EXPECT_EQ(all_seen, (std::vector<std::string>{"panelMeta ", "timerPanel controller", "panelMeta ",
                                                  "timerPanel ", "kataMatch main"}));
    EXPECT_EQ(*stores.get("panelMeta", "echo"), 2);

    // Reads register nothing; a removed watcher is called no more.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(stores.state("timerPanel"));
    EXPECT_TRUE(stores.unwatch(*timer));
    EXPECT_FALSE(stores.unwatch(*timer));
    ASSERT_TRUE(stores.patch("timerPanel", parse(R"({"end":3})")));
    EXPECT_EQ(timer_seen.size(), 2u);
}

TEST(StateStore, patches_from_two_threads_keep_both_and_reach_watchers_in_the_order_made) {
    TempDir dir;
    constexpr int rounds = 300;
    std::mutex mutex;
    std::vector<Json> seen;
    {
        StateStores stores(dir.path(), 1ms);  // writes race with the patches
        ASSERT_TRUE(stores.watch("kumiteMatch", [&](const StoreChange& change) {
            std::lock_guard lock(mutex);
            seen.push_back(change.state);
        }));
        auto patcher = [&](const std::string& key) {
            for (int i = 1; i <= rounds; ++i) ASSERT_TRUE(stores.patch("kumiteMatch", Json{{key, i}}));
        };
        std::thread aka(patcher, "aka");
        std::thread ao(patcher, "ao");
        aka.join();
        ao.join();
        auto final_state = parse(R"({"aka":300,"ao":300})");
        EXPECT_EQ(*stores.state("kumiteMatch"), final_state);
        std::lock_guard lock(mutex);
        ASSERT_EQ(seen.size(), 2u * rounds);
        // Each state a watcher sees follows the one before: neither side's count ever goes back.
        for (std::size_t i = 1; i < seen.size(); ++i)
            for (const char* side : {"aka", "ao"})
                EXPECT_LE(seen[i - 1].value(side, 0), seen[i].value(side, 0)) << i;
        EXPECT_EQ(seen.back(), final_state);
    }
    EXPECT_EQ(parse(read_file(dir.path() / "kumiteMatch.json")), parse(R"({"aka":300,"ao":300})"));
}

TEST(StateStore, a_store_that_cannot_be_written_keeps_its_change_in_memory_and_reports_it) {
    TempDir dir;
    auto folder = dir.path() / "stores";
    std::filesystem::create_directory(folder);
    StateStores stores(folder, 1h);
    ASSERT_TRUE(stores.set("panelWindow", "opened", true));
    // A folder where the file should be makes every write fail.
    std::filesystem::create_directory(folder / "panelWindow.json");
    auto flushed = stores.flush();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().kind, StoreError::Kind::io);
    EXPECT_EQ(*stores.get("panelWindow", "opened"), true);
    std::filesystem::remove(folder / "panelWindow.json");
    EXPECT_TRUE(stores.flush());
    EXPECT_EQ(parse(read_file(folder / "panelWindow.json")), parse(R"({"opened":true})"));
}

TEST(StateStore, the_final_write_at_close_reports_a_store_it_could_not_write) {
    TempDir dir;
    StateStores stores(dir.path(), 1h);
    ASSERT_TRUE(stores.set("panelWindow", "opened", true));
    std::filesystem::create_directory(dir.path() / "panelWindow.json");
    auto closed = stores.close();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, StoreError::Kind::io);
    EXPECT_NE(closed.error().message.find("panelWindow.json"), std::string::npos) << closed.error().message;
    EXPECT_TRUE(stores.close());  // once closed, nothing is left to write
}

TEST(StateStore, a_change_racing_the_close_is_in_the_final_write_or_refused) {
    TempDir dir;
    // Nothing is written before the close, so the files hold what the close wrote.
    StateStores stores(dir.path(), 1h);
    constexpr int writers = 4;
    std::vector<int> last_done(writers, 0);
    std::vector<StoreError> refusals(writers, StoreError{StoreError::Kind::io, ""});
    std::atomic<int> started = 0;
    std::atomic<bool> closed = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            const std::string store = "s" + std::to_string(i);
            for (int v = 1;; ++v) {
                const bool after_close = closed;
                auto done = stores.patch(store, Json{{"v", v}}, "main");
                if (!done) {
                    refusals[i] = done.error();
                    return;
                }
                last_done[i] = v;
                if (v == 20) ++started;
                if (after_close) return;  // taken, and never to be written
            }
        });
    while (started < writers) std::this_thread::yield();
    ASSERT_TRUE(stores.close());
    closed = true;
    for (auto& t : threads) t.join();
    for (int i = 0; i < writers; ++i) {
        const std::string store = "s" + std::to_string(i);
        EXPECT_EQ(refusals[i].kind, StoreError::Kind::closed) << refusals[i].message;
        EXPECT_EQ(parse(read_file(dir.path() / (store + ".json"))), (Json{{"v", last_done[i]}})) << store;
    }
    auto late = stores.set("s0", "v", 0);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the stores are closed; the change to s0 would not reach its file");
    EXPECT_EQ(*stores.get("s0", "v"), last_done[0]);
}

TEST(StateStore, a_store_file_that_is_slow_to_read_holds_up_no_other_store) {
    TempDir dir;
    write_file(dir.path() / "other.json", R"({"ready":true})");
    // A named pipe reads like a file on a stalled disk: until its writer has written and gone.
    const auto slow = dir.path() / "slow.json";
    ASSERT_EQ(::mkfifo(slow.c_str(), 0600), 0);
    StateStores stores(dir.path());
    auto slow_load = std::async(std::launch::async, [&] { return stores.load("slow"); });
    int writer = ::open(slow.c_str(), O_WRONLY);  // returns once the store has opened the pipe to read it
    ASSERT_GE(writer, 0);
    auto other = std::async(std::launch::async, [&] { return stores.load("other"); });
    const bool other_first = other.wait_for(10s) == std::future_status::ready;
    const std::string text = R"({"slow":1})";
    EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(writer);
    EXPECT_TRUE(other_first) << "the other store waited for the slow file";
    EXPECT_EQ(other.get().value(), parse(R"({"ready":true})"));
    EXPECT_EQ(slow_load.get().value(), parse(text));
}

}  // namespace
}  // namespace quorvanel::shell::state_store_test
