// The application error's texts: display, debug and the bridge's answer value.
#include "src/app_error.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvanel::app::app_error_test {
namespace {

// Builds errors of several kinds and checks each rendering against literal text. The display text
// is the bare message, the debug text wraps it in a kind name with quotes and newlines escaped,
// and the bridge value is the display text as quoted JSON.
TEST(AppError, the_bridge_value_is_the_json_string_of_the_display_text_and_nothing_else) {
    struct Case {
        AppError error;
        std::string display;
        std::string debug;
    };
    const std::vector<Case> cases = {
        {AppError::query(models::DbError::not_found()), "Record not found",
         R"(QueryResultError("Record not found"))"},
        {AppError::db_poison(), "poisoned lock: another task failed inside",
         R"(DbPoisonError("poisoned lock: another task failed inside"))"},
        {AppError::shell("unknown path"), "unknown path", R"(ShellError("unknown path"))"},
        {AppError::io("say \"hi\"\n"), "say \"hi\"\n", R"(Io("say \"hi\"\n"))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.display);
        EXPECT_EQ(c.error.debug_text(), c.debug);
        EXPECT_EQ(c.error.to_ipc_value(), nlohmann::json(c.display).dump());
    }
    EXPECT_EQ(AppError::app_state_poison().text().size(), 41u);
}

// The byte 0xff never occurs in valid UTF-8, and nlohmann's dump throws on such input by default.
// Only a parseable string is required, not a particular replacement text.
TEST(AppError, a_cause_that_is_not_utf8_still_gives_a_json_string) {
    auto value = AppError::io("bad \xff byte").to_ipc_value();
    EXPECT_TRUE(nlohmann::json::parse(value).is_string());
}

}  // namespace
}  // namespace quorvanel::app::app_error_test
