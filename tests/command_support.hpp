#pragma once
// A running application for command tests: the real dispatcher and command table, a database in a
// temporary Documents folder migrated by our own migrations, the registered application state with its
// real feeds, and the start window "main" whose events a test receives. Commands are invoked as the
// bridge invokes them and their answers awaited; a dump of every row of every table serves the
// before-and-after comparisons.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"
#include "src/database_start.hpp"
#include "tests/query_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::test {

// The medal types as the medal rows store them: gold, silver, bronze.
inline constexpr int G = 1, S = 2, B = 3;

class CommandFixture : public ::testing::Test {
  protected:
    using Json = nlohmann::json;
    using Rows = std::vector<std::vector<std::string>>;

    void SetUp() override { start_app(); }

    // The application with its state registered and "main" open, before any fixture rows.
    void start_app() {
        app.set_invoke_handler(app::make_invoke_handler(app::command_table()));
        main = app.open_window("main");
        auto db = app::start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(app.manage(app::make_app_state(std::move(*db), app::make_feeds(), app.runtime())));
        events = std::make_unique<runtime::Receiver<shell::EmittedEvent>>(main->subscribe());
    }
    // The application over the event with its two classes and `seed`.
    void start(const std::string& seed) {
        start_app();
        with_db([&](models::Connection& db) {
            insert_event_with_classes(db);
            exec_or_fail(db, seed);
        });
    }

    // Runs `f` on the connection under the database lock; `f` must not take the lock again.
    template <class F>
    auto with_db(F&& f) -> std::invoke_result_t<F, models::Connection&> {
        return app.try_state<app::AppState>()->db->lock_blocking(std::forward<F>(f));
    }
    void exec(const std::string& sql) {
        with_db([&](models::Connection& db) { exec_or_fail(db, sql); });
    }
    Rows query(const std::string& sql) {
        return with_db([&](models::Connection& db) { return rows(db, sql); });
    }
    std::vector<std::string> values(const std::string& sql) {
        return with_db([&](models::Connection& db) { return column(db, sql); });
    }
    int count(const std::string& table, const std::string& where = "1") {
        return std::stoi(values("SELECT count(*) FROM " + table + " WHERE " + where).at(0));
    }

    // Every row of every table, tables by name and rows by their first column.
    Rows dump() {
        return with_db([](models::Connection& db) {
            Rows all;
            for (const auto& table :
                 column(db,
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                        "ORDER BY name")) {
                all.push_back({"table", table});
                for (auto& row : rows(db, "SELECT * FROM \"" + table + "\" ORDER BY 1")) all.push_back(row);
            }
            return all;
        });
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
    Json ok(const std::string& name, Json args) {
        auto answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
        return Json::parse(answer.json);
    }
    // The failure text of a call that must fail.
    std::string refused(const std::string& name, Json args) {
        auto answer = call(name, std::move(args));
        EXPECT_FALSE(answer.ok) << name << " succeeded: " << answer.json;
        auto text = Json::parse(answer.json);
        return text.is_string() ? text.get<std::string>() : answer.json;
    }
    // A command that must fail with the error text `text`.
    void fails_with(const std::string& name, Json args, const std::string& text) {
        EXPECT_EQ(refused(name, std::move(args)), text) << name;
    }

    // Every event sent since the last look, in order.
    std::vector<shell::EmittedEvent> drain() {
        std::vector<shell::EmittedEvent> all;
        while (auto event = events->try_recv()) all.push_back(std::move(*event));
        return all;
    }
    std::vector<std::string> event_names() {
        std::vector<std::string> names;
        for (auto& e : drain()) names.push_back(e.name);
        return names;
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
            exec(c.trigger);
            const auto before = dump();
            auto answer = call(c.command, c.args);
            EXPECT_FALSE(answer.ok) << c.command;
            EXPECT_EQ(answer.json, R"("x")") << c.command;
            EXPECT_EQ(dump(), before) << c.command;
            EXPECT_FALSE(events->try_recv()) << c.command;
            nothing_sent(c.command);
            exec("DROP TRIGGER temp.fail");
        }
    }

    // A command that must be refused with `error`, leaving every row that `dump` reads as it was and
    // sending no window event.
    struct Refusal {
        std::string what;
        std::function<shell::Answer()> run;
        std::string error;
    };
    template <class Dump>
    void expect_refused_unchanged(const std::vector<Refusal>& cases, Dump dump) {
        const auto before = dump();
        for (const auto& c : cases) {
            auto answer = c.run();
            EXPECT_FALSE(answer.ok) << c.what;
            EXPECT_EQ(answer.json, Json(c.error).dump()) << c.what;
            EXPECT_EQ(dump(), before) << c.what;
            EXPECT_TRUE(drain().empty()) << c.what;
        }
    }

    std::vector<std::filesystem::path> backups() {
        std::vector<std::filesystem::path> files;
        const auto folder = app::database_dir(documents.path()) / "backups";
        if (!std::filesystem::exists(folder)) return files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        return files;
    }

    TempDir documents;
    // Cleared, the shell cannot resolve the Documents folder.
    bool documents_known = true;
    shell::App app{shell::AppOptions{
        .workers = 2, .documents = [this]() -> std::expected<std::filesystem::path, std::string> {
            if (!documents_known) return std::unexpected(std::string("unknown path"));
            return documents.path();
        }}};
    std::shared_ptr<shell::Window> main;
    std::unique_ptr<runtime::Receiver<shell::EmittedEvent>> events;
};

}  // namespace quorvanel::test
