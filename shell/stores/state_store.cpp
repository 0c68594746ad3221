#include "shell/stores/state_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/input_limits.hpp"
#include "runtime/log.hpp"
#include "shell/core/damaged_file.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

StoreError error(StoreError::Kind kind, std::string message) {
    return StoreError{kind, std::move(message)};
}

std::string os_error_text(int number) {
    return std::error_code(number, std::generic_category()).message();
}

// The compact text of a state; texts that came from parsed JSON are valid UTF-8, anything else is
// replaced rather than allowed to throw.
std::string dump(const Json& state) {
    return state.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes `text` to `file` through a temporary file beside it: written, flushed to the device,
// renamed over the old file. A crash at any point leaves either the old file or the new one.
[[nodiscard]] std::expected<void, StoreError> write_atomically(const std::filesystem::path& file,
                                                               const std::string& text) {
    auto temporary = file;
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::unexpected(error(StoreError::Kind::io, temporary.string() + ": " + os_error_text(errno)));
    auto fail = [&](std::string what) {
        int number = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(
            error(StoreError::Kind::io, what + " " + temporary.string() + ": " + os_error_text(number)));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("writing");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("flushing");
    if (::close(fd) != 0) {
        int number = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(
            error(StoreError::Kind::io, "closing " + temporary.string() + ": " + os_error_text(number)));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        ::unlink(temporary.c_str());
        return std::unexpected(
            error(StoreError::Kind::io, "renaming " + temporary.string() + ": " + ec.message()));
    }
    // The rename itself survives a power cut only once the folder is on the device; a failure here
    // leaves a correct file that may merely be older after such a cut, so it is not reported.
    int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        static_cast<void>(::fsync(folder));
        ::close(folder);
    }
    return {};
}

}  // namespace

struct StateStores::Impl {
    struct Store {
        std::mutex mutex;  // guards everything below
        Json state = Json::object();
        bool unreadable = false;
        // The file in the store's place could not be read and is still there: it is moved aside
        // before the first write, never overwritten.
        bool damaged = false;
        std::uint64_t version = 0;          // changes made
        std::uint64_t written_version = 0;  // changes on disk
        std::optional<Clock::time_point> due;
        // Changes waiting for their watchers, and whether a thread is delivering them.
        std::deque<StoreChange> undelivered;
        bool delivering = false;
    };

    struct Watcher {
        WatchId id;
        std::optional<std::string> store;  // none: every store
        std::shared_ptr<StoreWatcher> call;
    };

    std::filesystem::path folder;
    std::chrono::milliseconds debounce;
    std::shared_ptr<spdlog::logger> log = runtime::logger("shell::stores");

    std::mutex stores_mutex;  // guards the map, never held while a store's file is read
    std::map<std::string, std::unique_ptr<Store>, std::less<>> stores;

    std::mutex watchers_mutex;
    std::vector<Watcher> watchers;
    WatchId next_id = 1;

    std::mutex write_mutex;  // one writer of the files at a time, so an older state never lands last

    // Held shared by a change from its check of `open_for_changes` until it is applied, and
    // exclusively by `close` to clear it: a change either lands before the final write or is refused.
    std::shared_mutex closing_mutex;
    bool open_for_changes = true;

    std::mutex writer_mutex;
    std::condition_variable writer_wake;
    bool closing = false;
    bool closed = false;
    std::uint64_t changes_seen = 0;  // lets the writer tell a change it has not planned for yet
    std::thread writer;

    Impl(std::filesystem::path f, std::chrono::milliseconds d) : folder(std::move(f)), debounce(d) {
        writer = std::thread([this] { run_writer(); });
    }

    std::filesystem::path file_of(std::string_view name) const {
        return folder / (std::string(name) + ".json");
    }

    // The store, read from its file on first use. The file is read with no lock held, so a slow
    // file (a network folder, a disk that stalls) never holds up the other stores; when two threads
    // read the same new store at once, the first to finish is kept.
    [[nodiscard]] std::expected<Store*, StoreError> open(std::string_view name) {
        if (!valid_name(name))
            return std::unexpected(
                error(StoreError::Kind::invalid_name, "invalid store name: " + runtime::excerpt(name)));
        {
            std::lock_guard lock(stores_mutex);
            if (auto it = stores.find(name); it != stores.end()) return it->second.get();
        }
        auto store = std::make_unique<Store>();
        auto file = file_of(name);
        std::ifstream in(file, std::ios::binary);
        std::error_code ec;
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            Json parsed = in.bad() ? Json(Json::value_t::discarded) : Json::parse(text.str(), nullptr, false);
            if (parsed.is_object()) {
                store->state = std::move(parsed);
            } else {
                // Kept on disk untouched: it may still be mended by hand, and the first change
                // moves it aside before writing in its place.
                store->unreadable = store->damaged = true;
                log->warn("store file {} holds no JSON object; the store starts empty", file.string());
            }
        } else if (fs::exists(fs::symlink_status(file, ec))) {
            store->unreadable = store->damaged = true;
            log->warn("store file {} cannot be opened; the store starts empty", file.string());
        }
        std::lock_guard lock(stores_mutex);
        return stores.try_emplace(std::string(name), std::move(store)).first->second.get();
    }

    [[nodiscard]] std::expected<void, StoreError> change(std::string_view name, std::string_view origin,
                                                         const std::function<void(Json&)>& apply) {
        auto store = open(name);
        if (!store) return std::unexpected(store.error());
        Store& s = **store;
        bool deliver = false;
        {
            std::shared_lock open_lock(closing_mutex);
            if (!open_for_changes)
                return std::unexpected(
                    error(StoreError::Kind::closed, "the stores are closed; the change to " +
                                                        std::string(name) + " would not reach its file"));
            std::lock_guard lock(s.mutex);
            apply(s.state);
            s.unreadable = false;
            ++s.version;
            s.undelivered.push_back(StoreChange{std::string(name), s.state, std::string(origin)});
            if (!s.delivering) s.delivering = deliver = true;
            if (!s.due) s.due = Clock::now() + debounce;
        }
        {
            std::lock_guard lock(writer_mutex);
            ++changes_seen;
        }
        writer_wake.notify_one();
        if (deliver) deliver_changes(s);
        return {};
    }

    // Runs the watchers of every waiting change, in order; changes made meanwhile (by a watcher, or
    // by another thread) join the queue and are delivered here too.
    void deliver_changes(Store& s) {
        for (;;) {
            StoreChange next;
            {
                std::lock_guard lock(s.mutex);
                if (s.undelivered.empty()) {
                    s.delivering = false;
                    return;
                }
                next = std::move(s.undelivered.front());
                s.undelivered.pop_front();
            }
            std::vector<std::shared_ptr<StoreWatcher>> calls;
            {
                std::lock_guard lock(watchers_mutex);
                for (const auto& w : watchers)
                    if (!w.store || *w.store == next.store) calls.push_back(w.call);
            }
            for (const auto& call : calls) (*call)(next);
        }
    }

    // Writes one store when it has unwritten changes.
    [[nodiscard]] std::expected<void, StoreError> write_store(const std::string& name, Store& s) {
        std::lock_guard write_lock(write_mutex);
        std::string text;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(s.mutex);
            if (s.written_version == s.version) {
                s.due.reset();
                return {};
            }
            text = dump(s.state);
            version = s.version;
            s.due.reset();
        }
        auto written = keep_damaged(name, s);
        if (written) written = write_atomically(file_of(name), text);
        std::lock_guard lock(s.mutex);
        if (!written) {
            // Tried again a little later; the change stays in memory meanwhile.
            if (!s.due) s.due = Clock::now() + std::max(debounce, std::chrono::milliseconds(1000));
            return written;
        }
        s.written_version = std::max(s.written_version, version);
        return {};
    }

    // Moves a damaged file of the store aside, once, before the first write in its place.
    [[nodiscard]] std::expected<void, StoreError> keep_damaged(const std::string& name, Store& s) {
        {
            std::lock_guard lock(s.mutex);
            if (!s.damaged) return {};
        }
        auto file = file_of(name);
        auto aside = keep_damaged_file(file);
        if (!aside) return std::unexpected(error(StoreError::Kind::io, aside.error()));
        if (!aside->empty())
            log->warn("store file {} could not be read; it is kept as {}", file.string(), aside->string());
        std::lock_guard lock(s.mutex);
        s.damaged = false;
        return {};
    }

    std::vector<std::pair<std::string, Store*>> all_stores() {
        std::lock_guard lock(stores_mutex);
        std::vector<std::pair<std::string, Store*>> out;
        for (auto& [name, store] : stores) out.emplace_back(name, store.get());
        return out;
    }

    [[nodiscard]] std::expected<void, StoreError> write_all(bool due_only) {
        std::expected<void, StoreError> first{};
        for (auto& [name, store] : all_stores()) {
            if (due_only) {
                std::lock_guard lock(store->mutex);
                if (!store->due || *store->due > Clock::now()) continue;
            }
            auto written = write_store(name, *store);
            if (!written) {
                log->warn("store {} not written: {}", name, written.error().message);
                if (first) first = std::unexpected(written.error());
            }
        }
        return first;
    }

    std::optional<Clock::time_point> next_due() {
        std::optional<Clock::time_point> next;
        for (auto& [name, store] : all_stores()) {
            std::lock_guard lock(store->mutex);
            if (store->due && (!next || *store->due < *next)) next = store->due;
        }
        return next;
    }

    void run_writer() {
        std::unique_lock lock(writer_mutex);
        while (!closing) {
            std::uint64_t seen = changes_seen;
            lock.unlock();
            auto due = next_due();
            lock.lock();
            // A change after `seen` may have set an earlier due time than the one planned for.
            auto woken = [&] { return closing || changes_seen != seen; };
            if (!due) {
                writer_wake.wait(lock, woken);
                continue;
            }
            if (writer_wake.wait_until(lock, *due, woken)) continue;
            lock.unlock();
            // The thread's edge: a write that throws (an allocation) is logged and tried again later.
            try {
                static_cast<void>(write_all(true));
            } catch (const std::exception& e) {
                log->error("writing the stores failed: {}", e.what());
            }
            lock.lock();
        }
    }

    [[nodiscard]] std::expected<void, StoreError> close() {
        {
            std::unique_lock lock(closing_mutex);
            open_for_changes = false;
        }
        {
            std::lock_guard lock(writer_mutex);
            if (closed) return {};
            closing = closed = true;
        }
        writer_wake.notify_all();
        if (writer.joinable()) writer.join();
        return write_all(false);
    }
};

StateStores::StateStores(std::filesystem::path folder, std::chrono::milliseconds debounce)
    : impl_(std::make_unique<Impl>(std::move(folder), debounce)) {}

StateStores::~StateStores() {
    static_cast<void>(close());  // logged by the writes themselves
}

bool StateStores::valid_name(std::string_view store) {
    if (store.empty() || store.size() > 64) return false;
    return std::all_of(store.begin(), store.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::filesystem::path StateStores::file_of(std::string_view store) const {
    return impl_->file_of(store);
}

std::expected<Json, StoreError> StateStores::load(std::string_view store) {
    auto s = impl_->open(store);
    if (!s) return std::unexpected(s.error());
    std::lock_guard lock((*s)->mutex);
    return (*s)->state;
}

std::expected<Json, StoreError> StateStores::state(std::string_view store) {
    auto s = impl_->open(store);
    if (!s) return std::unexpected(s.error());
    std::lock_guard lock((*s)->mutex);
    if ((*s)->unreadable)
        return std::unexpected(
            error(StoreError::Kind::unreadable, "store " + std::string(store) + " is unreadable"));
    return (*s)->state;
}

std::expected<Json, StoreError> StateStores::get(std::string_view store, std::string_view key) {
    auto s = impl_->open(store);
    if (!s) return std::unexpected(s.error());
    std::lock_guard lock((*s)->mutex);
    if ((*s)->unreadable)
        return std::unexpected(
            error(StoreError::Kind::unreadable, "store " + std::string(store) + " is unreadable"));
    auto it = (*s)->state.find(key);
    if (it == (*s)->state.end())
        return std::unexpected(error(StoreError::Kind::key_not_found,
                                     "store " + std::string(store) + " holds no key " + std::string(key)));
    return *it;
}

std::expected<void, StoreError> StateStores::patch(std::string_view store, const Json& values,
                                                   std::string_view origin) {
    if (!values.is_object())
        return std::unexpected(
            error(StoreError::Kind::invalid_state, "a store's state must be a JSON object"));
    return impl_->change(store, origin, [&](Json& state) {
        for (const auto& [key, value] : values.items()) state[key] = value;
    });
}

std::expected<void, StoreError> StateStores::set(std::string_view store, std::string_view key, Json value,
                                                 std::string_view origin) {
    return impl_->change(store, origin, [&](Json& state) { state[std::string(key)] = std::move(value); });
}

std::expected<WatchId, StoreError> StateStores::watch(std::string_view store, StoreWatcher watcher) {
    if (!valid_name(store))
        return std::unexpected(
            error(StoreError::Kind::invalid_name, "invalid store name: " + std::string(store)));
    std::lock_guard lock(impl_->watchers_mutex);
    WatchId id = impl_->next_id++;
    impl_->watchers.push_back({id, std::string(store), std::make_shared<StoreWatcher>(std::move(watcher))});
    return id;
}

WatchId StateStores::watch_all(StoreWatcher watcher) {
    std::lock_guard lock(impl_->watchers_mutex);
    WatchId id = impl_->next_id++;
    impl_->watchers.push_back({id, std::nullopt, std::make_shared<StoreWatcher>(std::move(watcher))});
    return id;
}

bool StateStores::unwatch(WatchId id) {
    std::lock_guard lock(impl_->watchers_mutex);
    auto removed = std::erase_if(impl_->watchers, [id](const Impl::Watcher& w) { return w.id == id; });
    return removed > 0;
}

std::expected<void, StoreError> StateStores::flush() {
    return impl_->write_all(false);
}

std::expected<void, StoreError> StateStores::close() {
    return impl_->close();
}

}  // namespace quorvanel::shell
