/*
 * Runs the application without native windows, in a fixed order: bridge, start windows, setup
 * hook, wait for exit; an error from the bridge or the hook returns before the wait.
 */
#include "shell/windows/headless.hpp"

namespace quorvanel::shell {

std::expected<int, std::string> run_headless(App& app, Bridge& bridge,
                                             const std::vector<std::string>& start_windows,
                                             const SetupHook& setup, std::ostream& out) {
    if (auto started = bridge.start(); !started) return std::unexpected(started.error());
    for (const auto& label : start_windows) {
        auto window = app.open_window(label);
        // The flush matters: the wait below blocks, and buffered text might not reach a reader on
        // a pipe.
        if (label == "main") out << "main window: " << bridge.window_address(*window) << std::endl;
    }
    if (setup) {
        if (auto ready = setup(app); !ready) return std::unexpected(ready.error());
    }
    return app.wait_for_exit();
}

}  // namespace quorvanel::shell
