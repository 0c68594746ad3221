#pragma once
// What a command that uses the database works with while it holds the database lock: the connection,
// the application state and the shell, a transaction for its writes, and the effects (window events,
// feed messages) that must go out only once its writes are committed.

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "models/db/sqlite.hpp"
#include "models/db/transaction.hpp"
#include "shell/core/app.hpp"
#include "src/app_error.hpp"
#include "src/app_state.hpp"

namespace quorvanel::app {

// A result or payload already written as JSON text (by a record writer that keeps field order).
struct JsonText {
    std::string text;
};

class DbSession {
  public:
    DbSession(models::Connection& db, const AppState& state, shell::App& app)
        : db_(db), state_(state), app_(app) {}
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    [[nodiscard]] models::Connection& db() { return db_; }
    [[nodiscard]] const AppState& state() const { return state_; }
    [[nodiscard]] shell::App& app() { return app_; }

    // Runs `writes` (returning std::expected<R, AppError>) inside one write transaction: when it fails,
    // nothing it wrote stays and the effects it queued are dropped. It begins by taking the file's
    // write lock, waiting within the busy timeout while another program holds it. Savepoints nest, so
    // a command may call helpers that open their own. A backup (VACUUM INTO) cannot run inside and is
    // taken before.
    template <class F>
    auto transaction(F&& writes) -> std::invoke_result_t<F> {
        using Result = std::invoke_result_t<F>;
        auto guard = models::Savepoint::open_for_writes(db_);
        if (!guard) return Result(std::unexpected(AppError::query(guard.error())));
        const std::size_t effects_before = effects_.size();
        Result result = std::forward<F>(writes)();
        if (result) {
            auto released = guard->release();
            if (released) return result;
            result = Result(std::unexpected(AppError::query(released.error())));
        }
        // The guard rolls back as it goes out of scope; effects of the undone writes must not go out.
        effects_.resize(effects_before);
        return result;
    }

    // Queues an effect for after the command has succeeded; it still runs under the lock, so effects
    // of successive commands go out in the order the commands ran.
    void after_commit(std::function<void()> effect) { effects_.push_back(std::move(effect)); }
    // A window event to every open window, once committed; emit_text takes a payload already written.
    void emit(std::string name, nlohmann::json payload);
    void emit_text(std::string name, JsonText payload);
    // A window event through one window, skipped when that window is not open.
    void emit_to(std::string label, std::string name, nlohmann::json payload);

    // Run by the dispatcher when the body succeeded; dropped otherwise.
    void run_effects();

  private:
    models::Connection& db_;
    const AppState& state_;
    shell::App& app_;
    std::vector<std::function<void()>> effects_;
};

}  // namespace quorvanel::app
