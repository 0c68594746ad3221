// The start window's close guard, against a scripted dialog.
#include "src/close_confirmation.hpp"

#include <gtest/gtest.h>

namespace quorvanel::app::close_confirmation_test {
namespace {

// Answers with a fixed answer and keeps every dialog it was asked to show.
class ScriptedDialogs : public shell::Dialogs {
  public:
    explicit ScriptedDialogs(shell::DialogAnswer answer) : answer_(answer) {}
    shell::DialogAnswer show_message(const shell::MessageDialog& dialog) override {
        shown.push_back(dialog);
        return answer_;
    }
    std::vector<shell::MessageDialog> shown;

  private:
    shell::DialogAnswer answer_;
};

struct Guarded {
    explicit Guarded(shell::DialogAnswer answer) : dialogs(std::make_shared<ScriptedDialogs>(answer)) {
        app.set_dialogs(dialogs);
        app.on_window_event(confirm_close);
        for (auto label : {"main", "controller", "panel"}) app.open_window(label);
    }
    shell::App app;
    std::shared_ptr<ScriptedDialogs> dialogs;
};

TEST(ConfirmClose, declining_or_dismissing_keeps_main_and_everything_else_open) {
    for (auto answer : {shell::DialogAnswer::Declined, shell::DialogAnswer::Dismissed}) {
        Guarded g(answer);
        EXPECT_FALSE(g.app.request_close("main"));
        EXPECT_NE(g.app.window("main"), nullptr);
        EXPECT_EQ(g.app.windows().size(), 3u);
        EXPECT_FALSE(g.app.exit_code());
        ASSERT_EQ(g.dialogs->shown.size(), 1u);
        const auto& d = g.dialogs->shown[0];
        EXPECT_EQ(d.title, "Quorvanel");
        EXPECT_EQ(d.message, "Are you sure?");
        EXPECT_EQ(d.ok_label, "Yes, Please close the app");
        EXPECT_EQ(d.cancel_label, "No");
    }
}

TEST(ConfirmClose, accepting_closes_main_and_exits_with_0_while_other_windows_are_open) {
    Guarded g(shell::DialogAnswer::Accepted);
    EXPECT_TRUE(g.app.request_close("main"));
    EXPECT_EQ(g.app.window("main"), nullptr);
    EXPECT_EQ(g.app.exit_code(), 0);
    EXPECT_EQ(g.app.wait_for_exit(), 0);
}

TEST(ConfirmClose, other_windows_close_without_a_dialog_and_without_ending_the_application) {
    Guarded g(shell::DialogAnswer::Declined);
    for (auto label : {"controller", "panel", "mainx", "Main"}) {
        g.app.open_window(label);
        EXPECT_TRUE(g.app.request_close(label)) << label;
    }
    EXPECT_TRUE(g.dialogs->shown.empty());
    EXPECT_FALSE(g.app.exit_code());
    EXPECT_NE(g.app.window("main"), nullptr);
}

TEST(ConfirmClose, without_a_dialog_facility_main_stays_open) {
    shell::App app;
    app.on_window_event(confirm_close);
    app.open_window("main");
    EXPECT_FALSE(app.request_close("main"));
    EXPECT_FALSE(app.exit_code());
}

}  // namespace
}  // namespace quorvanel::app::close_confirmation_test
