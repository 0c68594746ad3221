// Windows in the headless backend over a real bridge: one window per label, the announcements, the
// close request raised at the page, destroy and its event, a page that goes away, events between pages.
#include <gtest/gtest.h>

#include "tests/platform_support.hpp"

namespace quorvanel::test::windows_test {
namespace {

class HeadlessWindowsTest : public PlatformTest {
  protected:
    CallResult create(const std::string& label, const std::string& url) {
        return call(main, "webview", "create_webview_window", {{"options", {{"label", label}, {"url", url}, {"title", "x"}}}});
    }
};

TEST_F(HeadlessWindowsTest, creating_a_label_twice_gives_one_window_announced_once_with_its_address) {
    EventStream windows(bridge.port(), EventStream::EventPath{"/__bridge/windows?token=" + main->token()});
    EventStream main_events(bridge.port(), main->token());
    ASSERT_TRUE(windows.wait_for(": connected"));
    ASSERT_TRUE(main_events.wait_for(": connected"));

    EXPECT_EQ(create("controller", "/controller?type=kata&bracket=x").status, 200);
    EXPECT_EQ(create("controller", "/controller?type=kata&bracket=x").status, 200);
    auto controller = app.window("controller");
    ASSERT_TRUE(controller);
    auto address = bridge.origin() + "/controller?type=kata&bracket=x#token=" + controller->token();
    ASSERT_TRUE(windows.wait_for(address));
    ASSERT_TRUE(main_events.wait_for("event: window://created\ndata: {\"label\":\"controller\"}"));

    auto all = call(main, "window", "get_all_windows");
    EXPECT_EQ(all.body, (nlohmann::json{"main", "controller"}));
    // A stream opened later is told of the windows open already.
    EventStream late(bridge.port(), EventStream::EventPath{"/__bridge/windows?token=" + main->token()});
    EXPECT_TRUE(late.wait_for(address));
    std::string seen = windows.text();
    EXPECT_EQ(seen.find("window-opened"), seen.rfind("window-opened")) << seen;
    // Only the start window's token follows the windows.
    EventStream foreign(bridge.port(), EventStream::EventPath{"/__bridge/windows?token=" + controller->token()});
    EXPECT_TRUE(foreign.wait_until_ended());
    EXPECT_EQ(foreign.status(), 401);
}

TEST_F(HeadlessWindowsTest, close_raises_the_request_at_the_page_which_may_keep_the_window_and_destroy_ends_it) {
    ASSERT_EQ(create("controller", "/controller").status, 200);
    auto controller = app.window("controller");
    EventStream windows(bridge.port(), EventStream::EventPath{"/__bridge/windows?token=" + main->token()});
    EventStream page(bridge.port(), controller->token());
    EventStream main_events(bridge.port(), main->token());
    // Each stream is subscribed once it says so; an event before that is not its to see.
    ASSERT_TRUE(windows.wait_for(": connected"));
    ASSERT_TRUE(page.wait_for(": connected"));
    ASSERT_TRUE(main_events.wait_for(": connected"));

    EXPECT_EQ(call(main, "window", "close", {{"label", "controller"}}).status, 200);
    ASSERT_TRUE(page.wait_for("event: window://close-requested\ndata: {\"label\":\"controller\"}"));
    // The page refused: it did not destroy itself, so the window stays.
    EXPECT_TRUE(app.window("controller"));
    EXPECT_EQ(call(controller, "window", "is_visible").body, true);

    EXPECT_EQ(call(controller, "window", "destroy").status, 200);
    EXPECT_FALSE(app.window("controller"));
    EXPECT_TRUE(main_events.wait_for("event: window://destroyed\ndata: {\"label\":\"controller\"}"));
    EXPECT_TRUE(windows.wait_for("event: window-closed\ndata: {\"label\":\"controller\"}"));
    EXPECT_EQ(call(main, "window", "is_visible", {{"label", "controller"}}).body, "window not found");
}

TEST_F(HeadlessWindowsTest, a_page_that_goes_away_counts_as_destroyed_and_one_never_opened_stays) {
    ASSERT_EQ(create("panel", "/panel").status, 200);
    ASSERT_EQ(create("controller", "/controller").status, 200);
    EventStream main_events(bridge.port(), main->token());
    ASSERT_TRUE(main_events.wait_for(": connected"));
    {
        EventStream page(bridge.port(), app.window("panel")->token());
        ASSERT_TRUE(page.wait_for(": connected"));
    }
    EXPECT_TRUE(main_events.wait_for("event: window://destroyed\ndata: {\"label\":\"panel\"}"));
    EXPECT_FALSE(app.window("panel"));
    EXPECT_TRUE(app.window("controller"));
}

TEST_F(HeadlessWindowsTest, window_states_are_set_and_read_by_label) {
    ASSERT_EQ(create("panel", "/panel").status, 200);
    auto panel = app.window("panel");
    EXPECT_EQ(call(panel, "window", "is_fullscreen").body, false);
    EXPECT_EQ(call(main, "window", "set_fullscreen", {{"label", "panel"}, {"value", true}}).status, 200);
    EXPECT_EQ(call(panel, "window", "is_fullscreen").body, true);
    EXPECT_EQ(call(main, "window", "is_fullscreen").body, false);
    EXPECT_EQ(call(panel, "window", "internal_toggle_maximize").status, 200);
    EXPECT_EQ(call(panel, "window", "is_maximized").body, true);
    EXPECT_EQ(call(main, "window", "set_focus").status, 200);
    EXPECT_EQ(call(panel, "window", "is_focused").body, false);
    EXPECT_EQ(call(main, "window", "is_focused").body, true);
    EXPECT_EQ(call(panel, "window", "hide").status, 200);
    EXPECT_EQ(call(panel, "window", "is_visible").body, false);
    EXPECT_EQ(call(main, "window", "set_always_on_top", {{"label", "nobody"}, {"value", true}}).body, "window not found");
    EXPECT_EQ(call(main, "window", "set_fullscreen", {{"label", "panel"}}).status, 400);
    // A window opens an interface route, never another origin.
    EXPECT_EQ(create("other", "https://elsewhere.example/").status, 400);
    EXPECT_FALSE(app.window("other"));
}

TEST_F(HeadlessWindowsTest, events_go_to_every_window_or_to_one_and_names_cannot_break_the_stream) {
    ASSERT_EQ(create("controller", "/controller").status, 200);
    auto controller = app.window("controller");
    EventStream to_main(bridge.port(), main->token());
    EventStream to_controller(bridge.port(), controller->token());
    ASSERT_TRUE(to_main.wait_for(": connected"));
    ASSERT_TRUE(to_controller.wait_for(": connected"));

    EXPECT_EQ(call(controller, "event", "emit", {{"event", "open-bracket"}, {"payload", {{"id", 3}}}}).status, 200);
    EXPECT_TRUE(to_main.wait_for("event: open-bracket\ndata: {\"id\":3}"));
    EXPECT_TRUE(to_controller.wait_for("event: open-bracket\ndata: {\"id\":3}"));

    EXPECT_EQ(call(main, "event", "emit_to", {{"target", "controller"}, {"event", "only-you"}, {"payload", 1}}).status, 200);
    EXPECT_TRUE(to_controller.wait_for("event: only-you"));
    EXPECT_EQ(call(main, "event", "emit", {{"event", "marker"}}).status, 200);
    EXPECT_TRUE(to_main.wait_for("event: marker"));
    EXPECT_EQ(to_main.text().find("only-you"), std::string::npos);

    EXPECT_EQ(call(main, "event", "emit", {{"event", "x\nevent: forged"}}).status, 400);
    auto first = call(main, "event", "listen", {{"event", "a"}});
    auto second = call(main, "event", "listen", {{"event", "a"}});
    EXPECT_NE(first.body, second.body);
    EXPECT_EQ(call(main, "event", "unlisten", {{"event", "a"}, {"eventId", first.body}}).status, 200);
}

}  // namespace
}  // namespace quorvanel::test::windows_test
