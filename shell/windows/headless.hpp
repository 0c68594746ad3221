#pragma once
// The headless backend: no native windows. The start windows are opened in the registry, the main
// window's address is printed, and a browser page on it is the window.

#include <expected>
#include <ostream>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/core/app.hpp"

namespace quorvanel::shell {

// No native dialog can be shown: every question is taken as dismissed, which leaves things as they
// were.
class HeadlessDialogs : public Dialogs {
  public:
    DialogAnswer show_message(const MessageDialog&) override { return DialogAnswer::Dismissed; }
};

// Starts the bridge, opens the start windows, prints "main window: <address>" on `out`, calls the
// setup hook once, then runs until an exit is requested. Gives the exit code, or the text of what
// kept the application from running (the bridge, or the setup hook's error).
[[nodiscard]] std::expected<int, std::string> run_headless(App& app, Bridge& bridge,
                                                           const std::vector<std::string>& start_windows,
                                                           const SetupHook& setup, std::ostream& out);

}  // namespace quorvanel::shell
