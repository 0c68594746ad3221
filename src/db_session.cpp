#include "src/db_session.hpp"

namespace quorvanel::app {

void DbSession::emit(std::string name, nlohmann::json payload) {
    after_commit(
        [&app = app_, name = std::move(name), payload = std::move(payload)] { app.emit(name, payload); });
}

void DbSession::emit_text(std::string name, JsonText payload) {
    after_commit([&app = app_, name = std::move(name), payload = std::move(payload.text)] {
        app.emit_text(name, payload);
    });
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

}  // namespace quorvanel::app
