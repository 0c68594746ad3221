#pragma once
// The interface's named stores on the native side: one JSON object per store, held in memory for
// the run, read from its file (<folder>/<name>.json) the first time the store is touched, and
// written back shortly after every change and once more when the stores are closed.
//
// Who calls what:
//   - the bridge: `load` when a window starts a store, `patch` with a window's whole data state
//     after each local change (naming the window as `origin`), and `watch_all` once to pass every
//     change on to the other windows as a state-change notification;
//   - native readers: `state` (the whole object) and `get` (one key), `watch` to follow one store.
//
// Writing: a change marks its store dirty; a writer thread writes it no later than `debounce` after
// the first unwritten change, to a temporary file that is flushed to the device and then renamed
// over the store's file, so the file always holds one whole state. Closing (the destructor or
// `close`) writes every dirty store. A file that cannot be read or does not hold a JSON object is
// left as it is and the store starts empty; when the store next changes, the file is first moved
// aside as `<name>.json.damaged-<local time>` (logged), so its bytes are never lost.
//
// Watchers are called after every change, on the thread that made it, without any lock of the
// stores held, so a watcher may read or change stores. The changes of one store reach its watchers
// in the order they were made; when two threads change a store at once, one of them delivers both.
//
// Thread safety: every operation may be called from any thread.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvanel::shell {

using Json = nlohmann::json;

struct StoreError {
    enum class Kind {
        invalid_name,   // not a name a store file may have
        invalid_state,  // a patch or a state that is not a JSON object
        unreadable,     // the store's file holds no JSON object and nothing has replaced it yet
        key_not_found,  // `get` of a key the state does not hold
        io,             // the store's file could not be read or written
        closed,         // a change after `close`: it could no longer reach its file
    };
    Kind kind;
    std::string message;
    bool operator==(const StoreError&) const = default;
};

// One change of one store, as its watchers see it.
struct StoreChange {
    std::string store;
    Json state;          // the whole state after the change
    std::string origin;  // the window that sent the change; empty for native code
};

using StoreWatcher = std::function<void(const StoreChange&)>;
using WatchId = std::uint64_t;

class StateStores {
  public:
    static constexpr std::chrono::milliseconds default_debounce{200};

    // `folder` must exist (the program creates Documents/Quorvanel/stores at start-up).
    explicit StateStores(std::filesystem::path folder, std::chrono::milliseconds debounce = default_debounce);
    ~StateStores();  // close()
    StateStores(const StateStores&) = delete;
    StateStores& operator=(const StateStores&) = delete;

    // A window's load: the store's state; a store without a file, or with an unreadable one, is
    // the empty object, so the window keeps its own defaults.
    [[nodiscard]] std::expected<Json, StoreError> load(std::string_view store);
    // Native reads. `state` refuses an unreadable store, so a reader can fall back on its defaults.
    [[nodiscard]] std::expected<Json, StoreError> state(std::string_view store);
    [[nodiscard]] std::expected<Json, StoreError> get(std::string_view store, std::string_view key);

    // Changes. `patch` puts each key of `values` (an object) in place of the same key of the state,
    // as a window sends its whole data state; `set` changes one key. Both call the watchers.
    [[nodiscard]] std::expected<void, StoreError> patch(std::string_view store, const Json& values,
                                                        std::string_view origin = {});
    [[nodiscard]] std::expected<void, StoreError> set(std::string_view store, std::string_view key,
                                                      Json value, std::string_view origin = {});

    // A watcher of one store, or of every store. The same id is never given twice.
    [[nodiscard]] std::expected<WatchId, StoreError> watch(std::string_view store, StoreWatcher watcher);
    WatchId watch_all(StoreWatcher watcher);
    bool unwatch(WatchId id);  // false when no watcher has the id

    // Writes every dirty store now; the first failure is returned, the others are logged.
    [[nodiscard]] std::expected<void, StoreError> flush();
    // Stops the writer and writes every dirty store; a change after this is refused, since it could
    // no longer reach its file, and a change that succeeded before it is in the final write. The
    // first store that could not be written is returned (the others are logged); a second close
    // answers success.
    [[nodiscard]] std::expected<void, StoreError> close();

    [[nodiscard]] std::filesystem::path file_of(std::string_view store) const;
    // Letters, digits, "_" and "-", 1 to 64 of them: the name is a file name and must stay one.
    [[nodiscard]] static bool valid_name(std::string_view store);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvanel::shell
