// The command dispatcher: exact names, argument decoding and its texts, the state check, the database
// lock, transactions with their deferred events, and answers, in-process and through the bridge.
#include "src/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "shell/bridge/bridge.hpp"
#include "src/app_commands.hpp"
#include "src/database_start.hpp"
#include "tests/bridge_client.hpp"
#include "tests/other_program.hpp"
#include "tests/support.hpp"

namespace quorvanel::app::dispatcher_test {
namespace {

using namespace std::chrono_literals;

// The order in which things happened across tasks.
class Journal {
  public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

[[nodiscard]] std::expected<std::string, AppError> find_event_name(DbSession& session, std::int64_t id) {
    auto stmt = session.db().prepare("SELECT name FROM events WHERE id = ?");
    if (!stmt) return std::unexpected(AppError::query(stmt.error()));
    if (auto bound = stmt->bind_int64(1, id); !bound) return std::unexpected(AppError::query(bound.error()));
    auto row = stmt->step();
    if (!row) return std::unexpected(AppError::query(row.error()));
    if (!*row) return std::unexpected(AppError::query(models::DbError::not_found()));
    return stmt->column_text(0);
}

[[nodiscard]] std::expected<void, AppError> insert_event(DbSession& session, std::int64_t id,
                                                         const std::string& name) {
    auto stmt = session.db().prepare(
        "INSERT INTO events (id, name, tournament_system, created_at) VALUES (?, ?, 'pool', '2025-01-01 "
        "00:00:00')");
    if (!stmt) return std::unexpected(AppError::query(stmt.error()));
    if (auto b = stmt->bind_int64(1, id); !b) return std::unexpected(AppError::query(b.error()));
    if (auto b = stmt->bind_text(2, name); !b) return std::unexpected(AppError::query(b.error()));
    if (auto s = stmt->step(); !s) return std::unexpected(AppError::query(s.error()));
    return {};
}

class Dispatcher : public ::testing::Test {
  protected:
    void SetUp() override {
        auto table = std::make_shared<CommandTable>();
        register_application_commands(*table, std::filesystem::path(SOUND_FOLDER));
        table->add("get_event", command(find_event_name, database, key<std::int64_t>("eventId")));
        table->add("get_events",
                   command([](DbSession&) -> std::expected<int, AppError> { return 0; }, database));
        table->add("followed_store", command(
                                         [](const AppState& s) -> std::expected<bool, AppError> {
                                             return s.followed_store != nullptr;
                                         },
                                         state));
        // Writes two events in one transaction and announces them; the second id may be taken.
        table->add("save_two", command(
                                   [](DbSession& session, std::int64_t first,
                                      std::int64_t second) -> std::expected<void, AppError> {
                                       return session.transaction([&]() -> std::expected<void, AppError> {
                                           if (auto a = insert_event(session, first, "first"); !a) return a;
                                           session.emit("change-tournament", {{"id", first}});
                                           return insert_event(session, second, "second");
                                       });
                                   },
                                   database, key<std::int64_t>("first"), key<std::int64_t>("second")));
        // A body that throws, outside and inside a transaction, and one that leaves a transaction open.
        table->add("throws", command(
                                 [](std::string what) -> std::expected<int, AppError> {
                                     if (what == "json") return nlohmann::json("text").get<int>();
                                     throw std::runtime_error("boom");
                                 },
                                 key<std::string>("what")));
        table->add("throws_writing", command(
                                         [](DbSession& session) -> std::expected<void, AppError> {
                                             return session.transaction([&]() -> std::expected<void, AppError> {
                                                 if (auto a = insert_event(session, 7, "seven"); !a) return a;
                                                 throw std::bad_alloc();
                                             });
                                         },
                                         database));
        table->add("leaves_open", command(
                                      [](DbSession& session) -> std::expected<void, AppError> {
                                          if (auto begun = session.db().exec("BEGIN"); !begun)
                                              return std::unexpected(AppError::query(begun.error()));
                                          return insert_event(session, 8, "eight");
                                      },
                                      database));
        // Holds the database lock until the test lets it go.
        table->add("hold_db", command(
                                  [this](DbSession&, std::string tag) -> std::expected<void, AppError> {
                                      journal.add(tag + " start");
                                      if (tag == "A") release_a.get_future().wait();
                                      journal.add(tag + " end");
                                      return {};
                                  },
                                  database, key<std::string>("tag")));
        app.set_invoke_handler(make_invoke_handler(table));
        main = app.open_window("main");
    }

    void register_state() {
        auto db = start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(app.manage(make_app_state(std::move(*db), make_feeds(), app.runtime())));
    }

    std::future<shell::Answer> call_async(std::string name, std::variant<nlohmann::json, shell::Bytes> args) {
        auto answer = std::make_shared<std::promise<shell::Answer>>();
        auto future = answer->get_future();
        app.invoke(
            shell::Invocation{std::move(name), std::move(args), main,
                              shell::Reply([answer](shell::Answer a) { answer->set_value(std::move(a)); })});
        return future;
    }
    shell::Answer call(std::string name, nlohmann::json args = nlohmann::json::object()) {
        return call_async(std::move(name), std::move(args)).get();
    }

    test::TempDir documents;
    Journal journal;
    std::promise<void> release_a;
    shell::App app{shell::AppOptions{.workers = 4, .documents = {}}};
    std::shared_ptr<shell::Window> main;
};

TEST_F(Dispatcher, only_the_exact_name_is_dispatched) {
    EXPECT_TRUE(call("get_ips").ok);
    for (auto name : {"Get_ips", "GET_IPS", "get_ips ", " get_ips", "get_ip", "get_ipsx", ""}) {
        auto answer = call(name);
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.json, shell::dump_json(fmt::format("Command {} not found", name)));
    }
}

TEST_F(Dispatcher, a_state_command_before_the_state_waits_for_it_and_fails_only_when_it_never_comes) {
    // Never registered within the wait: the shell's text.
    auto answer = call("followed_store");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, shell::dump_json("state not managed for field `state` on command `followed_store`. "
                                            "You must call `.manage()` before using this command"));

    // Called before the state is registered and answered once it is: the first screen of a page
    // opened as soon as the address is printed never shows a failure.
    auto early = call_async("get_events", nlohmann::json::object());
    auto early_state = call_async("followed_store", nlohmann::json::object());
    auto ips = call("get_ips");
    ASSERT_TRUE(ips.ok);
    EXPECT_TRUE(nlohmann::json::parse(ips.json).is_array());
    register_state();
    EXPECT_EQ(early.get().json, "0");
    EXPECT_EQ(early_state.get().json, "true");
}

TEST_F(Dispatcher, a_body_that_throws_is_answered_with_a_failure_and_the_runtime_goes_on) {
    register_state();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"boom", R"("command throws failed: boom")"},
        {"json", R"("command throws failed: [json.exception.type_error.302] type must be number, but is string")"},
    };
    for (const auto& [what, text] : cases) EXPECT_EQ(call("throws", {{"what", what}}).json, text);

    auto thrown = call("throws_writing");
    EXPECT_FALSE(thrown.ok);
    EXPECT_EQ(thrown.json, R"("command throws_writing failed: std::bad_alloc")");
    // Its write was undone as the exception left the transaction, and the lock is free again.
    EXPECT_EQ(call("get_event", {{"eventId", 7}}).json, R"("Record not found")");
    EXPECT_TRUE(call("save_two", {{"first", 1}, {"second", 2}}).ok);
    EXPECT_EQ(call("get_event", {{"eventId", 2}}).json, R"("second")");
}

TEST_F(Dispatcher, a_command_that_leaves_its_transaction_open_is_answered_as_failed_and_rolled_back) {
    register_state();
    auto answer = call("leaves_open");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("command leaves_open failed: its writes were not committed")");
    EXPECT_EQ(call("get_event", {{"eventId", 8}}).json, R"("Record not found")");
    EXPECT_TRUE(app.try_state<AppState>()->db->lock_blocking(
        [](models::Connection& db) { return sqlite3_get_autocommit(db.handle()) != 0; }));
}

using test::OtherProgram;

// With the write-ahead log a reader never blocks a commit; another program's write transaction
// still refuses ours once the busy time is over.
TEST_F(Dispatcher, a_write_refused_while_another_program_writes_fails_that_command_only) {
    register_state();
    const auto file = database_file(documents.path());
    ASSERT_TRUE(call("save_two", {{"first", 1}, {"second", 2}}).ok);
    {
        OtherProgram writer(file);
        writer.exec("BEGIN IMMEDIATE;");
        // The write waits out the busy time and is refused; the command says so.
        auto refused = call("save_two", {{"first", 3}, {"second", 4}});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.json, R"("database is locked")");
        writer.exec("COMMIT");
    }
    // Every later command commits to the file: another program sees what was answered as done.
    ASSERT_TRUE(call("save_two", {{"first", 5}, {"second", 6}}).ok);
    EXPECT_EQ(OtherProgram(file).event_names(),
              (std::vector<std::string>{"first", "second", "first", "second"}));
    EXPECT_EQ(call("get_event", {{"eventId", 3}}).json, R"("Record not found")");
    EXPECT_EQ(call("get_event", {{"eventId", 6}}).json, R"("second")");
}

TEST_F(Dispatcher, arguments_that_cannot_be_decoded_answer_the_shells_texts) {
    register_state();
    struct Case {
        std::variant<nlohmann::json, shell::Bytes> args;
        std::string text;
    };
    const std::vector<Case> cases = {
        {nlohmann::json::object(),
         "invalid args `eventId` for command `get_event`: command get_event missing required key eventId"},
        {nlohmann::json::array({1}),
         "invalid args `eventId` for command `get_event`: command get_event missing required key eventId"},
        {nlohmann::json{{"eventid", 1}},
         "invalid args `eventId` for command `get_event`: command get_event missing required key eventId"},
        {shell::Bytes{1, 2},
         "invalid args `eventId` for command `get_event`: command get_event expected a value for key eventId "
         "but "
         "the IPC call used a bytes payload"},
        {nlohmann::json{{"eventId", "1"}},
         "invalid args `eventId` for command `get_event`: invalid type: string \"1\", expected i64"},
        {nlohmann::json{{"eventId", 1.5}},
         "invalid args `eventId` for command `get_event`: invalid type: floating point `1.5`, expected i64"},
        {nlohmann::json{{"eventId", nullptr}},
         "invalid args `eventId` for command `get_event`: invalid type: null, expected i64"},
    };
    for (const auto& c : cases) {
        auto answer = call_async("get_event", c.args).get();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, shell::dump_json(c.text));
    }
}

TEST_F(Dispatcher, a_failure_text_quotes_a_few_hundred_bytes_of_a_long_input_at_most) {
    register_state();
    auto answer = call("get_event", {{"eventId", std::string(10 * 1024 * 1024, 'x')}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, shell::dump_json("invalid args `eventId` for command `get_event`: invalid type: string \"" +
                                            std::string(256, 'x') + "…\", expected i64"));
}

TEST_F(Dispatcher, parameters_are_decoded_in_their_order_and_the_first_failure_answers) {
    register_state();
    auto answer = call("save_two", {{"second", "x"}});
    EXPECT_EQ(answer.json, shell::dump_json("invalid args `first` for command `save_two`: command save_two "
                                            "missing required key first"));
}

TEST_F(Dispatcher, a_missing_key_is_answered_without_waiting_for_the_database_lock) {
    register_state();
    auto state = app.try_state<AppState>();
    std::promise<void> holding, let_go;
    std::thread holder([&] {
        state->db->lock_blocking([&](models::Connection&) {
            holding.set_value();
            let_go.get_future().wait();
        });
    });
    holding.get_future().wait();
    auto answer = call("get_event");  // would hang here if it waited for the lock
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("missing required key eventId"), std::string::npos);
    let_go.set_value();
    holder.join();
}

TEST_F(Dispatcher, a_failing_body_answers_a_json_string_and_the_lock_is_free_when_it_arrives) {
    register_state();
    auto answer = call("get_event", {{"eventId", 99}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"("Record not found")");
    EXPECT_TRUE(nlohmann::json::parse(answer.json).is_string());
    EXPECT_FALSE(app.try_state<AppState>()->db->is_held());
}

TEST_F(Dispatcher, database_commands_run_one_after_the_other_while_a_stateless_one_answers_between) {
    register_state();
    auto a = call_async("hold_db", nlohmann::json{{"tag", "A"}});
    while (journal.entries().empty()) std::this_thread::yield();  // A holds the lock
    auto b = call_async("hold_db", nlohmann::json{{"tag", "B"}});

    auto ips = call("get_ips");
    EXPECT_TRUE(ips.ok);
    journal.add("get_ips answered");
    EXPECT_EQ(b.wait_for(0s), std::future_status::timeout);

    release_a.set_value();
    EXPECT_TRUE(a.get().ok);
    EXPECT_TRUE(b.get().ok);
    EXPECT_EQ(journal.entries(),
              (std::vector<std::string>{"A start", "get_ips answered", "A end", "B start", "B end"}));
}

TEST_F(Dispatcher, a_failed_transaction_keeps_no_write_and_sends_no_event) {
    register_state();
    auto events = main->subscribe();
    auto failed = call("save_two", {{"first", 1}, {"second", 1}});  // the second insert hits the primary key
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.json.find("UNIQUE constraint failed"), std::string::npos);
    EXPECT_FALSE(events.try_recv());
    EXPECT_EQ(call("get_event", {{"eventId", 1}}).json, R"("Record not found")");

    auto saved = call("save_two", {{"first", 1}, {"second", 2}});
    EXPECT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(saved.json, "null");
    auto event = events.try_recv();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "change-tournament");
    EXPECT_EQ(call("get_event", {{"eventId", 2}}).json, R"("second")");
}

TEST(DispatcherBridge, the_bridge_carries_names_texts_and_results_of_the_dispatcher) {
    shell::App app;
    app.set_invoke_handler(make_invoke_handler(command_table()));
    auto main = app.open_window("main");
    shell::Bridge bridge(app);
    ASSERT_TRUE(bridge.start());

    auto ips = test::bridge_call(bridge.port(), main->token(), "get_ips");
    EXPECT_EQ(ips.status, 200);
    EXPECT_TRUE(ips.body.is_array());
    auto misspelt = test::bridge_call(bridge.port(), main->token(), "get_ipS");
    EXPECT_EQ(misspelt.status, 400);
    EXPECT_EQ(misspelt.body, "Command get_ipS not found");
    auto bytes =
        test::bridge_call(bridge.port(), main->token(), "play_audio", "x", "application/octet-stream");
    EXPECT_EQ(bytes.status, 400);
    EXPECT_EQ(bytes.body,
              "invalid args `filename` for command `play_audio`: command play_audio expected a value "
              "for key filename but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace quorvanel::app::dispatcher_test
