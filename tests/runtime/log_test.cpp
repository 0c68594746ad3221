// The log file: its line format, the reset of a file grown over the limit when the log starts, the
// limit held while the program runs, and the counted lines.
#include "runtime/log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "tests/support.hpp"

namespace quorvanel::shell::log_test {
namespace {

// The tests point the log at a file with start_log_file, write through a named logger and then
// read the bytes back from disk, so they judge what really reached the file. A logger is asked for
// by name and takes no file, so the target is state shared across the program and start_log_file
// has to come before the lines it should catch. Reading in binary keeps sizes and line ends
// exactly as stored. CountedLine needs no file: it only decides whether a repeated line may be
// written.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LogFile, a_file_over_the_limit_is_begun_anew_and_one_under_it_is_appended_to) {
    test::TempDir dir;
    struct Case {
        std::uintmax_t size;
        bool kept;
    };
    // One byte over the limit must drop the old text. 200 bytes under must keep it, and leaves
    // room for the new line, which is under 100 bytes long.
    for (auto [size, kept] :
         {Case{runtime::LOG_FILE_LIMIT + 1, false}, Case{runtime::LOG_FILE_LIMIT - 200, true}}) {
        const auto file = dir.path() / "logs" / "Quorvanel.log";
        std::filesystem::create_directories(file.parent_path());
        const std::string old(size, 'o');
        std::ofstream(file, std::ios::binary) << old;

        ASSERT_TRUE(runtime::start_log_file(file));
        runtime::logger("src::handlers")->warn("written once after {} bytes", size);

        const std::string text = read_file(file);
        EXPECT_EQ(text.starts_with(old), kept) << size;
        // Old text that was kept is skipped here, so the match below covers exactly what this run
        // wrote: one line and nothing else.
        const std::string line = text.substr(kept ? old.size() : 0);
        EXPECT_TRUE(std::regex_match(
            line,
            std::regex(
                R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[src::handlers\]\[WARN\] written once after \d+ bytes\n)")))
            << line;
        std::filesystem::remove(file);
    }
}

TEST(LogFile, while_running_the_file_never_passes_the_limit_and_one_older_file_is_kept) {
    test::TempDir dir;
    const auto file = dir.path() / "logs" / "Quorvanel.log";
    ASSERT_TRUE(runtime::start_log_file(file));
    auto log = runtime::logger("src::handlers");
    // Five times the limit, as a device flooding the desk once wrote in a second.
    const std::string filler(100, 'x');
    // The 40 stands for the prefix and the line end, which really take a little more, so at least
    // five limits' worth is written.
    for (std::uintmax_t written = 0; written < 5 * runtime::LOG_FILE_LIMIT; written += filler.size() + 40)
        log->info("{}", filler);
    log->warn("the last line");
    std::uintmax_t total = 0;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        ++files;
        EXPECT_LE(entry.file_size(), runtime::LOG_FILE_LIMIT) << entry.path();
        total += entry.file_size();
    }
    // The current file and one older one: the rest of the five limits' worth must be gone.
    EXPECT_EQ(files, 2u);
    EXPECT_LE(total, 2 * runtime::LOG_FILE_LIMIT);
    EXPECT_TRUE(read_file(file).ends_with("[WARN] the last line\n"));
    // Away from the test's folder before it goes.
    ASSERT_TRUE(runtime::start_log_file(dir.path() / "other" / "Quorvanel.log"));
}

TEST(CountedLine, the_first_is_written_then_one_an_interval_with_the_count_left_out) {
    runtime::CountedLine line(std::chrono::milliseconds(200));
    EXPECT_EQ(line.admit(), std::optional<std::uint64_t>{0});
    // These calls must all fall within the 200 ms interval. Each refusal is counted, and the next
    // admitted line reports the 1000 and starts the count again.
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(line.admit());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(line.admit(), std::optional<std::uint64_t>{1000});
    EXPECT_FALSE(line.admit());
    EXPECT_EQ(runtime::left_out_text(0), "");
    EXPECT_EQ(runtime::left_out_text(3), " (and 3 more like it since the last)");
}

TEST(LogFile, a_folder_that_cannot_be_made_is_reported) {
    test::TempDir dir;
    // A regular file stands where a parent folder is needed, so creating the folders under it has
    // to fail.
    std::ofstream(dir.path() / "plain").close();
    EXPECT_FALSE(runtime::start_log_file(dir.path() / "plain" / "logs" / "Quorvanel.log"));
}

}  // namespace
}  // namespace quorvanel::shell::log_test
