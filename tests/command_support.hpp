#pragma once
// A running application for command tests: the real dispatcher and command table, a database in a
// temporary Documents folder migrated by our own migrations, the registered application state with its
// real feeds, and the start window "main" whose events a test receives. Commands are invoked as the
// bridge invokes them and their answers awaited.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"
#include "src/migration.hpp"
#include "tests/query_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::test {

class CommandTest : public ::testing::Test {
  protected:
    using Json = nlohmann::json;

    // Runs `f` on the connection under the database lock.
    template <class F>
    auto with_db(F&& f) -> std::invoke_result_t<F, models::Connection&> {
        return app.try_state<app::AppState>()->db->lock_blocking(std::forward<F>(f));
    }

    // Starts the application; `seed` is run on the migrated database before the first command.
    void start(const std::string& seed) {
        app.set_invoke_handler(app::make_invoke_handler(app::command_table()));
        main = app.open_window("main");
        auto db = app::start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(app.manage(app::make_app_state(std::move(*db), app::make_feeds(), app.runtime())));
        with_db([&](models::Connection& db) {
            insert_event_with_classes(db);
            exec_or_fail(db, seed);
        });
        events = std::make_unique<shell::Receiver<shell::EmittedEvent>>(main->subscribe());
    }

    shell::Answer call(std::string name, Json args, std::shared_ptr<shell::Window> from = nullptr) {
        auto answer = std::make_shared<std::promise<shell::Answer>>();
        auto future = answer->get_future();
        app.invoke(
            shell::Invocation{std::move(name), std::move(args), from ? from : main,
                              shell::Reply([answer](shell::Answer a) { answer->set_value(std::move(a)); })});
        return future.get();
    }
    // The answer of a command that must succeed.
    Json ok(std::string name, Json args) {
        auto answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
        return Json::parse(answer.json);
    }
    // A command that must fail with the error text `text`.
    void fails_with(std::string name, Json args, const std::string& text) {
        auto answer = call(name, std::move(args));
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.json, Json(text).dump()) << name;
    }

    // The payload of the one event that must have been sent since the last look, named `name`.
    Json the_one_event(const std::string& name) {
        auto event = events->try_recv();
        EXPECT_TRUE(event);
        if (!event) return nullptr;
        EXPECT_EQ(event->name, name);
        EXPECT_FALSE(events->try_recv()) << "more than one event";
        // Written by the record's writer, so its keys keep the record's field order.
        EXPECT_TRUE(event->data.starts_with("{\"id\":")) << event->data;
        return Json::parse(event->data);
    }

    // A command whose write is made to fail by a temporary trigger named "fail" that raises "x".
    struct FailingWrite {
        std::string command;
        Json args;
        std::string trigger;
    };
    // "CREATE TEMP TRIGGER fail BEFORE <event> ON <table> ...": the trigger of a failing write.
    static std::string failing(const std::string& event, const std::string& table) {
        return "CREATE TEMP TRIGGER fail BEFORE " + event + " ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'x'); END";
    }
    // Each command must fail with the trigger's text, leave every row that `dump` reads as it was and
    // send no window event; `nothing_sent` checks the command's other effects.
    template <class Dump, class Quiet>
    void expect_failed_writes_undone(const std::vector<FailingWrite>& cases, Dump dump, Quiet nothing_sent) {
        for (const auto& c : cases) {
            with_db([&](models::Connection& db) { exec_or_fail(db, c.trigger); });
            const auto before = dump();
            auto answer = call(c.command, c.args);
            EXPECT_FALSE(answer.ok) << c.command;
            EXPECT_EQ(answer.json, R"("x")") << c.command;
            EXPECT_EQ(dump(), before) << c.command;
            EXPECT_FALSE(events->try_recv()) << c.command;
            nothing_sent(c.command);
            with_db([](models::Connection& db) { exec_or_fail(db, "DROP TRIGGER temp.fail"); });
        }
    }

    TempDir documents;
    shell::App app{shell::AppOptions{.workers = 2, .documents = {}}};
    std::shared_ptr<shell::Window> main;
    std::unique_ptr<shell::Receiver<shell::EmittedEvent>> events;
};

}  // namespace quorvanel::test
