#pragma once
// The shell application: windows by label, events to windows, the window-event hook, managed state
// looked up by type, the plugin registry, the command bridge's invoke entry, native dialogs, the path
// resolver, the task runtime and the exit request. Both backends (desktop windows, headless pages)
// drive the same object; it knows nothing of the competition.

#include <atomic>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "runtime/broadcast.hpp"
#include "runtime/tasks.hpp"

namespace quorvanel::shell {

// The shell's own code names the feeds and the task pool without a qualifier.
using runtime::AsyncMutex;
using runtime::broadcast;
using runtime::FEED_CAPACITY;
using runtime::Receiver;
using runtime::RecvError;
using runtime::Sender;
using runtime::WorkerPool;

// One event sent to a window's page.
struct EmittedEvent {
    std::string name;
    std::string data;  // the payload as JSON text, as written (record writers keep their field order)
    // The window's sequence number of the event, from 1; 0 for events outside a window's sequence.
    std::uint64_t id = 0;
};

// The event a window's stream sends when the page missed events that are no longer held: the page
// cannot know what changed, so it loads its state afresh. Payload {"missed": count or null}.
inline constexpr std::string_view EVENTS_MISSED_EVENT = "window://events-missed";

// How much of a window's recent events is kept for a page whose stream reconnects: the newest
// `events`, and no more than `bytes` of payload (a store change carries a whole store).
struct WindowBacklog {
    std::size_t events = 256;
    std::size_t bytes = 4 * 1024 * 1024;
};

// A window's stream taken up again: the held events after the page's last one (led by the
// events-missed event when some are no longer held), then every later event.
struct ResumedEvents {
    std::vector<EmittedEvent> replay;
    Receiver<EmittedEvent> later;
};

class Window {
  public:
    Window(std::string label, std::string token, WindowBacklog backlog = {});

    [[nodiscard]] const std::string& label() const { return label_; }
    // 128 random bits in hex: the page's proof that it is this window.
    [[nodiscard]] const std::string& token() const { return token_; }

    // Events sent to this window from now on.
    [[nodiscard]] Receiver<EmittedEvent> subscribe() const;
    // The events after `last_id` that are still held, then every later one, with no event twice or
    // left out between the two; none: only the later ones.
    [[nodiscard]] ResumedEvents resume(std::optional<std::uint64_t> last_id) const;
    // Numbers the event and keeps it in the backlog; false when no page of the window listens now.
    bool emit(std::string name, std::string data) const;
    // How many event streams of the window's pages are open.
    [[nodiscard]] std::size_t listeners() const { return events_.receiver_count(); }
    // How many event streams of the window's pages have ever opened: a stream that opened and ended
    // between two looks still shows that a page was there.
    [[nodiscard]] std::uint64_t streams_opened() const { return streams_opened_; }

  private:
    std::string label_;
    std::string token_;
    WindowBacklog limits_;
    Sender<EmittedEvent> events_;
    // Numbering, the backlog and the live feed change together, so that a resumed stream sees each
    // event exactly once.
    mutable std::mutex mutex_;
    mutable std::uint64_t last_id_ = 0;
    mutable std::deque<EmittedEvent> backlog_;
    mutable std::size_t backlog_bytes_ = 0;
    mutable std::atomic<std::uint64_t> streams_opened_ = 0;
};

// What happens to a window, as the window-event hook sees it.
struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed };
    Kind kind;
    // Set by a hook to keep the window open (close requests only).
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

// Compact JSON text; bytes that are not UTF-8 (an OS message, a file name) are replaced rather than
// making the writer throw.
[[nodiscard]] inline std::string dump_json(const nlohmann::json& value) {
    constexpr int compact = -1;              // no indentation, no line breaks
    constexpr bool escape_to_ascii = false;  // UTF-8 text stays as it is
    return value.dump(compact, ' ', escape_to_ascii, nlohmann::json::error_handler_t::replace);
}

// The answer of one command call: the JSON text of the result, or of the failure value. Kept as text
// so that results written by the record writers keep their field order.
struct Answer {
    bool ok;
    std::string json;
};

// Takes exactly one answer and delivers it to the calling page. A reply dropped unanswered answers a
// failure itself, so a page never waits forever for a call that went astray.
class Reply {
  public:
    explicit Reply(std::function<void(Answer)> deliver);
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&&) noexcept;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void send(Answer answer);
    void ok(const nlohmann::json& value) { send({.ok = true, .json = dump_json(value)}); }
    // A failure whose value is the JSON string of `text`.
    void fail(const std::string& text) { send({.ok = false, .json = dump_json(text)}); }

  private:
    std::function<void(Answer)> deliver_;
};

using Bytes = std::vector<std::uint8_t>;

// Where a call's command may run. No thread waits for its answer either way: the answer goes through
// `Reply` whenever the command is done.
enum class CallThread {
    // Handed to one of the application's workers: the caller's thread must not be held.
    worker,
    // On the thread the call arrived on, one kept for work that may wait (the bridge's calls run on
    // its server's pool of blocking routes), rather than handed to a worker and back.
    arriving,
};

// One call from a page: the command, its arguments (a JSON object, or raw bytes), the calling window
// and where its answer goes.
struct Invocation {
    std::string command;
    std::variant<nlohmann::json, Bytes> payload;
    std::shared_ptr<Window> window;
    Reply reply;
    CallThread runs_on = CallThread::worker;
};

class App;

// Takes the invocation (and must then answer it) and returns true, or returns false for a command it
// does not know, leaving the invocation to the shell.
using InvokeHandler = std::function<bool(App&, Invocation&)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;
using SetupHook = std::function<std::expected<void, std::string>(App&)>;

struct Plugin {
    std::string name;
    // Run once when the application is built.
    std::function<void(App&)> setup;
};

// A native message dialog with an accepting and a declining button; blocks until answered.
struct MessageDialog {
    std::string title;
    std::string message;
    std::string ok_label;
    std::string cancel_label;
};
enum class DialogAnswer { Accepted, Declined, Dismissed };

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual DialogAnswer show_message(const MessageDialog& dialog) = 0;
};

using DocumentsResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

struct AppOptions {
    // The runtime's workers, on which commands and background tasks run.
    std::size_t workers = 8;
    // The user's Documents folder; the XDG folder unless a test points it elsewhere.
    DocumentsResolver documents;
};

class App {
  public:
    explicit App(AppOptions options = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Plugins: one per name; registering a name again removes the earlier plugin and appends the new.
    void register_plugin(Plugin plugin);
    [[nodiscard]] std::vector<std::string> plugin_names() const;
    // Runs each registered plugin's setup once, in registry order.
    void setup_plugins();

    // Windows. Opening a label that is open gives the open window.
    std::shared_ptr<Window> open_window(const std::string& label);
    [[nodiscard]] std::shared_ptr<Window> window(std::string_view label) const;
    [[nodiscard]] std::shared_ptr<Window> window_by_token(std::string_view token) const;
    [[nodiscard]] std::vector<std::shared_ptr<Window>> windows() const;
    // Asks the hooks; unless one prevents it the window is destroyed. True when it was destroyed.
    bool request_close(std::string_view label);
    void destroy_window(std::string_view label);

    // Window events: to every open window, or to one by label (false when it is not open).
    void emit(const std::string& name, const nlohmann::json& payload) const;
    bool emit_to(std::string_view label, const std::string& name, const nlohmann::json& payload) const;
    // The same with a payload already written as JSON text.
    void emit_text(const std::string& name, const std::string& data) const;
    bool emit_text_to(std::string_view label, const std::string& name, const std::string& data) const;

    void on_window_event(WindowEventHandler handler);
    void set_invoke_handler(InvokeHandler handler);
    [[nodiscard]] InvokeHandler invoke_handler() const;
    // Hands a call to the invoke handler; a command it does not take is answered "Command <name> not
    // found".
    void invoke(Invocation invocation);

    // Managed state, one value per type, registered at any time; the first registration stays.
    template <class T>
    bool manage(T value) {
        bool inserted = false;
        {
            std::lock_guard lock(mutex_);
            inserted = states_.try_emplace(std::type_index(typeid(T)), nullptr).second;
            if (inserted) states_[std::type_index(typeid(T))] = std::make_shared<T>(std::move(value));
        }
        if (inserted) state_added_.notify_all();
        return inserted;
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<T> try_state() const {
        std::lock_guard lock(mutex_);
        auto found = states_.find(std::type_index(typeid(T)));
        if (found == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }
    // The state, waiting up to `timeout` for it to be registered; none when it still is not.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> wait_for_state(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        const auto key = std::type_index(typeid(T));
        state_added_.wait_for(lock, timeout, [&] { return states_.contains(key); });
        auto found = states_.find(key);
        if (found == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

    void set_dialogs(std::shared_ptr<Dialogs> dialogs);
    [[nodiscard]] std::shared_ptr<Dialogs> dialogs() const;

    [[nodiscard]] std::expected<std::filesystem::path, std::string> documents_dir() const;

    [[nodiscard]] WorkerPool& runtime() { return runtime_; }

    // The first request decides the exit code.
    void request_exit(int code);
    [[nodiscard]] std::optional<int> exit_code() const;
    // Blocks until an exit is requested and gives its code.
    int wait_for_exit();

  private:
    void dispatch_window_event(Window& window, WindowEvent& event);

    AppOptions options_;
    mutable std::mutex mutex_;
    std::vector<Plugin> plugins_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::vector<WindowEventHandler> window_handlers_;
    InvokeHandler invoke_handler_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::shared_ptr<Dialogs> dialogs_;
    std::optional<int> exit_code_;
    std::condition_variable exit_requested_;
    mutable std::condition_variable state_added_;
    // Last, so that tasks still running end before the registries they use are gone.
    WorkerPool runtime_;
};

// The shell's answer to a command no handler takes.
[[nodiscard]] std::string command_not_found(std::string_view command);

// 128 random bits from the system's generator, in lower-case hex.
[[nodiscard]] std::string random_token();

}  // namespace quorvanel::shell
