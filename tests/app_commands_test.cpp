// The interface names native commands by strings; the interface's one list of them is held against
// the native command table here, so a misspelt or vanished name fails before anyone presses it.
#include "src/app_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace quorvanel::app::app_commands_test {
namespace {

namespace fs = std::filesystem;

const fs::path INTERFACE_SOURCES = fs::path(QUORVANEL_SOURCE_ROOT) / "ui/src";
const fs::path COMMAND_LIST = INTERFACE_SOURCES / "platform/commands.ts";

// Commands of the table that the interface has no screen for: a backup taken on request, and the
// filling of a stored draw's open slots. They stay callable by name.
const std::set<std::string> CALLED_FROM_ELSEWHERE = {"backup_db", "partial_save_event_class_brackets"};

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> quoted_names(const std::string& text, const std::regex& pattern) {
    std::set<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

std::set<std::string> interface_command_list() {
    const std::string text = read_text(COMMAND_LIST);
    std::smatch list;
    if (!std::regex_search(text, list, std::regex(R"(COMMANDS\s*=\s*\[([^\]]*)\])"))) return {};
    return quoted_names(list[1].str(), std::regex(R"re("([a-z_]+)")re"));
}

// The interface's own sources, its unit tests and the list itself left out.
std::vector<fs::path> interface_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(INTERFACE_SOURCES)) {
        const auto& path = entry.path();
        const auto name = path.filename().string();
        if (!entry.is_regular_file() || path == COMMAND_LIST || name.find(".test.") != std::string::npos)
            continue;
        if (path.extension() == ".ts" || path.extension() == ".tsx") files.push_back(path);
    }
    return files;
}

TEST(CommandNames, the_interface_lists_only_commands_of_the_table_and_the_table_only_commands_called) {
    const auto listed = interface_command_list();
    ASSERT_FALSE(listed.empty()) << "no COMMANDS list in " << COMMAND_LIST;
    const auto table = command_table()->names();
    const std::set<std::string> known(table.begin(), table.end());

    for (const auto& name : listed)
        EXPECT_TRUE(known.contains(name))
            << "the interface calls \"" << name << "\", which the native command table lacks";
    for (const auto& name : known)
        EXPECT_TRUE(listed.contains(name) || CALLED_FROM_ELSEWHERE.contains(name))
            << "the native command table holds \"" << name << "\", which nothing calls";
    for (const auto& name : CALLED_FROM_ELSEWHERE)
        EXPECT_FALSE(listed.contains(name))
            << "\"" << name << "\" is called by the interface now: take it off the list of the others";
}

TEST(CommandNames, every_command_named_at_a_call_is_listed_and_every_listed_one_is_called) {
    const auto listed = interface_command_list();
    // A command is named as the first argument of `invoke` or of a screen's own runner, or as a
    // match kind's `command`; the type check holds every other road to `Command`.
    const std::regex call(R"re(\b(?:invoke|run)(?:<[^()]*>)?\(\s*"([a-z_]+)"|\bcommand:\s*"([a-z_]+)")re");
    std::set<std::string> named;
    for (const auto& file : interface_files()) {
        const std::string text = read_text(file);
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            const std::string name = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
            named.insert(name);
            EXPECT_TRUE(listed.contains(name)) << fs::relative(file, INTERFACE_SOURCES) << " calls \"" << name
                                               << "\", which the interface's command list lacks";
        }
    }
    for (const auto& name : listed)
        EXPECT_TRUE(named.contains(name))
            << "\"" << name << "\" is listed, but nothing in the interface calls it";
}

}  // namespace
}  // namespace quorvanel::app::app_commands_test
