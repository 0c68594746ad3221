#include "src/dispatcher.hpp"

#include <algorithm>

#include "models/db/transaction.hpp"
#include "runtime/input_limits.hpp"
#include "runtime/log.hpp"

namespace quorvanel::app {

std::string invalid_arg_text(std::string_view command, std::string_view key, std::string_view reason) {
    return models::invalid_args_text(command, key, reason);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return invalid_arg_text(command, key, models::missing_key_reason(command, key));
}

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return invalid_arg_text(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command,
                    key));
}

std::string state_not_managed_text(std::string_view command) {
    return fmt::format(
        "state not managed for field `state` on command `{}`. You must call `.manage()` before using this "
        "command",
        command);
}

namespace dispatch {

shell::Answer exception_answer(std::string_view command, std::exception_ptr caught) {
    std::string what = "an unknown exception";
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    what = runtime::excerpt(what);
    runtime::logger("src")->error("command {} failed with an exception: {}", command, what);
    return {.ok = false, .json = shell::dump_json(fmt::format("command {} failed: {}", command, what))};
}

void finish_locked(models::Connection& db, DbSession& session, shell::Answer& answer,
                   std::string_view command) {
    if (db.handle() == nullptr || sqlite3_get_autocommit(db.handle()) == 0) {
        auto ended = models::end_open_transaction(db);
        runtime::logger("src")->error("command {} left a transaction open; rolled back{}", command,
                                      ended ? std::string() : ": " + ended.error().text());
        answer = {.ok = false,
                  .json = shell::dump_json(
                      fmt::format("command {} failed: its writes were not committed", command))};
        return;
    }
    if (!answer.ok) return;
    // The writes are on disk; an effect that throws costs only that window event or message.
    try {
        session.run_effects();
    } catch (...) {
        static_cast<void>(exception_answer(command, std::current_exception()));
    }
}

}  // namespace dispatch

const CommandRunner* CommandTable::find(std::string_view name) const {
    auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> all;
    all.reserve(commands_.size());
    for (const auto& [name, runner] : commands_) all.push_back(name);
    std::ranges::sort(all);
    return all;
}

bool invoke_handler(const CommandTable& table, shell::App& app, shell::Invocation& call) {
    const CommandRunner* runner = table.find(call.command);
    if (runner == nullptr) return false;
    // The call arrived on a thread kept for work that may wait: run the command there. The database
    // lock never makes it wait (work behind a held lock is queued for the workers), and a sound is
    // handed on by its body.
    if (call.runs_on == shell::CallThread::arriving) {
        (*runner)(app, std::move(call));
        return true;
    }
    // The task takes its own copy of the runner, so a table replaced meanwhile cannot pull it away.
    app.runtime().post([runner = *runner, &app, call = std::make_shared<shell::Invocation>(std::move(call))] {
        runner(app, std::move(*call));
    });
    return true;
}

shell::InvokeHandler make_invoke_handler(std::shared_ptr<const CommandTable> table) {
    return [table = std::move(table)](shell::App& app, shell::Invocation& call) {
        return invoke_handler(*table, app, call);
    };
}

namespace dispatch {

std::expected<std::shared_ptr<AppState>, std::string> decode(Site& site, StateParam) {
    auto found = site.app.wait_for_state<AppState>(STATE_WAIT);
    if (!found) return std::unexpected(state_not_managed_text(site.call.command));
    return found;
}

std::expected<DatabaseParam, std::string> decode(Site& site, DatabaseParam) {
    auto found = decode(site, state);
    if (!found) return std::unexpected(std::move(found).error());
    site.locked_state = std::move(*found);
    return DatabaseParam{};
}

std::expected<shell::App*, std::string> decode(Site& site, HandleParam) {
    return &site.app;
}

}  // namespace dispatch

}  // namespace quorvanel::app
