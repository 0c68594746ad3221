#pragma once
// Commands driven end to end: the real dispatcher and command table, an application state over a
// database migrated by our own migrations in a temporary Documents folder, and a dump of every row of
// every table for before-and-after comparisons.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"
#include "src/migration.hpp"
#include "tests/support.hpp"

namespace quorvanel::test {

class CommandFixture : public ::testing::Test {
  protected:
    using Json = nlohmann::json;
    using Rows = std::vector<std::vector<std::string>>;

    void SetUp() override {
        app.set_invoke_handler(app::make_invoke_handler(app::command_table()));
        main = app.open_window("main");
        auto db = app::start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(app.manage(app::make_app_state(std::move(*db), app::make_feeds(), app.runtime())));
    }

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

    shell::Answer call(std::string name, Json args) {
        auto answer = std::make_shared<std::promise<shell::Answer>>();
        auto future = answer->get_future();
        app.invoke(
            shell::Invocation{std::move(name), std::move(args), main,
                              shell::Reply([answer](shell::Answer a) { answer->set_value(std::move(a)); })});
        return future.get();
    }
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
};

}  // namespace quorvanel::test
