/*
 * Turns requested window states into real GTK windows and reports what happens to those windows
 * back as state. Calls from other threads are queued on the main loop, where they create, change
 * or destroy entries of one map keyed by label. GTK and WebKit signals travel the other way: each
 * handler gets the window's record, and closes and state changes pass from there to the attached
 * services. Services must be attached before the loop runs, because without them close requests
 * are dropped and state changes stay local. The exit request, a failed start window and an open
 * question all meet in the code that runs the loop.
 */
#include "shell/windows/desktop/desktop.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "runtime/log.hpp"
#include "shell/plugins/file_plugins.hpp"

namespace quorvanel::shell {

namespace {

#ifdef NDEBUG
// Decides both the inspector setting and whether a page's context menu appears, so a release build
// has neither.
constexpr bool DEVELOPER_TOOLS = false;
#else
constexpr bool DEVELOPER_TOOLS = true;
#endif

// A window the interface opens starts at this size until it is maximized.
constexpr int DEFAULT_WIDTH = 1024;
constexpr int DEFAULT_HEIGHT = 768;
// Zoom moves by a factor, so one step in and one out return to the same level, except at a limit:
// 2.9 goes in to 3.0, not 3.19, and the next step out gives about 2.73.
constexpr double ZOOM_STEP = 1.1;
constexpr double ZOOM_MIN = 0.3;
constexpr double ZOOM_MAX = 3.0;
// How long after a page has loaded the next window's web view starts its web process: late
// enough not to slow that page's own start.
constexpr guint SPARE_VIEW_DELAY_MS = 1000;

// Runs `work` on the GTK main loop, in the order queued.
void on_main_loop(std::function<void()> work) {
    // The task lives on the heap because the caller returns before it runs. GLib calls the second
    // lambda when it drops the source, which frees the task after its single run.
    auto* task = new std::function<void()>(std::move(work));
    // Default priority instead of the lower one idle work normally gets, so a busy stream of
    // redraws does not hold window work back. Sources of equal priority run in the order they were
    // added.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Addresses a link may hand to the system's opener: the ones the opener plugin admits.
bool opener_takes(std::string_view uri) {
    std::string lower(uri.substr(0, 8));
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char above 127 can be.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:") ||
           lower.starts_with("tel:");
}

}  // namespace

// One open window. The signal handlers hold its raw address as their data, so the record must not
// move and must outlive its connections; destroy_native cuts those before the record is freed.
struct NativeWindow {
    Desktop::Impl* desktop = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // The state last asked of the window or reported by it. apply compares new states with it, and
    // reflect updates it from window events.
    WindowState applied;
    bool zoom_hotkeys = false;
    bool start_window = false;
    // Set when a load first finishes and not cleared by a reload, so it separates a start window
    // that never showed its page from one whose web process died later.
    bool loaded = false;
    bool painted = false;
};

// Everything that GtkDesktop, the dialogs and the exit watcher share. They hold it by shared_ptr,
// so a dialogs object or a backend handle can outlive the desktop object.
struct Desktop::Impl : WindowBackend {
    Impl(App& app, Bridge& bridge, DesktopOptions options)
        : app(app), bridge(bridge), options(std::move(options)), main_thread(std::this_thread::get_id()) {}

    App& app;
    Bridge& bridge;
    DesktopOptions options;
    // Taken when the object is built, so that has to happen on the thread that later runs the
    // loop. The dialogs compare against it to choose between showing directly and queueing.
    std::thread::id main_thread;
    // Main thread only from here on.
    WindowServices* services = nullptr;
    // The records are held by pointer so that their addresses stay fixed while the map changes.
    std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> windows;
    // Set only while show_message waits for an answer. The exit path uses it to dismiss the
    // question, and a simulated press uses it to check that its dialog is still there.
    GtkDialog* open_dialog = nullptr;
    // The web view the next window takes, its web process already started: starting one is most
    // of the time a new window takes to show its page. Held by our own reference, in no window.
    WebKitWebView* spare = nullptr;
    // The pending timer's id, or 0 when none is pending; this keeps a second timer from being
    // started.
    guint spare_timer = 0;
    std::atomic<bool> loop_ended = false;  // read by the threads that ask for a dialog
    // The first fatal reason, which run prints after the loop has ended.
    std::optional<std::string> fatal;

    // WindowBackend, called from any thread.
    void opened(const Window& window, const WindowState& state) override {
        // The route must not be empty: its first character, the slash, is cut off, so "/stats" is
        // passed on as "stats" and "/" as an empty path.
        auto address = bridge.window_address(window, std::string_view(state.route).substr(1));
        // Label, address and state are captured by value, since the references passed in need not
        // last until the task runs.
        on_main_loop([this, label = window.label(), address, state] { open_native(label, address, state); });
    }
    void changed(const Window& window, const WindowState& state) override {
        on_main_loop([this, label = window.label(), state] {
            // The window is looked up when the task runs, not when it is queued: an earlier task
            // may have destroyed it, and the change is then dropped.
            if (auto found = windows.find(label); found != windows.end()) apply(*found->second, state);
        });
    }
    void closed(std::string_view label) override {
        on_main_loop([this, label = std::string(label)] { destroy_native(label); });
    }

    // Gives a pointer into the options, which stay unchanged after construction, or null for a
    // window that is not a start window.
    [[nodiscard]] const DesktopStartWindow* start_config(std::string_view label) const {
        auto found = std::ranges::find(options.start_windows, label, &DesktopStartWindow::label);
        return found == options.start_windows.end() ? nullptr : &*found;
    }

    void open_native(const std::string& label, const std::string& address, const WindowState& state);
    WebKitWebView* take_view();
    void prepare_spare();
    void drop_spare();
    void apply(NativeWindow& native, const WindowState& state);
    void destroy_native(const std::string& label);
    void observe(const NativeWindow& native) const;
    void close_requested(NativeWindow& native);
    void reflect(NativeWindow& native, const std::function<void(WindowState&)>& change);
    void fail(const NativeWindow& native, const std::string& why);
    DialogAnswer show_message(const MessageDialog& dialog);
};

namespace {

// GTK destroys a window after this event unless the handler returns TRUE, so the event counts only
// as a request.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    native->desktop->close_requested(*native);
    // The window goes only through the services, once its page (or the confirmation) agrees.
    return TRUE;
}

// Handles the zoom keys before the page sees them. TRUE consumes the key; FALSE passes it on, so
// other Ctrl shortcuts still reach the page.
gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    // Ctrl alone: Ctrl+Alt combinations (the scoreboard's full-screen key) belong to the page.
    if (!native->zoom_hotkeys || (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != GDK_CONTROL_MASK)
        return FALSE;
    double zoom = webkit_web_view_get_zoom_level(native->view);
    switch (key->keyval) {
        // The equal sign is included so that zooming in works without Shift on layouts where plus
        // shares its key. Two presses from 1.00 give 1.21.
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            zoom = std::min(ZOOM_MAX, zoom * ZOOM_STEP);
            break;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            zoom = std::max(ZOOM_MIN, zoom / ZOOM_STEP);
            break;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            zoom = 1.0;
            break;
        default:
            return FALSE;
    }
    webkit_web_view_set_zoom_level(native->view, zoom);
    native->desktop->observe(*native);
    return TRUE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    auto changed = event->changed_mask;
    bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    bool above = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    // Only what the window manager changed: a state still on its way from a page's call stays.
    native->desktop->reflect(*native, [&](WindowState& s) {
        // The mask matters: if a page has asked for full screen and an event about another flag
        // arrives first, its full-screen bit is still clear. Copying that bit would undo the
        // request.
        if (changed & GDK_WINDOW_STATE_FULLSCREEN) s.fullscreen = fullscreen;
        if (changed & GDK_WINDOW_STATE_MAXIMIZED) s.maximized = maximized;
        if (changed & GDK_WINDOW_STATE_ABOVE) s.always_on_top = above;
    });
    return FALSE;
}

// A "notify" handler: the object, the changed property's description (unused) and our data.
void on_active(GObject*, gpointer, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    bool active = gtk_window_is_active(GTK_WINDOW(native->window));
    native->desktop->reflect(*native, [active](WindowState& s) { s.focused = active; });
}

// Arrives when the window moves or is resized. Neither is passed to the services; only the
// observer hears of it.
gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    native->desktop->observe(*native);
    return FALSE;
}

void on_map(GtkWidget*, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    native->desktop->observe(*native);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    // Ending the process at commit, before the load finishes, leaves `loaded` false, so
    // on_web_process_gone takes the fatal path instead of reloading.
    if (event == WEBKIT_LOAD_COMMITTED && native->start_window &&
        native->desktop->options.seams.end_start_web_processes)
        webkit_web_view_terminate_web_process(native->view);
    if (event != WEBKIT_LOAD_FINISHED) return;
    native->loaded = true;
    native->desktop->observe(*native);
    // Asked after every finished load; prepare_spare does nothing when a spare exists or is
    // already on its way.
    native->desktop->prepare_spare();
}

// Connected to run after the view's own drawing, so the first call with `loaded` set means the
// loaded page has been drawn. Later draws change nothing.
gboolean on_draw(GtkWidget*, cairo_t*, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    if (native->loaded && !native->painted) {
        native->painted = true;
        native->desktop->observe(*native);
    }
    return FALSE;
}

void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                      : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                           : "was ended";
    // A start window that never showed its page has no page to come back to: the program cannot be
    // used, so it says so and ends instead of showing an empty window.
    if (native->start_window && !native->loaded)
        return native->desktop->fail(*native, fmt::format("its web process {}", why));
    runtime::logger("shell::windows::desktop")
        ->error("the web process of window {} {}; loading its page again", native->label, why);
    webkit_web_view_reload(view);
}

// Decides where a navigation may go. FALSE leaves the decision to WebKit, which goes ahead; TRUE
// means it was settled here.
gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                   gpointer data) {
    auto* native = static_cast<NativeWindow*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    // The cast holds only for the two navigation types, which is why response decisions have
    // already been passed on above.
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The two about: addresses are what empty and inline frames load, so refusing them would break
    // frames inside the application's own pages.
    bool own =
        on_origin(uri, native->desktop->bridge.origin()) || uri == "about:blank" || uri == "about:srcdoc";
    // A window shows the application's own pages only, and opens no second web view of its own.
    if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    webkit_policy_decision_ignore(decision);
    // The user gesture is required so that a page's script cannot start the opener by itself. A
    // clicked "mailto:" link is ignored in the view and given to the opener, while an own page
    // asking for a new window is just ignored.
    if (!own && opener_takes(uri) && webkit_navigation_action_is_user_gesture(action)) {
        if (auto run = spawn_detached(native->desktop->options.opener_program, uri); !run)
            runtime::logger("shell::windows::desktop")
                ->error("cannot open {}: {}", uri.substr(0, 200), run.error());
    }
    return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return DEVELOPER_TOOLS ? FALSE : TRUE;
}

}  // namespace

// The spare view, its web process started on a blank page, or else a new one; with a reference of
// the caller's own either way. The window that takes it loads its own page.
WebKitWebView* Desktop::Impl::take_view() {
    // The spare is handed out once. The next finished load schedules another, and a window opened
    // before that one is ready gets a fresh view.
    auto* view = spare;
    spare = nullptr;
    // A new widget starts with a floating reference; sinking it makes the reference ours, matching
    // the one already held on a spare.
    return view ? view : WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
}

void Desktop::Impl::prepare_spare() {
    if (loop_ended || spare || spare_timer != 0) return;
    spare_timer = g_timeout_add(
        SPARE_VIEW_DELAY_MS,
        [](gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            // Cleared first, because the source ends with this call and drop_spare must not remove
            // an id that GLib no longer knows.
            impl->spare_timer = 0;
            if (impl->loop_ended || impl->spare) return G_SOURCE_REMOVE;
            impl->spare = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
            // Creating the view is not enough; loading a page, even a blank one, is what gets the
            // web process started.
            webkit_web_view_load_uri(impl->spare, "about:blank");
            return G_SOURCE_REMOVE;
        },
        this);
}

void Desktop::Impl::drop_spare() {
    if (spare_timer != 0) g_source_remove(spare_timer);
    spare_timer = 0;
    if (!spare) return;
    // The spare sits in no container, so nothing else would destroy it. Our reference keeps the
    // object valid until the unref that follows.
    gtk_widget_destroy(GTK_WIDGET(spare));
    g_object_unref(spare);
    spare = nullptr;
}

void Desktop::Impl::open_native(const std::string& label, const std::string& address,
                                const WindowState& state) {
    // A label already in use keeps its existing window, and nothing opens once the loop has ended.
    if (loop_ended || windows.contains(label)) return;
    auto native = std::make_unique<NativeWindow>();
    auto* n = native.get();
    n->desktop = this;
    n->label = label;
    const auto* config = start_config(label);
    n->start_window = config != nullptr;
    // For a start window the configuration decides, whatever the given state says.
    n->zoom_hotkeys = config ? config->zoom_hotkeys : state.zoom_hotkeys;

    n->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(n->window);
    gtk_window_set_title(window, !state.title.empty() ? state.title.c_str() : options.product_name.c_str());
    gtk_window_set_default_size(window, config ? config->width : DEFAULT_WIDTH,
                                config ? config->height : DEFAULT_HEIGHT);
    // The start window takes a view of its own: the spare is made once a page has loaded.
    n->view = n->start_window ? WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())) : take_view();
    auto* settings = webkit_web_view_get_settings(n->view);
    webkit_settings_set_enable_developer_extras(settings, DEVELOPER_TOOLS);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    gtk_container_add(GTK_CONTAINER(n->window), GTK_WIDGET(n->view));
    g_object_unref(n->view);  // the window holds it
    // The page takes the keys from the start, without a click into it first.
    gtk_widget_grab_focus(GTK_WIDGET(n->view));
    // Added before the address is loaded, so that it is in place when the document starts.
    if (!options.seams.page_script.empty()) {
        auto* script =
            webkit_user_script_new(options.seams.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(n->view), script);
        webkit_user_script_unref(script);
    }

    // All handlers are connected before the load and the first showing, so no early event is
    // missed. They work on the record directly and need no map entry, which is added only at the
    // end.
    g_signal_connect(n->window, "delete-event", G_CALLBACK(on_delete), n);
    g_signal_connect(n->window, "key-press-event", G_CALLBACK(on_key), n);
    g_signal_connect(n->window, "window-state-event", G_CALLBACK(on_window_state), n);
    g_signal_connect(n->window, "notify::is-active", G_CALLBACK(on_active), n);
    g_signal_connect(n->window, "configure-event", G_CALLBACK(on_configure), n);
    g_signal_connect(n->window, "map", G_CALLBACK(on_map), n);
    g_signal_connect(n->view, "load-changed", G_CALLBACK(on_load), n);
    g_signal_connect_after(n->view, "draw", G_CALLBACK(on_draw), n);
    g_signal_connect(n->view, "web-process-terminated", G_CALLBACK(on_web_process_gone), n);
    g_signal_connect(n->view, "decide-policy", G_CALLBACK(on_policy), n);
    g_signal_connect(n->view, "context-menu", G_CALLBACK(on_context_menu), n);

    // Asked before the window is presented, so that it can appear in this state rather than change
    // after it is shown.
    if (state.maximized) gtk_window_maximize(window);
    if (state.fullscreen) gtk_window_fullscreen(window);
    gtk_window_set_keep_above(window, state.always_on_top);
    // With `focused` false the window may appear without taking the keyboard from the one in use.
    gtk_window_set_focus_on_map(window, state.focused);
    webkit_web_view_load_uri(n->view, address.c_str());
    // The view is shown even when the window stays hidden; only the window's own visibility
    // follows the state.
    gtk_widget_show(GTK_WIDGET(n->view));
    if (state.visible) gtk_window_present(window);
    n->applied = state;
    windows.emplace(label, std::move(native));
    if (options.seams.opened) options.seams.opened(label, address);
}

// Sends the window only the differences from `applied`. If the window manager has maximized it and
// the same state then arrives through changed, nothing is different and no call is made.
void Desktop::Impl::apply(NativeWindow& native, const WindowState& state) {
    auto* window = GTK_WINDOW(native.window);
    auto& was = native.applied;
    // An empty title means no new title, so the window keeps the one it shows.
    if (state.title != was.title && !state.title.empty()) gtk_window_set_title(window, state.title.c_str());
    if (state.maximized != was.maximized)
        state.maximized ? gtk_window_maximize(window) : gtk_window_unmaximize(window);
    if (state.fullscreen != was.fullscreen)
        state.fullscreen ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
    if (state.always_on_top != was.always_on_top) gtk_window_set_keep_above(window, state.always_on_top);
    if (!state.visible && was.visible) gtk_widget_hide(native.window);
    // Showing or focusing brings the window to the front; the window manager decides the rest.
    if ((state.visible && !was.visible) || (state.focused && !was.focused)) gtk_window_present(window);
    was = state;
}

// Removes one window for good; an unknown label is ignored, so closing twice does no harm.
void Desktop::Impl::destroy_native(const std::string& label) {
    auto found = windows.find(label);
    if (found == windows.end()) return;
    // The record is moved out so that it lives to the end of this function, while lookups no
    // longer find it. `label` may be the map's own key, as in the destructor's loop, so it must
    // not be read after the erase.
    auto native = std::move(found->second);
    windows.erase(found);
    // Destroying a window emits signals of its own; with the handlers cut first, none of them runs
    // on a window being torn down.
    g_signal_handlers_disconnect_by_data(native->view, native.get());
    g_signal_handlers_disconnect_by_data(native->window, native.get());
    gtk_widget_destroy(native->window);
}

void Desktop::Impl::observe(const NativeWindow& native) const {
    if (!options.seams.observe) return;
    auto* window = GTK_WINDOW(native.window);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    auto* gdk = gtk_widget_get_window(native.window);
    // A window not yet realized has no GDK window, and its flags then all read as 0.
    auto flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    options.seams.observe(
        fmt::format("{} mapped={:d} size={}x{} maximized={:d} fullscreen={:d} focused={:d} above={:d} "
                    "zoom={:.2f} loaded={:d} "
                    "painted={:d} title={}",
                    native.label, gtk_widget_get_mapped(native.window), width, height,
                    (flags & GDK_WINDOW_STATE_MAXIMIZED) != 0, (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0,
                    gtk_window_is_active(window) != 0, (flags & GDK_WINDOW_STATE_ABOVE) != 0,
                    webkit_web_view_get_zoom_level(native.view), native.loaded, native.painted,
                    gtk_window_get_title(window)));
}

// Carries a change that has already happened on screen into the records. `change` can run on
// several states in turn, so it must only set fields to fixed values, not toggle or count.
void Desktop::Impl::reflect(NativeWindow& native, const std::function<void(WindowState&)>& change) {
    // Updated before the services are told, so that a state they send back compares equal in
    // apply.
    change(native.applied);
    observe(native);
    if (!services) return;
    auto now = services->state(native.label);
    if (!now) return;
    // A copy, used only to learn whether the change gains focus. Only on_active sets `focused`,
    // and it sets nothing else, so taking the focus call loses no other field.
    auto wanted = *now;
    change(wanted);
    // What the window already is needs no call back into it; only the services learn of it.
    if (wanted.focused && !now->focused)
        (void)services->focus(native.label);
    else
        (void)services->update(native.label, change);
}

void Desktop::Impl::close_requested(NativeWindow& native) {
    // Before attach and after run has ended there is no one to ask, and the window stays open.
    if (!services) return;
    if (native.start_window) {
        // The application's own guard decides (the start window asks for confirmation).
        app.request_close(native.label);
        return;
    }
    auto window = app.window(native.label);
    if (!window) return;
    // The close is the page's: it may keep its window. A page that is not there (still loading,
    // or failed) cannot answer, and the window would never go: it is destroyed at once.
    if (window->listeners() > 0)
        (void)services->request_close(native.label);
    else
        (void)services->destroy(native.label);
}

void Desktop::Impl::fail(const NativeWindow& native, const std::string& why) {
    // Several start windows can fail in one run; the first reason is kept and the exit is
    // requested once.
    if (fatal) return;
    fatal = fmt::format("the web view of window {} could not show its page: {}", native.label, why);
    runtime::logger("shell::windows::desktop")->error("{}", *fatal);
    app.request_exit(WEB_VIEW_FAILED_EXIT);
}

// Shows the question and waits for its answer; main thread only. It is modal to the window
// labelled "main", or has no parent when that window is not open.
DialogAnswer Desktop::Impl::show_message(const MessageDialog& message) {
    GtkWindow* parent = nullptr;
    if (auto main = windows.find("main"); main != windows.end()) parent = GTK_WINDOW(main->second->window);
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    auto* widget =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", message.message.c_str());
    auto* dialog = GTK_DIALOG(widget);
    gtk_window_set_title(GTK_WINDOW(widget), message.title.c_str());
    // Labels are shown as given: no underscore becomes a mnemonic.
    auto button = [&](const std::string& label, int response) {
        auto* b = gtk_dialog_add_button(dialog, label.c_str(), response);
        gtk_button_set_use_underline(GTK_BUTTON(b), FALSE);
        gtk_button_set_label(GTK_BUTTON(b), label.c_str());
    };
    button(message.cancel_label, GTK_RESPONSE_NO);
    button(message.ok_label, GTK_RESPONSE_YES);
    // Pressing Enter at once declines, so accepting takes a deliberate choice.
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_NO);
    if (options.seams.dialog_shown) {
        struct Shown {
            Impl* impl;
            GtkDialog* dialog;
            MessageDialog message;
        };
        // The connection owns the Shown record and frees it with the dialog. The press callback
        // therefore copies the two pointers it needs, as it may be called later and from another
        // thread.
        g_signal_connect_data(
            widget, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                auto* shown = static_cast<Shown*>(data);
                auto* impl = shown->impl;
                impl->options.seams.dialog_shown(shown->message, [impl, dialog = shown->dialog](bool accept) {
                    on_main_loop([impl, dialog, accept] {
                        // Pressed only while that dialog is still the one on screen.
                        if (impl->open_dialog != dialog) return;
                        auto* b = gtk_dialog_get_widget_for_response(
                            dialog, accept ? GTK_RESPONSE_YES : GTK_RESPONSE_NO);
                        if (b) gtk_button_clicked(GTK_BUTTON(b));
                    });
                });
            }),
            new Shown{this, dialog, message},
            [](gpointer data, GClosure*) { delete static_cast<Shown*>(data); }, GConnectFlags(0));
    }
    // Set before the dialog runs, because the map signal fires inside that call and a press may
    // follow at once.
    open_dialog = dialog;
    // Runs a loop of its own, so queued window work and the exit request are still handled while
    // the question waits.
    int response = gtk_dialog_run(dialog);
    open_dialog = nullptr;
    gtk_widget_destroy(widget);
    // Any other response, such as closing the dialog or the delete event sent at exit, counts as
    // dismissed rather than declined.
    return response == GTK_RESPONSE_YES  ? DialogAnswer::Accepted
           : response == GTK_RESPONSE_NO ? DialogAnswer::Declined
                                         : DialogAnswer::Dismissed;
}

namespace {

// The native dialogs: shown by the main loop, whichever thread asks.
class NativeDialogs : public Dialogs {
  public:
    explicit NativeDialogs(std::shared_ptr<Desktop::Impl> impl) : impl_(std::move(impl)) {}

    DialogAnswer show_message(const MessageDialog& dialog) override {
        // The main thread must show the dialog itself: waiting for a queued task here would block
        // the loop that has to run it.
        if (std::this_thread::get_id() == impl_->main_thread) {
            if (impl_->loop_ended) return DialogAnswer::Dismissed;
            return impl_->show_message(dialog);
        }
        // Shared because the asking thread may give up and return while the queued task still
        // holds the promise and sets it later.
        auto answer = std::make_shared<std::promise<DialogAnswer>>();
        auto future = answer->get_future();
        on_main_loop([impl = impl_, dialog, answer] {
            answer->set_value(impl->loop_ended ? DialogAnswer::Dismissed : impl->show_message(dialog));
        });
        // A loop that has ended runs no more work: the question then counts as dismissed.
        while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            if (impl_->app.exit_code()) return DialogAnswer::Dismissed;
        return future.get();
    }

  private:
    std::shared_ptr<Desktop::Impl> impl_;
};

// The backend the program holds: GTK windows over one Impl.
class GtkDesktop final : public Desktop {
  public:
    explicit GtkDesktop(std::shared_ptr<Impl> impl);
    ~GtkDesktop() override;
    [[nodiscard]] std::shared_ptr<WindowBackend> backend() const override;
    [[nodiscard]] std::shared_ptr<Dialogs> dialogs() const override;
    void attach(WindowServices& services) override;
    [[nodiscard]] std::expected<int, std::string> run(const SetupHook& setup) override;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace

std::expected<std::unique_ptr<Desktop>, std::string> Desktop::open(App& app, Bridge& bridge,
                                                                   DesktopOptions options) {
    // This form reports failure instead of ending the process, so the reason can be returned to
    // the caller.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return std::unexpected(fmt::format("cannot open the display {}", display   ? display
                                                                         : wayland ? wayland
                                                                                   : "(none given)"));
    }
    // An icon whose data does not match its side is skipped: a side of 64 needs exactly 64 * 64 *
    // 4 = 16384 bytes. The cast comes first so that the product is computed in size_t, not int.
    if (options.icon_side > 0 &&
        options.icon.size() == static_cast<std::size_t>(options.icon_side) * options.icon_side * 4) {
        auto* bytes = g_bytes_new(options.icon.data(), options.icon.size());
        auto* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, options.icon_side,
                                               options.icon_side, options.icon_side * 4);
        gtk_window_set_default_icon(icon);
        // GTK and the pixbuf hold references of their own, so both local ones are released here.
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }
    return std::unique_ptr<Desktop>(new GtkDesktop(std::make_shared<Impl>(app, bridge, std::move(options))));
}

GtkDesktop::GtkDesktop(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Clears the services and marks the loop as ended before anything is destroyed, so the teardown
// neither reports to them nor prepares another spare.
GtkDesktop::~GtkDesktop() {
    impl_->services = nullptr;
    impl_->loop_ended = true;
    impl_->drop_spare();
    while (!impl_->windows.empty()) impl_->destroy_native(impl_->windows.begin()->first);
}

std::shared_ptr<WindowBackend> GtkDesktop::backend() const {
    return impl_;
}

std::shared_ptr<Dialogs> GtkDesktop::dialogs() const {
    return std::make_shared<NativeDialogs>(impl_);
}

void GtkDesktop::attach(WindowServices& services) {
    // Only the address is kept, so the services must live until run returns or this object is
    // destroyed; both clear the pointer.
    impl_->services = &services;
}

std::expected<int, std::string> GtkDesktop::run(const SetupHook& setup) {
    auto& impl = *impl_;
    // The bridge comes first because the start windows load their addresses from it.
    if (auto started = impl.bridge.start(); !started) return std::unexpected(started.error());
    for (const auto& config : impl.options.start_windows) {
        auto window = impl.app.open_window(config.label);
        WindowState state{.route = "/", .title = config.title, .zoom_hotkeys = config.zoom_hotkeys};
        // The services learn of the window before it exists, so its first events already find a
        // state under its label.
        if (impl.services) impl.services->adopt(window, state);
        impl.open_native(config.label, impl.bridge.window_address(*window), state);
    }
    if (setup) {
        // A failed setup returns before the loop starts; the windows already opened are removed by
        // the destructor.
        if (auto ready = setup(impl.app); !ready) return std::unexpected(ready.error());
    }
    // The exit request comes from any thread; the loop ends on its own thread, after any question
    // still on screen is dismissed.
    std::thread exit_watch([impl = impl_] {
        impl->app.wait_for_exit();
        on_main_loop([impl] {
            // Answers the open question first: it runs an inner loop, and gtk_main cannot return
            // until that one has ended.
            if (impl->open_dialog) gtk_dialog_response(impl->open_dialog, GTK_RESPONSE_DELETE_EVENT);
            gtk_main_quit();
        });
    });
    gtk_main();
    exit_watch.join();
    // From here a question asked on the main thread is answered as dismissed and requests to open
    // windows are ignored.
    impl.loop_ended = true;
    impl.services = nullptr;
    if (impl.fatal) {
        auto& err = impl.options.err ? *impl.options.err : std::cerr;
        err << *impl.fatal << std::endl;
    }
    // The exit has already been requested by now, so this gives the code without waiting.
    return impl.app.wait_for_exit();
}

}  // namespace quorvanel::shell

// The entry the program looks up when it loads this module.
extern "C" [[gnu::visibility("default")]] void quorvanel_desktop_open(
    quorvanel::shell::App& app, quorvanel::shell::Bridge& bridge, quorvanel::shell::DesktopOptions& options,
    std::expected<std::unique_ptr<quorvanel::shell::Desktop>, std::string>& opened) {
    // The caller's options are moved from and should not be used afterwards.
    opened = quorvanel::shell::Desktop::open(app, bridge, std::move(options));
}
