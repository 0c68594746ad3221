// The bounds on outside input: how deep a JSON text nests (brackets in strings do not count) and how
// much of an input an error text quotes.
#include "runtime/input_limits.hpp"

#include <gtest/gtest.h>

namespace quorvanel::runtime::input_limits_test {
namespace {

TEST(InputLimits, nesting_is_counted_outside_strings_only) {
    struct Case {
        std::string text;
        std::size_t max_depth;
        bool deeper;
    };
    const std::vector<Case> cases = {
        {"[[1]]", 2, false},
        {"[[[1]]]", 2, true},
        {R"({"a":{"b":[]}})", 3, false},
        {R"({"a":{"b":[{}]}})", 3, true},
        {R"(["[[[[", "{{{{"])", 1, false},
        {R"(["\"[[[["])", 1, false},
        {R"(["\\", [[]]])", 2, true},
        {"[][][][]", 1, false},
        {"", 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(nests_deeper_than(c.text, c.max_depth), c.deeper) << c.text;
}

TEST(InputLimits, parsing_refuses_nesting_past_the_limit_and_cuts_the_parsers_quote) {
    EXPECT_TRUE(parse_json(std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']')));
    auto deep = parse_json(std::string(MAX_JSON_DEPTH + 1, '[') + std::string(MAX_JSON_DEPTH + 1, ']'));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error(), "nested deeper than 512 levels");
    auto long_token = parse_json("\"" + std::string(100000, 'y') + "\n\"");
    ASSERT_FALSE(long_token);
    EXPECT_LT(long_token.error().size(), 2 * MAX_QUOTED_INPUT);
    EXPECT_TRUE(long_token.error().ends_with("yyy…")) << long_token.error();
}

TEST(InputLimits, an_excerpt_never_cuts_a_character) {
    EXPECT_EQ(excerpt("short"), "short");
    EXPECT_EQ(excerpt(std::string(300, 'a')), std::string(256, 'a') + "…");
    // "é" is two bytes; the cut falls inside the one at bytes 255-256 and goes back before it.
    std::string text = std::string(255, 'a') + "é" + "b";
    EXPECT_EQ(excerpt(text), std::string(255, 'a') + "…");
}

}  // namespace
}  // namespace quorvanel::runtime::input_limits_test
