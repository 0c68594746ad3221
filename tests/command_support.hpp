#pragma once
// A running application for command tests: the real dispatcher and command table, a database in a
// temporary Documents folder migrated by our migrations, the start window "main" open and its events
// received, and calls that wait for their answer.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"
#include "src/migration.hpp"
#include "tests/query_support.hpp"
#include "tests/support.hpp"

namespace quorvanel::test {

class CommandFixture : public ::testing::Test {
  protected:
    using Json = nlohmann::json;

    template <class F>
    auto with_db(F&& f) -> std::invoke_result_t<F, models::Connection&> {
        return app.try_state<app::AppState>()->db->lock_blocking(std::forward<F>(f));
    }
    void SetUp() override {
        app.set_invoke_handler(app::make_invoke_handler(app::command_table()));
        main = app.open_window("main");
        auto db = app::start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(app.manage(app::make_app_state(std::move(*db), app::make_feeds(), app.runtime())));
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
    Json ok(std::string name, Json args) {
        auto answer = call(name, std::move(args));
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
        return Json::parse(answer.json);
    }
    // The failure text of a call that must fail.
    std::string fails(std::string name, Json args) {
        auto answer = call(name, std::move(args));
        EXPECT_FALSE(answer.ok) << name << " succeeded: " << answer.json;
        return Json::parse(answer.json).get<std::string>();
    }
    // Every event sent since the last drain, in order.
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

    TempDir documents;
    shell::App app{shell::AppOptions{.workers = 2, .documents = {}}};
    std::shared_ptr<shell::Window> main;
    std::unique_ptr<shell::Receiver<shell::EmittedEvent>> events;
};

}  // namespace quorvanel::test
