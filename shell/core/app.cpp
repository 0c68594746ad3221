/*
 * Keeps the shell's shared state, numbers the events of each window and hands calls from pages to
 * one handler. App::emit_text passes an event to each open window; Window::emit numbers, stores
 * and broadcasts it under the window's own lock, which resume also takes to join held events to
 * live ones. App's registries share one non-recursive mutex, so plugin setups, window hooks and
 * the invoke handler are copied under it and called after its release, free to call back into App.
 * A Reply delivers at most one answer.
 */
#include "shell/core/app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "shell/core/paths.hpp"

namespace quorvanel::shell {

std::string command_not_found(std::string_view command) {
    return fmt::format("Command {} not found", command);
}

std::string random_token() {
    std::random_device system;
    std::string token;
    // Each draw gives 32 bits, padded to 8 digits, so the token always has 32 characters: a draw
    // of 0x1f adds "0000001f".
    for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", static_cast<std::uint32_t>(system()));
    return token;
}

Window::Window(std::string label, std::string token, WindowBacklog backlog)
    : label_(std::move(label)),
      token_(std::move(token)),
      limits_(backlog),
      events_(broadcast<EmittedEvent>(FEED_CAPACITY).first) {}

Receiver<EmittedEvent> Window::subscribe() const {
    std::lock_guard lock(mutex_);
    ++streams_opened_;
    return events_.subscribe();
}

ResumedEvents Window::resume(std::optional<std::uint64_t> last_id) const {
    // emit takes the same lock, so no event can slip in between subscribing and copying the
    // backlog: it is either in the replay or still to come on the receiver.
    std::lock_guard lock(mutex_);
    ++streams_opened_;
    ResumedEvents resumed{{}, events_.subscribe()};
    if (!last_id) return resumed;
    // A number this window never gave (another run's page) leaves the page's state unknown too.
    if (*last_id > last_id_) {
        resumed.replay.push_back(EmittedEvent{std::string(EVENTS_MISSED_EVENT), R"({"missed":null})"});
        return resumed;
    }
    // An empty backlog counts the next number as the oldest held, so an up-to-date page has missed
    // nothing. With 10 as the oldest held and 6 as the page's last, 10 - 6 - 1 = 3 events are
    // gone: 7, 8 and 9.
    std::uint64_t oldest_held = backlog_.empty() ? last_id_ + 1 : backlog_.front().id;
    if (*last_id + 1 < oldest_held) {
        auto missed = oldest_held - *last_id - 1;
        resumed.replay.push_back(
            EmittedEvent{std::string(EVENTS_MISSED_EVENT), fmt::format(R"({{"missed":{}}})", missed)});
    }
    for (const auto& event : backlog_)
        if (event.id > *last_id) resumed.replay.push_back(event);
    return resumed;
}

bool Window::emit(std::string name, std::string data) const {
    std::lock_guard lock(mutex_);
    EmittedEvent event{std::move(name), std::move(data), ++last_id_};
    backlog_.push_back(event);
    backlog_bytes_ += event.name.size() + event.data.size();
    // The byte limit spares the newest event: with 4 MiB allowed, a single event of 5 MiB stays
    // until the next one arrives. The front's size is taken off before the pop, while the event
    // still exists.
    while (!backlog_.empty() &&
           (backlog_.size() > limits_.events || (backlog_bytes_ > limits_.bytes && backlog_.size() > 1))) {
        backlog_bytes_ -= backlog_.front().name.size() + backlog_.front().data.size();
        backlog_.pop_front();
    }
    return events_.send(std::move(event)).has_value();
}

Reply::Reply(std::function<void(Answer)> deliver) : deliver_(std::move(deliver)) {}

Reply::Reply(Reply&& other) noexcept : deliver_(std::move(other.deliver_)) {
    // A filled deliver_ means that an answer is owed, and a moved-from std::function may still
    // hold something; clearing it keeps the source's destructor from answering as well.
    other.deliver_ = nullptr;
}

Reply& Reply::operator=(Reply&& other) noexcept {
    if (this != &other) {
        // The call this reply held until now gets its failure before its callback is overwritten.
        if (deliver_) fail("the call was dropped without an answer");
        deliver_ = std::move(other.deliver_);
        other.deliver_ = nullptr;
    }
    return *this;
}

Reply::~Reply() {
    if (deliver_) fail("the call was dropped without an answer");
}

void Reply::send(Answer answer) {
    if (!deliver_) return;  // a second answer is never delivered
    // Emptied before the callback runs, so a callback that throws or comes back to this reply
    // cannot cause a second delivery.
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(answer));
}

// The pool's size is read from the member options_, which is initialised before runtime_; the
// parameter has already been moved from.
App::App(AppOptions options) : options_(std::move(options)), runtime_(options_.workers) {
    if (!options_.documents) options_.documents = shell::documents_dir;
}

App::~App() = default;

void App::register_plugin(Plugin plugin) {
    std::lock_guard lock(mutex_);
    std::erase_if(plugins_, [&](const Plugin& p) { return p.name == plugin.name; });
    plugins_.push_back(std::move(plugin));
}

std::vector<std::string> App::plugin_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& p : plugins_) names.push_back(p.name);
    return names;
}

void App::setup_plugins() {
    std::vector<Plugin> plugins;
    {
        std::lock_guard lock(mutex_);
        // A setup may register further plugins while the loop runs over this copy; those are not
        // set up in this pass.
        plugins = plugins_;
    }
    for (auto& p : plugins)
        if (p.setup) p.setup(*this);
}

std::shared_ptr<Window> App::open_window(const std::string& label) {
    // Search and insertion share one lock, so two threads opening the same label get the same
    // window.
    std::lock_guard lock(mutex_);
    for (auto& w : windows_)
        if (w->label() == label) return w;
    windows_.push_back(std::make_shared<Window>(label, random_token()));
    return windows_.back();
}

std::shared_ptr<Window> App::window(std::string_view label) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_)
        if (w->label() == label) return w;
    return nullptr;
}

std::shared_ptr<Window> App::window_by_token(std::string_view token) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_)
        if (w->token() == token) return w;
    return nullptr;
}

std::vector<std::shared_ptr<Window>> App::windows() const {
    std::lock_guard lock(mutex_);
    return windows_;
}

void App::dispatch_window_event(Window& window, WindowEvent& event) {
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        handlers = window_handlers_;
    }
    // The handlers run in order of registration on one shared event, so a later one can see that
    // an earlier one prevented the close.
    for (auto& handler : handlers) handler(*this, window, event);
}

bool App::request_close(std::string_view label) {
    auto target = window(label);
    if (!target) return false;
    WindowEvent event{WindowEvent::Kind::CloseRequested};
    dispatch_window_event(*target, event);
    if (event.close_prevented) return false;
    // If a hook has already destroyed the window, this finds nothing and sends no second Destroyed
    // event.
    destroy_window(label);
    return true;
}

void App::destroy_window(std::string_view label) {
    std::shared_ptr<Window> gone;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(windows_.begin(), windows_.end(),
                                  [&](const auto& w) { return w->label() == label; });
        if (found == windows_.end()) return;
        // Keeps the window alive for the hooks, although lookups by label no longer find it by
        // then.
        gone = *found;
        windows_.erase(found);
    }
    WindowEvent event{WindowEvent::Kind::Destroyed};
    dispatch_window_event(*gone, event);
}

void App::emit(const std::string& name, const nlohmann::json& payload) const {
    emit_text(name, dump_json(payload));
}

bool App::emit_to(std::string_view label, const std::string& name, const nlohmann::json& payload) const {
    return emit_text_to(label, name, dump_json(payload));
}

void App::emit_text(const std::string& name, const std::string& data) const {
    // The loop runs over a snapshot, whose pointers keep a window valid even if it is destroyed
    // meanwhile.
    for (const auto& w : windows()) w->emit(name, data);
}

bool App::emit_text_to(std::string_view label, const std::string& name, const std::string& data) const {
    auto target = window(label);
    if (!target) return false;
    // Whether a page listens is not passed on: true means only that the window was open.
    target->emit(name, data);
    return true;
}

void App::on_window_event(WindowEventHandler handler) {
    std::lock_guard lock(mutex_);
    window_handlers_.push_back(std::move(handler));
}

void App::set_invoke_handler(InvokeHandler handler) {
    std::lock_guard lock(mutex_);
    invoke_handler_ = std::move(handler);
}

InvokeHandler App::invoke_handler() const {
    std::lock_guard lock(mutex_);
    return invoke_handler_;
}

void App::invoke(Invocation invocation) {
    InvokeHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = invoke_handler_;
    }
    // A handler that returns false must leave the reply in the invocation, or the failure below
    // has no callback to go to.
    if (handler && handler(*this, invocation)) return;
    invocation.reply.fail(command_not_found(invocation.command));
}

void App::set_dialogs(std::shared_ptr<Dialogs> dialogs) {
    std::lock_guard lock(mutex_);
    dialogs_ = std::move(dialogs);
}

std::shared_ptr<Dialogs> App::dialogs() const {
    std::lock_guard lock(mutex_);
    return dialogs_;
}

std::expected<std::filesystem::path, std::string> App::documents_dir() const {
    return options_.documents();
}

void App::request_exit(int code) {
    {
        std::lock_guard lock(mutex_);
        if (!exit_code_) exit_code_ = code;
    }
    exit_requested_.notify_all();
}

std::optional<int> App::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

int App::wait_for_exit() {
    std::unique_lock lock(mutex_);
    // The condition also covers an exit requested before the wait began, and wake-ups without any
    // request.
    exit_requested_.wait(lock, [&] { return exit_code_.has_value(); });
    return *exit_code_;
}

}  // namespace quorvanel::shell
