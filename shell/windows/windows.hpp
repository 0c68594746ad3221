#pragma once
// Windows by label for the interface: create with a route and options (a label that is open is
// focused, never doubled), the window states the pages ask and set, the page-driven close, and the
// lifecycle events "window://created", "window://destroyed" and "window://close-requested". A backend
// (headless pages, desktop windows) is told of each change; everything else is shared.

#include <nlohmann/json.hpp>

#include <atomic>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/core/app.hpp"
#include "shell/plugins/plugins.hpp"

namespace quorvanel::shell {

inline constexpr std::string_view WINDOW_CREATED_EVENT = "window://created";
inline constexpr std::string_view WINDOW_DESTROYED_EVENT = "window://destroyed";
inline constexpr std::string_view WINDOW_CLOSE_REQUESTED_EVENT = "window://close-requested";
inline constexpr std::string_view WINDOW_NOT_FOUND = "window not found";

struct WindowState {
    std::string route = "/";  // the interface route the page opens on, "/controller?type=kata"
    std::string title;
    bool visible = true;
    bool focused = true;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    // Ctrl with plus, minus or zero zooms the page (the operator and scoreboard windows have it).
    bool zoom_hotkeys = true;
};

// The backend's side: what the native windows (or the headless pages) do when a window opens,
// changes or goes. Called without any lock of the services held.
class WindowBackend {
  public:
    virtual ~WindowBackend() = default;
    virtual void opened(const Window& window, const WindowState& state) = 0;
    virtual void changed(const Window& window, const WindowState& state) = 0;
    virtual void closed(std::string_view label) = 0;
};

class WindowServices {
  public:
    WindowServices(App& app, std::shared_ptr<WindowBackend> backend);

    // Opens `label` on the state's route, or focuses it when it is open already.
    std::shared_ptr<Window> create(const std::string& label, WindowState state);
    // Takes a window the application opened itself (the start window) under the services.
    void adopt(const std::shared_ptr<Window>& window, WindowState state);

    [[nodiscard]] std::expected<WindowState, std::string> state(std::string_view label) const;
    // Applies `change` to an open window's state and tells the backend.
    [[nodiscard]] std::expected<void, std::string> update(std::string_view label, const std::function<void(WindowState&)>& change);
    [[nodiscard]] std::expected<void, std::string> focus(std::string_view label);
    // Raises the close request at the window's page, which destroys the window unless a handler
    // of its own keeps it.
    [[nodiscard]] std::expected<void, std::string> request_close(std::string_view label);
    [[nodiscard]] std::expected<void, std::string> destroy(std::string_view label);

    [[nodiscard]] std::vector<std::string> labels() const;

  private:
    void forget(std::string_view label);

    App& app_;
    std::shared_ptr<WindowBackend> backend_;
    mutable std::mutex mutex_;
    std::map<std::string, WindowState, std::less<>> states_;
    // The app's window-event hook outlives the services; it acts only while this is held.
    std::shared_ptr<WindowServices*> self_ = std::make_shared<WindowServices*>(this);
};

// The window, webview and event plugins' commands over the services.
void add_window_commands(PluginRouter& router, WindowServices& windows);
void add_event_commands(PluginRouter& router);

// Window creation options as the page sends them: {"label", "url", "title", "maximized", "focus",
// "fullscreen", "visible", "alwaysOnTop"}.
[[nodiscard]] std::expected<std::pair<std::string, WindowState>, std::string> read_window_options(
    const nlohmann::json& options);

// The headless backend: each window the interface opens is announced on a control stream as
// "window-opened" {"label", "address"} so that a browser opens it as a page, and "window-closed"
// {"label"} when it goes. A page whose event streams have all been gone for `page_gone_after` counts
// as closed by its user, and its window is destroyed; a window whose page never came stays.
class HeadlessWindows : public WindowBackend {
  public:
    using AddressOf = std::function<std::string(const Window&, std::string_view route)>;
    HeadlessWindows(App& app, AddressOf address, std::chrono::milliseconds page_gone_after = std::chrono::seconds(3));
    ~HeadlessWindows() override;

    // Call once the services exist; the watch destroys windows through them until `stop`.
    void watch_pages(WindowServices& services);
    void stop();

    void opened(const Window& window, const WindowState& state) override;
    void changed(const Window&, const WindowState&) override {}
    void closed(std::string_view label) override;

    // The announcements of the windows open now, then a receiver of every later one.
    [[nodiscard]] std::pair<std::vector<EmittedEvent>, Receiver<EmittedEvent>> subscribe() const;

  private:
    App& app_;
    AddressOf address_;
    std::chrono::milliseconds page_gone_after_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> open_;  // label -> address
    Sender<EmittedEvent> announcements_;
    std::atomic<bool> stopping_ = false;
    std::thread watcher_;
};

}  // namespace quorvanel::shell
