#pragma once
// The command dispatcher: the table of command names and, for each, how its parameters are decoded
// (in their declared order), whether it runs under the database lock, and how its answer is written.
// `invoke_handler` matches the name and starts a task on the runtime's workers, or runs the command on
// the caller's thread when the caller waits for the answer there (the bridge's connections).
//
// A command is registered with its body and its parameters, in the order the body takes them:
//   table.add("get_event", command(get_event, database, key<std::int64_t>("eventId")));
// where the parameter kinds are
//   key<T>("camelKey")    a member of the argument object, read by read_arg<T> (or a reader given);
//   state                 the application state, `const AppState&`, no lock;
//   database              `DbSession&`: the application state with the database lock held from after
//                         the last parameter is decoded until the body has returned;
//   handle                the shell, `shell::App&` (window events, paths, plugins' state).
// The body returns std::expected<R, AppError>; R is written as JSON (`null` for void), a failure as
// the JSON string of its text. `command(answered_later, ...)` is for work that would hold a worker
// for long (a sound): the body takes a `Done` first, hands the work on and returns at once; the call
// is answered when `Done` is called. A body that throws is answered with a failure and logged; the
// runtime goes on serving.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "models/json/json_write.hpp"
#include "shell/core/app.hpp"
#include "src/app_error.hpp"
#include "src/app_state.hpp"
#include "src/arg_readers.hpp"
#include "src/db_session.hpp"

namespace quorvanel::app {

template <class T>
struct Key {
    std::string_view name;
    ArgReader<T> read;
};

template <class T>
constexpr Key<T> key(std::string_view name, ArgReader<T> read = &read_arg<T>) {
    return {name, read};
}

struct StateParam {};
struct DatabaseParam {};
struct HandleParam {};
struct AnsweredLater {};
inline constexpr StateParam state{};
inline constexpr DatabaseParam database{};
inline constexpr HandleParam handle{};
inline constexpr AnsweredLater answered_later{};

// How a body that is answered later gives its result; called once, from any thread.
using Done = std::function<void(std::expected<void, AppError>)>;

// The shell's texts for parameters that cannot be decoded.
[[nodiscard]] std::string missing_key_text(std::string_view command, std::string_view key);
[[nodiscard]] std::string bytes_payload_text(std::string_view command, std::string_view key);
[[nodiscard]] std::string invalid_arg_text(std::string_view command, std::string_view key,
                                           std::string_view reason);
[[nodiscard]] std::string state_not_managed_text(std::string_view command);

// How long a command that arrives before the application state is registered waits for it (the
// first calls of a page opened as soon as the address is printed) before it is refused.
inline constexpr std::chrono::seconds STATE_WAIT{5};

// What a started command runs in its task: it owns the call and answers it exactly once.
using CommandRunner = std::function<void(shell::App&, shell::Invocation)>;

class CommandTable {
  public:
    // A name registered twice is a programming error; the later body replaces the earlier.
    void add(std::string name, CommandRunner runner) {
        commands_.insert_or_assign(std::move(name), std::move(runner));
    }
    // Exact, case-sensitive lookup of the whole name.
    [[nodiscard]] const CommandRunner* find(std::string_view name) const;
    [[nodiscard]] std::size_t size() const { return commands_.size(); }
    // Every name in the table, sorted.
    [[nodiscard]] std::vector<std::string> names() const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, CommandRunner, Hash, std::equal_to<>> commands_;
};

// The shell's invoke handler: true when the name is in the table (the call now belongs to a task on
// the runtime, or has run on the waiting caller's thread), false otherwise (the shell answers
// "Command <name> not found"). Never waits for a caller that does not wait itself.
bool invoke_handler(const CommandTable& table, shell::App& app, shell::Invocation& call);
[[nodiscard]] shell::InvokeHandler make_invoke_handler(std::shared_ptr<const CommandTable> table);

namespace dispatch {

// Where the decoding of one call stands.
struct Site {
    shell::App& app;
    const shell::Invocation& call;
    std::shared_ptr<AppState> locked_state;  // set when a `database` parameter was decoded
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
std::expected<T, std::string> decode(Site& site, const Key<T>& key) {
    const auto& command = site.call.command;
    if (std::holds_alternative<shell::Bytes>(site.call.payload))
        return std::unexpected(bytes_payload_text(command, key.name));
    const auto& args = std::get<nlohmann::json>(site.call.payload);
    const nlohmann::json* member = nullptr;
    if (args.is_object()) {
        auto found = args.find(key.name);
        if (found != args.end()) member = &*found;
    }
    if (member == nullptr) {
        if constexpr (is_optional<T>::value)
            return T{};
        else
            return std::unexpected(missing_key_text(command, key.name));
    }
    auto value = key.read(*member);
    if (!value) return std::unexpected(invalid_arg_text(command, key.name, value.error()));
    return std::move(*value);
}

[[nodiscard]] std::expected<std::shared_ptr<AppState>, std::string> decode(Site& site, StateParam);
[[nodiscard]] std::expected<DatabaseParam, std::string> decode(Site& site, DatabaseParam);
[[nodiscard]] std::expected<shell::App*, std::string> decode(Site& site, HandleParam);

template <class P>
using Decoded = typename decltype(decode(std::declval<Site&>(), std::declval<const P&>()))::value_type;

// Decodes the parameters in their order; the first that fails ends decoding with its text.
template <std::size_t I = 0, class Params, class Out>
std::optional<std::string> decode_each(Site& site, const Params& params, Out& out) {
    if constexpr (I == std::tuple_size_v<Params>) {
        return std::nullopt;
    } else {
        auto value = decode(site, std::get<I>(params));
        if (!value) return std::move(value).error();
        std::get<I>(out).emplace(std::move(*value));
        return decode_each<I + 1>(site, params, out);
    }
}

// What the body receives for each decoded parameter.
template <class V>
decltype(auto) argument(V& value, DbSession*) {
    if constexpr (std::is_same_v<V, std::shared_ptr<AppState>>)
        return static_cast<const AppState&>(*value);
    else if constexpr (std::is_same_v<V, shell::App*>)
        return static_cast<shell::App&>(*value);
    else
        return std::move(value);
}
inline DbSession& argument(DatabaseParam&, DbSession* session) {
    return *session;
}

template <class R>
shell::Answer encode(std::expected<R, AppError>&& result) {
    if (!result) return {false, result.error().to_ipc_value()};
    if constexpr (std::is_void_v<R>)
        return {true, "null"};
    else if constexpr (std::is_same_v<R, JsonText>)
        return {true, std::move(result->text)};
    else if constexpr (requires { models::write_json(*result); })
        return {true, models::write_json(*result)};  // a record: its writer keeps the field order
    else
        return {true, shell::dump_json(nlohmann::json(std::move(*result)))};
}

template <class... P>
constexpr bool uses_database = (std::is_same_v<P, DatabaseParam> || ...);

// The failure answer of a command whose body threw, logged with what was thrown.
[[nodiscard]] shell::Answer exception_answer(std::string_view command, std::exception_ptr caught);
// The end of a command under the database lock: its effects once its writes are committed, and no
// transaction left open. One that is still open here was never committed: it is rolled back and the
// command answers a failure, so that nothing is answered as done that is not on disk.
void finish_locked(models::Connection& db, DbSession& session, shell::Answer& answer,
                   std::string_view command);

template <bool Later, class F, class... P>
CommandRunner make_runner(F body, P... params) {
    static_assert(!(uses_database<P...> && Later), "a command answered later cannot hold the database lock");
    auto declared = std::make_tuple(params...);
    return [body, declared](shell::App& app, shell::Invocation call) {
        using Values = std::tuple<std::optional<Decoded<P>>...>;
        auto values = std::make_shared<Values>();
        // The task's edge: whatever the decoding throws is the call's failure, never the process's end.
        try {
            Site site{app, call, nullptr};
            if (auto failure = decode_each(site, declared, *values)) {
                call.reply.fail(*failure);
                return;
            }
            if constexpr (Later) {
                auto reply = std::make_shared<shell::Reply>(std::move(call.reply));
                Done done = [reply](std::expected<void, AppError> result) { reply->send(encode(std::move(result))); };
                try {
                    std::apply([&](auto&... v) { body(done, argument(*v, nullptr)...); }, *values);
                } catch (...) {
                    reply->send(exception_answer(call.command, std::current_exception()));
                }
                return;
            } else {
                auto run = [body, values, command = call.command](DbSession* session) -> shell::Answer {
                    try {
                        return encode(
                            std::apply([&](auto&... v) { return body(argument(*v, session)...); }, *values));
                    } catch (...) {
                        return exception_answer(command, std::current_exception());
                    }
                };
                if constexpr (uses_database<P...>) {
                    auto state = site.locked_state;
                    auto reply = std::make_shared<shell::Reply>(std::move(call.reply));
                    auto answer = std::make_shared<shell::Answer>();
                    // The answer is sent once the lock has been handed on, so a page that calls again
                    // at once never finds its own previous call still holding it.
                    state->db->lock_then(
                        [run, state, answer, &app, command = call.command](models::Connection& db) {
                            DbSession session(db, *state, app);
                            *answer = run(&session);
                            finish_locked(db, session, *answer, command);
                        },
                        [reply, answer] { reply->send(std::move(*answer)); });
                } else {
                    call.reply.send(run(nullptr));
                }
            }
        } catch (...) {
            call.reply.send(exception_answer(call.command, std::current_exception()));
        }
    };
}

}  // namespace dispatch

template <class F, class... P>
CommandRunner command(F body, P... params) {
    return dispatch::make_runner<false>(std::move(body), params...);
}

template <class F, class... P>
CommandRunner command(AnsweredLater, F body, P... params) {
    return dispatch::make_runner<true>(std::move(body), params...);
}

}  // namespace quorvanel::app
