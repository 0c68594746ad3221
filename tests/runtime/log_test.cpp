// The log file: its line format, and the reset of a file grown over the limit when the log starts.
#include "runtime/log.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "tests/support.hpp"

namespace quorvanel::shell::log_test {
namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(LogFile, a_file_over_the_limit_is_begun_anew_and_one_at_the_limit_is_appended_to) {
    test::TempDir dir;
    struct Case {
        std::uintmax_t size;
        bool kept;
    };
    for (auto [size, kept] :
         {Case{runtime::LOG_FILE_LIMIT + 1, false}, Case{runtime::LOG_FILE_LIMIT, true}}) {
        const auto file = dir.path() / "logs" / "Quorvanel.log";
        std::filesystem::create_directories(file.parent_path());
        const std::string old(size, 'o');
        std::ofstream(file, std::ios::binary) << old;

        ASSERT_TRUE(runtime::start_log_file(file));
        runtime::logger("src::handlers")->warn("written once after {} bytes", size);

        const std::string text = read_file(file);
        EXPECT_EQ(text.starts_with(old), kept) << size;
        const std::string line = text.substr(kept ? old.size() : 0);
        EXPECT_TRUE(std::regex_match(
            line,
            std::regex(
                R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[src::handlers\]\[WARN\] written once after \d+ bytes\n)")))
            << line;
        std::filesystem::remove(file);
    }
}

TEST(LogFile, a_folder_that_cannot_be_made_is_reported) {
    test::TempDir dir;
    std::ofstream(dir.path() / "plain").close();
    EXPECT_FALSE(runtime::start_log_file(dir.path() / "plain" / "logs" / "Quorvanel.log"));
}

}  // namespace
}  // namespace quorvanel::shell::log_test
