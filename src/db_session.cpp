#include "src/db_session.hpp"

#include "shell/log.hpp"

namespace quorvanel::app {

void DbSession::emit(std::string name, nlohmann::json payload) {
    after_commit(
        [&app = app_, name = std::move(name), payload = std::move(payload)] { app.emit(name, payload); });
}

void DbSession::emit_to(std::string label, std::string name, nlohmann::json payload) {
    after_commit([&app = app_, label = std::move(label), name = std::move(name),
                  payload = std::move(payload)] { app.emit_to(label, name, payload); });
}

void DbSession::run_effects() {
    auto effects = std::move(effects_);
    effects_.clear();
    for (auto& effect : effects) effect();
}

void DbSession::roll_back() {
    // ROLLBACK TO keeps the savepoint open; RELEASE then ends it. Should the engine refuse (it has
    // already rolled the whole transaction back), there is nothing left to undo.
    if (auto undone = db_.exec("ROLLBACK TO command; RELEASE command"); !undone) {
        shell::logger("app_lib::handlers")
            ->warn("rolling back a command's writes: {}", undone.error().message);
    }
}

}  // namespace quorvanel::app
