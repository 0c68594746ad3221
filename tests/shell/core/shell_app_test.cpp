// The shell application: windows, events, hooks, managed state, plugins, calls and the exit request.
#include "shell/core/app.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorvanel::shell::shell_app_test {
namespace {

using namespace std::chrono_literals;

// Opening a label that is already open hands back the same window, which is why pointers are
// compared here. A token is 32 lowercase hex digits and differs between windows.
TEST(ShellWindows, windows_are_found_by_their_whole_label_and_each_has_its_own_token) {
    App app;
    auto main = app.open_window("main");
    auto controller = app.open_window("controller");
    EXPECT_EQ(app.open_window("main"), main);
    EXPECT_EQ(app.window("main"), main);
    // Near misses in case, length and trailing space, plus the empty label: a lookup that folded
    // case, trimmed or matched prefixes would find a window here.
    for (auto label : {"Main", "mai", "main ", "mainx", ""}) EXPECT_EQ(app.window(label), nullptr) << label;

    EXPECT_EQ(main->token().size(), 32u);
    EXPECT_EQ(main->token().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(main->token(), controller->token());
    EXPECT_EQ(app.window_by_token(controller->token()), controller);
    EXPECT_EQ(app.window_by_token(""), nullptr);
}

TEST(ShellWindows, an_event_reaches_every_open_window_and_a_targeted_one_only_its_window) {
    App app;
    auto main = app.open_window("main");
    auto panel = app.open_window("panel");
    auto main_rx = main->subscribe();
    auto panel_rx = panel->subscribe();

    app.emit("change-tournament", {{"id", 1}});
    EXPECT_TRUE(app.emit_to("panel", "update-score", 5));
    // No window called "controller" was opened, so the targeted emit reports false instead of
    // queueing the event for later.
    EXPECT_FALSE(app.emit_to("controller", "update-score", 6));

    // The main window's queue holds the broadcast alone, so a second receive finds nothing. The
    // panel gets both events in the order they were emitted, and the data is JSON text: the number
    // 5 arrives as "5".
    auto first = main_rx.try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "change-tournament");
    EXPECT_EQ(first->data, R"({"id":1})");
    EXPECT_FALSE(main_rx.try_recv());
    EXPECT_EQ(panel_rx.try_recv()->name, "change-tournament");
    EXPECT_EQ(panel_rx.try_recv()->data, "5");
}

TEST(ShellWindows, a_prevented_close_keeps_the_window_and_an_allowed_one_destroys_it_after_the_hook) {
    App app;
    app.open_window("main");
    app.open_window("panel");
    std::vector<std::string> seen;
    // The hook runs while the window still has its label, for both kinds of event. Preventing the
    // close of "main" stops the sequence there, so no "main destroyed" entry follows.
    app.on_window_event([&](App&, Window& w, WindowEvent& e) {
        seen.push_back(w.label() + (e.kind == WindowEvent::Kind::Destroyed ? " destroyed" : " close"));
        if (w.label() == "main" && e.kind == WindowEvent::Kind::CloseRequested) e.prevent_close();
    });
    EXPECT_FALSE(app.request_close("main"));
    EXPECT_NE(app.window("main"), nullptr);
    EXPECT_TRUE(app.request_close("panel"));
    EXPECT_EQ(app.window("panel"), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"main close", "panel close", "panel destroyed"}));
}

struct Counter {
    int value;
};

TEST(ShellState, state_is_found_by_type_once_registered_and_the_first_registration_stays) {
    App app;
    EXPECT_EQ(app.try_state<Counter>(), nullptr);
    EXPECT_TRUE(app.manage(Counter{1}));
    EXPECT_FALSE(app.manage(Counter{2}));
    ASSERT_NE(app.try_state<Counter>(), nullptr);
    EXPECT_EQ(app.try_state<Counter>()->value, 1);
    EXPECT_EQ(app.try_state<int>(), nullptr);
}

TEST(ShellPlugins, registering_a_name_again_replaces_the_earlier_plugin_at_the_end) {
    App app;
    std::vector<std::string> set_up;
    // The tag is captured by copy because the setup function outlives this lambda's parameters.
    auto plugin = [&](std::string name, std::string tag) {
        return Plugin{name, [&set_up, tag](App&) { set_up.push_back(tag); }};
    };
    app.register_plugin(plugin("process", "process"));
    app.register_plugin(plugin("log", "log 1"));
    app.register_plugin(plugin("fs", "fs"));
    app.register_plugin(plugin("log", "log 2"));
    // "log" moves from second place to last, and only its second setup function runs.
    EXPECT_EQ(app.plugin_names(), (std::vector<std::string>{"process", "fs", "log"}));
    app.setup_plugins();
    EXPECT_EQ(set_up, (std::vector<std::string>{"process", "fs", "log 2"}));
}

TEST(ShellCalls, a_call_no_handler_takes_is_answered_command_not_found) {
    App app;
    app.set_invoke_handler([](App&, Invocation& call) {
        // Returning false leaves the reply unused, and the application then answers the call
        // itself. Command names are compared with case, so "Known" goes that way.
        if (call.command != "known") return false;
        call.reply.ok("yes");
        return true;
    });
    std::vector<Answer> answers;
    for (auto name : {"known", "Known"}) {
        app.invoke(Invocation{name, nlohmann::json::object(), nullptr,
                              Reply([&](Answer a) { answers.push_back(std::move(a)); })});
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_FALSE(answers[1].ok);
    EXPECT_EQ(answers[1].json, R"("Command Known not found")");
}

TEST(ShellCalls, a_reply_delivers_one_answer_and_a_dropped_one_answers_a_failure) {
    std::vector<Answer> answers;
    {
        // The second ok is ignored. Leaving the scope of an unused reply sends the failure, so the
        // two blocks give one answer each.
        Reply reply([&](Answer a) { answers.push_back(std::move(a)); });
        reply.ok(1);
        reply.ok(2);
    }
    {
        Reply dropped([&](Answer a) { answers.push_back(std::move(a)); });
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].json, "1");
    EXPECT_FALSE(answers[1].ok);
}

TEST(ShellExit, the_first_exit_request_decides_the_code_and_wakes_the_waiting_loop) {
    App app;
    // Nothing orders the two threads: the requests may come before the wait begins, so the exit
    // code has to be remembered and not just signalled.
    auto loop = std::async(std::launch::async, [&] { return app.wait_for_exit(); });
    app.request_exit(3);
    app.request_exit(0);
    EXPECT_EQ(loop.get(), 3);
    EXPECT_EQ(app.exit_code(), 3);
}

}  // namespace
}  // namespace quorvanel::shell::shell_app_test
