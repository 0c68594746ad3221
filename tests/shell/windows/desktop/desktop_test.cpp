// What a desktop window may show: only pages of the bridge's own origin, compared as an origin and
// never as a bare text prefix. A desktop module that cannot be loaded is refused with the loader's
// reason, never a crash.
#include <gtest/gtest.h>

#include "shell/windows/desktop_module.hpp"

namespace quorvanel::shell::desktop_test {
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

TEST(DesktopWindows, a_module_image_that_is_no_shared_object_is_refused_with_the_reason) {
    const std::string not_a_module = "\x7f" "ELF but nothing more";
    for (const auto& image : {std::string(), not_a_module, std::string(4096, 'x')}) {
        auto loaded = load_desktop_module(std::as_bytes(std::span(image.data(), image.size())));
        ASSERT_FALSE(loaded) << image.size();
        EXPECT_TRUE(loaded.error().starts_with("the desktop module cannot be loaded: ")) << loaded.error();
    }
}

}  // namespace
}  // namespace quorvanel::shell::desktop_test
