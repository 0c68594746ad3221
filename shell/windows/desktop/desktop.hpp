#pragma once
// The desktop backend: every window is a GTK window holding one WebKitGTK web view on the bridge's
// origin, the start window's close asks through a GTK message dialog, and the window calls of the
// pages act on the real windows. The GTK main loop runs on the thread that calls `Desktop::run` (the
// main thread); the bridge, the venue server and the command workers hand their window work to it
// through the loop's queue and never touch GTK themselves.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/core/app.hpp"
#include "shell/windows/windows.hpp"

namespace quorvanel::shell {

// A window the application opens itself at start, with the size and title it is given.
struct DesktopStartWindow {
    std::string label;
    std::string title;
    int width = 800;  // logical pixels
    int height = 600;
    bool zoom_hotkeys = false;
};

// What a test watches and does in the windows; the product sets none of them.
struct DesktopSeams {
    // A window's page is loaded at `address` (with its token).
    std::function<void(const std::string& label, const std::string& address)> opened;
    // Each change of a window's real state as GTK reports it, one line:
    // "<label> mapped=1 size=800x600 maximized=0 fullscreen=0 focused=1 above=0 zoom=1.00 loaded=1 painted=1
    // title=<title>".
    std::function<void(const std::string& line)> observe;
    // A native message dialog is on screen; calling `press` with true presses its accepting button,
    // with false its declining one, as a person would.
    std::function<void(const MessageDialog& dialog, std::function<void(bool accept)> press)> dialog_shown;
    // Ends the start windows' web processes as soon as their pages start loading, as a web process
    // that dies at start would.
    bool end_start_web_processes = false;
    // A script run in every window's page before the page's own.
    std::string page_script;
};

struct DesktopOptions {
    std::string product_name;
    std::vector<DesktopStartWindow> start_windows;
    // The windows' icon: `icon_side` by `icon_side` pixels, 8-bit RGBA.
    std::vector<std::uint8_t> icon;
    int icon_side = 0;
    // Addresses of other origins that a page follows open through this program, never in a window.
    std::string opener_program = "xdg-open";
    // Where a fatal failure of a window (its web view cannot run) is told; standard error in the
    // product.
    std::ostream* err = nullptr;
    DesktopSeams seams;
};

// The exit code of a run whose start window could not show its page.
inline constexpr int WEB_VIEW_FAILED_EXIT = 1;

// The program reaches the backend through these virtual calls alone: the module that implements them
// is loaded at run time (shell/windows/desktop_module.hpp), and `open` is called inside it.
class Desktop {
  public:
    // Opens the display; fails with the reason when none can be opened. Call on the main thread.
    [[nodiscard]] static std::expected<std::unique_ptr<Desktop>, std::string> open(App& app, Bridge& bridge,
                                                                                   DesktopOptions options);
    Desktop() = default;
    virtual ~Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The windows' backend, for the window services.
    [[nodiscard]] virtual std::shared_ptr<WindowBackend> backend() const = 0;
    // The native message dialogs (the start window's close confirmation).
    [[nodiscard]] virtual std::shared_ptr<Dialogs> dialogs() const = 0;
    // The services through which the windows' own events (close button, state changes) go.
    virtual void attach(WindowServices& services) = 0;

    // Starts the bridge, opens the start windows, calls the setup hook once, then runs the GTK loop
    // until an exit is requested. Gives the exit code, or what kept the application from running.
    [[nodiscard]] virtual std::expected<int, std::string> run(const SetupHook& setup) = 0;

    struct Impl;
};

// The module's one entry, looked up by this name when the program loads it: `Desktop::open`, its answer
// given in `opened`.
inline constexpr const char* DESKTOP_MODULE_ENTRY = "quorvanel_desktop_open";
using DesktopModuleEntry = void (*)(App& app, Bridge& bridge, DesktopOptions& options,
                                    std::expected<std::unique_ptr<Desktop>, std::string>& opened);

// True when `uri` belongs to the bridge's origin `origin` ("http://127.0.0.1:<port>"): the only
// pages a window may show.
[[nodiscard]] bool on_origin(std::string_view uri, std::string_view origin);

}  // namespace quorvanel::shell
