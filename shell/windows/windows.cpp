/*
 * Keeps a state record for each window label and carries changes from the plugin commands to the
 * backend. Creating a window opens it in the app, stores its state, tells the backend and then
 * emits the event; the cleanup runs from the app's Destroyed event. The headless backend turns
 * openings and closings into announcements, and its own thread destroys windows whose page has
 * gone. The records and the headless addresses have a mutex each, released before the backend is
 * called or an event is emitted.
 */
#include "shell/windows/windows.hpp"

#include <fmt/format.h>

#include <regex>

#include "runtime/log.hpp"

namespace quorvanel::shell {

namespace {

using namespace std::chrono_literals;

nlohmann::json label_payload(std::string_view label) {
    return {{"label", label}};
}

std::unexpected<std::string> not_found() {
    return std::unexpected(std::string(WINDOW_NOT_FOUND));
}

}  // namespace

WindowServices::WindowServices(App& app, std::shared_ptr<WindowBackend> backend)
    : app_(app), backend_(std::move(backend)) {
    // Cleanup hangs on the event and not on destroy(), so a window destroyed directly through the
    // app loses its record too.
    app_.on_window_event([self = std::weak_ptr(self_)](App&, Window& window, WindowEvent& event) {
        auto services = self.lock();
        if (services && event.kind == WindowEvent::Kind::Destroyed) (*services)->forget(window.label());
    });
}

// For a label that is already open the given state is dropped: its route, title and flags do not
// reach the open window.
std::shared_ptr<Window> WindowServices::create(const std::string& label, WindowState state) {
    if (auto open = app_.window(label)) {
        // One window per label: asking again brings the open one forward.
        (void)focus(label);
        return open;
    }
    auto window = app_.open_window(label);
    {
        std::lock_guard lock(mutex_);
        // A new focused window takes the flag from the others in the records only; the backend
        // gets no changed call for them.
        if (state.focused)
            for (auto& [_, other] : states_) other.focused = false;
        states_[label] = state;
    }
    if (backend_) backend_->opened(*window, state);
    app_.emit(std::string(WINDOW_CREATED_EVENT), label_payload(label));
    return window;
}

// Only stores the state: the backend is not told and no created event is emitted, so the headless
// backend does not announce or watch such a window.
void WindowServices::adopt(const std::shared_ptr<Window>& window, WindowState state) {
    std::lock_guard lock(mutex_);
    states_[window->label()] = std::move(state);
}

std::expected<WindowState, std::string> WindowServices::state(std::string_view label) const {
    // The app decides whether a window exists; a missing record alone is no error.
    if (!app_.window(label)) return not_found();
    std::lock_guard lock(mutex_);
    auto found = states_.find(label);
    // A window opened outside the services (a test's, an old start window) has the defaults.
    return found == states_.end() ? WindowState{} : found->second;
}

std::expected<void, std::string> WindowServices::update(std::string_view label,
                                                        const std::function<void(WindowState&)>& change) {
    auto window = app_.window(label);
    if (!window) return not_found();
    WindowState now;
    {
        std::lock_guard lock(mutex_);
        // A window without a record gets a default one here, and the change applies to that.
        auto& state = states_[std::string(label)];
        // Runs with the mutex held, so `change` must not call back into the services: the mutex is
        // not recursive and the call would deadlock.
        change(state);
        // The copy lets the backend be called after the lock is released.
        now = state;
    }
    if (backend_) backend_->changed(*window, now);
    return {};
}

std::expected<void, std::string> WindowServices::focus(std::string_view label) {
    if (!app_.window(label)) return not_found();
    {
        std::lock_guard lock(mutex_);
        // Clears the flag everywhere, then update sets it on this window. The lock has to end in
        // between because update takes the same mutex.
        for (auto& [name, state] : states_) state.focused = false;
    }
    return update(label, [](WindowState& s) {
        s.focused = true;
        // Focusing a hidden window also shows it.
        s.visible = true;
    });
}

std::expected<void, std::string> WindowServices::request_close(std::string_view label) {
    if (!app_.emit_to(label, std::string(WINDOW_CLOSE_REQUESTED_EVENT), label_payload(label))) return not_found();
    return {};
}

std::expected<void, std::string> WindowServices::destroy(std::string_view label) {
    if (!app_.window(label)) return not_found();
    app_.destroy_window(label);
    return {};
}

std::vector<std::string> WindowServices::labels() const {
    std::vector<std::string> labels;
    for (const auto& window : app_.windows()) labels.push_back(window->label());
    return labels;
}

void WindowServices::forget(std::string_view label) {
    {
        std::lock_guard lock(mutex_);
        // Erased through the iterator because find accepts a string_view in this map. A window may
        // have no record, and the backend and the pages are told even then.
        if (auto found = states_.find(label); found != states_.end()) states_.erase(found);
    }
    if (backend_) backend_->closed(label);
    app_.emit(std::string(WINDOW_DESTROYED_EVENT), label_payload(label));
}

// Only a bad label or route is an error. Other options that are absent or of the wrong type are
// passed over and keep the defaults of WindowState, so {"label": "a", "visible": "no"} gives a
// visible window.
std::expected<std::pair<std::string, WindowState>, std::string> read_window_options(const nlohmann::json& options) {
    if (!options.is_object()) return std::unexpected(std::string("window options must be a JSON object"));
    auto label = string_arg(options, "label");
    if (!label) return std::unexpected(label.error());
    // Labels name windows in events and addresses; keep them to the characters a label can hold.
    static const std::regex label_form("[A-Za-z0-9_/:-]{1,64}");
    // The whole label must match, so an empty one or one of 65 characters fails; the message
    // quotes at most 64 characters.
    if (!std::regex_match(*label, label_form))
        return std::unexpected(fmt::format("invalid window label `{}`", label->substr(0, 64)));
    WindowState state;
    auto text = [&](const char* key, std::string& into) {
        if (auto found = options.find(key); found != options.end() && found->is_string()) into = *found;
    };
    auto flag = [&](const char* key, bool& into) {
        if (auto found = options.find(key); found != options.end() && found->is_boolean()) into = *found;
    };
    text("url", state.route);
    text("title", state.title);
    flag("visible", state.visible);
    flag("focus", state.focused);
    flag("maximized", state.maximized);
    flag("fullscreen", state.fullscreen);
    flag("alwaysOnTop", state.always_on_top);
    flag("zoomHotkeysEnabled", state.zoom_hotkeys);
    // An interface route, never another origin: the page is always one of the application's own.
    if (state.route.find("://") != std::string::npos || state.route.starts_with("//"))
        return std::unexpected(fmt::format("a window opens an interface route, not `{}`", state.route.substr(0, 200)));
    // "controller?type=kata" becomes "/controller?type=kata", and an empty url becomes "/". The
    // headless backend relies on this first slash when it cuts one character off the route.
    if (!state.route.starts_with('/')) state.route.insert(0, "/");
    return std::pair{std::move(*label), std::move(state)};
}

void add_window_commands(PluginRouter& router, WindowServices& windows) {
    using Getter = bool WindowState::*;
    // Each command is paired with the member it reads, so one handler body serves all five. The
    // handlers copy the member pointer, as this table ends with the function.
    const std::vector<std::pair<std::string_view, Getter>> getters = {
        {"is_fullscreen", &WindowState::fullscreen}, {"is_maximized", &WindowState::maximized},
        {"is_visible", &WindowState::visible},       {"is_focused", &WindowState::focused},
        {"is_always_on_top", &WindowState::always_on_top}};
    for (const auto& [command, member] : getters)
        router.add("window", command, [&windows, member](PluginCall& call) -> PluginResult {
            auto state = windows.state(target_label(call));
            if (!state) return std::unexpected(state.error());
            return (*state).*member;
        });
    const std::vector<std::pair<std::string_view, Getter>> setters = {
        {"set_fullscreen", &WindowState::fullscreen}, {"set_always_on_top", &WindowState::always_on_top}};
    for (const auto& [command, member] : setters)
        router.add("window", command, [&windows, member](PluginCall& call) -> PluginResult {
            auto value = bool_arg(call.args, "value");
            if (!value) return std::unexpected(value.error());
            // The value can be captured by reference because update runs the change before it
            // returns.
            auto done = windows.update(target_label(call), [&](WindowState& s) { s.*member = *value; });
            if (!done) return std::unexpected(done.error());
            return nullptr;
        });
    auto action = [&](std::string_view command, std::function<std::expected<void, std::string>(const std::string&)> run) {
        router.add("window", command, [run = std::move(run)](PluginCall& call) -> PluginResult {
            auto done = run(target_label(call));
            if (!done) return std::unexpected(done.error());
            return nullptr;
        });
    };
    // Wraps a state change as an action on a label, so that it goes through update and reaches the
    // backend.
    auto change = [&](std::function<void(WindowState&)> how) {
        return [&windows, how = std::move(how)](const std::string& label) { return windows.update(label, how); };
    };
    action("set_focus", [&windows](const std::string& label) { return windows.focus(label); });
    action("maximize", change([](WindowState& s) { s.maximized = true; }));
    // The flag is read and flipped under the services' lock, so two toggles at once cannot lose
    // one.
    action("internal_toggle_maximize", change([](WindowState& s) { s.maximized = !s.maximized; }));
    action("show", change([](WindowState& s) { s.visible = true; }));
    // A hidden window cannot keep the focus; showing it again does not give the focus back.
    action("hide", change([](WindowState& s) {
               s.visible = false;
               s.focused = false;
           }));
    action("close", [&windows](const std::string& label) { return windows.request_close(label); });
    action("destroy", [&windows](const std::string& label) { return windows.destroy(label); });

    router.add("window", "get_all_windows", [&windows](PluginCall&) -> PluginResult { return windows.labels(); });
    router.add("window", "title", [&windows](PluginCall& call) -> PluginResult {
        auto state = windows.state(target_label(call));
        if (!state) return std::unexpected(state.error());
        return state->title;
    });
    router.add("webview", "get_all_webviews", [&windows](PluginCall&) -> PluginResult { return windows.labels(); });
    router.add("webview", "create_webview_window", [&windows](PluginCall& call) -> PluginResult {
        auto options = call.args.find("options");
        if (options == call.args.end()) return std::unexpected(std::string("missing argument `options`"));
        auto read = read_window_options(*options);
        if (!read) return std::unexpected(read.error());
        // The page gets null whether a window was created or an open one was focused.
        windows.create(read->first, std::move(read->second));
        return nullptr;
    });
}

namespace {

// Event names travel in the event stream's "event:" line: only characters that cannot end or split
// a line.
[[nodiscard]] std::expected<std::string, std::string> event_name(const nlohmann::json& args) {
    auto name = string_arg(args, "event");
    if (!name) return name;
    static const std::regex form("[A-Za-z0-9/:_-]{1,128}");
    if (!std::regex_match(*name, form))
        return std::unexpected(std::string(
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
    return name;
}

}  // namespace

void add_event_commands(PluginRouter& router) {
    router.add("event", "emit", [](PluginCall& call) -> PluginResult {
        auto name = event_name(call.args);
        if (!name) return std::unexpected(name.error());
        // An event without a payload is sent with JSON null.
        call.app.emit(*name, call.args.value("payload", nlohmann::json()));
        return nullptr;
    });
    router.add("event", "emit_to", [](PluginCall& call) -> PluginResult {
        auto name = event_name(call.args);
        if (!name) return std::unexpected(name.error());
        auto target = call.args.find("target");
        std::string label;
        // The target is either the label itself or an object with a "label"; an object without one
        // gives an empty label.
        if (target != call.args.end() && target->is_string()) label = *target;
        else if (target != call.args.end() && target->is_object()) label = target->value("label", "");
        else return std::unexpected(std::string("missing argument `target`"));
        // An event for a window that is not open reaches nobody, as for any window without a page.
        call.app.emit_to(label, *name, call.args.value("payload", nlohmann::json()));
        return nullptr;
    });
    // Shared by every copy of the handler, so the ids stay distinct: fetch_add returns the old
    // value, giving 1, then 2, then 3.
    auto next_id = std::make_shared<std::atomic<std::int64_t>>(1);
    router.add("event", "listen", [next_id](PluginCall& call) -> PluginResult {
        auto name = event_name(call.args);
        if (!name) return std::unexpected(name.error());
        return next_id->fetch_add(1);
    });
    // Only the name is checked: listen keeps no record of its ids, so there is nothing to remove.
    router.add("event", "unlisten", [](PluginCall& call) -> PluginResult {
        auto name = event_name(call.args);
        if (!name) return std::unexpected(name.error());
        return nullptr;
    });
}

// Only the sending half of the channel is kept; subscribers get receivers of their own from it.
HeadlessWindows::HeadlessWindows(App& app, AddressOf address, std::chrono::milliseconds page_gone_after)
    : app_(app),
      address_(std::move(address)),
      page_gone_after_(page_gone_after),
      announcements_(broadcast<EmittedEvent>(FEED_CAPACITY).first) {}

// A thread that is still joinable when destroyed ends the process, so the watcher is joined first.
HeadlessWindows::~HeadlessWindows() {
    stop();
}

// The watcher sees the flag after its current sleep or round, so this can block briefly. A second
// call finds nothing to join. It must not run on the watcher thread, which would be joining
// itself, and the services given to watch_pages must live until it returns.
void HeadlessWindows::stop() {
    stopping_ = true;
    if (watcher_.joinable()) watcher_.join();
}

void HeadlessWindows::opened(const Window& window, const WindowState& state) {
    // The address function gets the route without its first slash: "/controller?type=kata" is
    // passed as "controller?type=kata", and "/" as an empty route.
    auto address = address_(window, std::string_view(state.route).substr(1));
    {
        std::lock_guard lock(mutex_);
        open_[window.label()] = address;
    }
    // Nobody follows the windows when no test or launcher listens; the announcement then goes nowhere.
    (void)announcements_.send(
        EmittedEvent{"window-opened", dump_json({{"label", window.label()}, {"address", address}})});
}

void HeadlessWindows::closed(std::string_view label) {
    {
        std::lock_guard lock(mutex_);
        auto found = open_.find(label);
        // A window that was never announced, such as an adopted one, gets no closing announcement
        // either.
        if (found == open_.end()) return;
        open_.erase(found);
    }
    (void)announcements_.send(EmittedEvent{"window-closed", dump_json(label_payload(label))});
}

std::pair<std::vector<EmittedEvent>, Receiver<EmittedEvent>> HeadlessWindows::subscribe() const {
    // The lock spans both the list and the subscription. A window is added to the map before its
    // announcement is sent, so one opening at this moment may appear in both, but it cannot fall
    // between them.
    std::lock_guard lock(mutex_);
    std::vector<EmittedEvent> now;
    for (const auto& [label, address] : open_)
        now.push_back({"window-opened", dump_json({{"label", label}, {"address", address}})});
    return {std::move(now), announcements_.subscribe()};
}

void HeadlessWindows::watch_pages(WindowServices& services) {
    watcher_ = std::thread([this, &services] {
        struct Seen {
            bool connected = false;
            std::chrono::steady_clock::time_point last;
            std::uint64_t opened = 0;
        };
        // Used by this thread alone, so it needs no lock.
        std::map<std::string, Seen, std::less<>> pages;
        while (!stopping_) {
            std::this_thread::sleep_for(100ms);
            // Labels are copied so the lock is free during the round: destroying a window can lead
            // back to closed(), which takes the same mutex.
            std::vector<std::string> labels;
            {
                std::lock_guard lock(mutex_);
                for (const auto& [label, _] : open_) labels.push_back(label);
            }
            auto now = std::chrono::steady_clock::now();
            // Records of closed windows are dropped, so a label used again later starts as never
            // connected.
            std::erase_if(pages, [&](const auto& page) { return std::ranges::find(labels, page.first) == labels.end(); });
            for (const auto& label : labels) {
                auto window = app_.window(label);
                // The window may have gone since the labels were copied.
                if (!window) continue;
                auto& seen = pages[label];
                // A stream open now, or one that opened and ended since the last look.
                auto opened = window->streams_opened();
                // A reload opens a new stream, which renews the time. With the default of three
                // seconds, a page last seen at 10.0 s is given up in the first round at or after
                // 13.0 s; one that never connected is not timed at all.
                if (window->listeners() > 0 || opened != seen.opened) {
                    seen = {true, now, opened};
                } else if (seen.connected && now - seen.last >= page_gone_after_) {
                    runtime::logger("shell::windows")
                        ->info("the page of window {} has gone; the window is destroyed", label);
                    // This ends the record that `seen` refers to, so `seen` must not be used after
                    // it.
                    pages.erase(label);
                    (void)services.destroy(label);
                }
            }
        }
    });
}

}  // namespace quorvanel::shell
