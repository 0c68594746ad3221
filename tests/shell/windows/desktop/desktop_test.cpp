// What a desktop window may show: only pages of the bridge's own origin, compared as an origin and
// never as a bare text prefix.
#include <gtest/gtest.h>

#include "shell/windows/desktop/desktop.hpp"

namespace quorvanel::shell {
namespace {

TEST(DesktopWindows, a_window_shows_the_bridge_origin_and_nothing_that_only_begins_like_it) {
    const std::string origin = "http://127.0.0.1:4321";
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1:4321", true},
        {"http://127.0.0.1:4321/", true},
        {"http://127.0.0.1:4321/controller?type=kata&bracket=x#token=ab", true},
        {"http://127.0.0.1:4321?x=1", true},
        {"http://127.0.0.1:4321#token=ab", true},
        {"http://127.0.0.1:43210/", false},             // another port
        {"http://127.0.0.1:4321.example.com/", false},  // another host that starts the same
        {"http://127.0.0.1:4321@example.com/", false},  // user info before another host
        {"https://127.0.0.1:4321/", false},
        {"http://localhost:4321/", false},
        {"https://example.com/", false},
        {"", false},
    };
    for (const auto& [uri, shown] : cases) EXPECT_EQ(on_origin(uri, origin), shown) << uri;
}

}  // namespace
}  // namespace quorvanel::shell
