// The state-store calls of the bridge over real HTTP: a window loads and patches a store, native code
// reads the same state, and the other windows are told of every change.
#include <gtest/gtest.h>

#include "runtime/input_limits.hpp"
#include "shell/bridge/bridge.hpp"
#include "tests/bridge_client.hpp"
#include "tests/support.hpp"

namespace quorvanel::shell::bridge_stores_test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class BridgeStores : public ::testing::Test {
  protected:
    void SetUp() override {
        main = app.open_window("main");
        controller = app.open_window("controller");
        ASSERT_TRUE(bridge.start());
    }
    // Posts one store call in the name of a window; a null window sends an empty token. The status
    // is -1 when no HTTP answer came at all. A body that is not marked as JSON is wrapped as a
    // JSON string, so callers can compare either kind in the same way.
    test::CallResult store(const std::shared_ptr<Window>& from, const std::string& operation,
                           const Json& args) {
        httplib::Client client("127.0.0.1", bridge.port());
        client.set_read_timeout(5s);
        auto res =
            client.Post(("/__bridge/store/" + operation).c_str(),
                        {{"X-Bridge-Token", from ? from->token() : ""}}, args.dump(), "application/json");
        if (!res) return {-1, nullptr};
        return {res->status, res->get_header_value("Content-Type") == "application/json"
                                 ? Json::parse(res->body)
                                 : Json(res->body)};
    }

    // The order of these members matters. The stores need the folder's path and the bridge needs
    // both app and stores, and destruction runs in reverse, so the bridge goes first and the
    // folder last.
    test::TempDir folder;
    std::shared_ptr<StateStores> stores =
        std::make_shared<StateStores>(folder.path(), std::chrono::milliseconds(10));
    App app;
    std::shared_ptr<Window> main, controller;
    Bridge bridge{app, BridgeOptions{.stores = stores}};
};

TEST_F(BridgeStores, a_window_and_native_code_share_one_state_and_other_windows_hear_of_changes) {
    test::EventStream main_events(bridge.port(), main->token());
    test::EventStream controller_events(bridge.port(), controller->token());
    ASSERT_TRUE(main_events.wait_for(": connected"));
    ASSERT_TRUE(controller_events.wait_for(": connected"));

    // A store that nobody has written yet loads as an empty object, not as an error.
    EXPECT_EQ(store(controller, "load", {{"store", "timerPanel"}}).body, Json::object());
    auto patched =
        store(controller, "patch", {{"store", "timerPanel"}, {"state", {{"show", false}, {"startTime", 5}}}});
    EXPECT_EQ(patched.status, 200);
    EXPECT_EQ(stores->state("timerPanel").value(), Json({{"show", false}, {"startTime", 5}}));
    ASSERT_TRUE(main_events.wait_for(R"(event: store://change)"));
    // The exact text can be compared because nlohmann::json writes object keys in sorted order:
    // "show" before "startTime", "state" before "store".
    EXPECT_TRUE(main_events.wait_for(R"(data: {"state":{"show":false,"startTime":5},"store":"timerPanel"})"));

    // Native changes reach every window; the sender of a window's change hears nothing of its own.
    ASSERT_TRUE(stores->set("timerPanel", "show", true));
    EXPECT_TRUE(controller_events.wait_for(R"("show":true)"));
    // The controller's own patch carried "show":false. The later native change has already arrived
    // on this stream, so an echo of the patch would have shown up before it.
    EXPECT_EQ(controller_events.text().find(R"("show":false)"), std::string::npos);

    EXPECT_EQ(store(main, "get", {{"store", "timerPanel"}, {"key", "startTime"}}).body, 5);
    // An explicit null is a value and is stored. Leaving "value" out is a different case, refused
    // in the next test.
    EXPECT_EQ(store(main, "set", {{"store", "timerPanel"}, {"key", "end"}, {"value", nullptr}}).status, 200);
    EXPECT_TRUE(stores->get("timerPanel", "end").value().is_null());

    // On disk shortly after the change, in the file of the store's name.
    ASSERT_TRUE(stores->flush());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "timerPanel.json"));
}

TEST_F(BridgeStores, store_calls_are_refused_without_a_token_or_with_bad_arguments) {
    EXPECT_EQ(store(nullptr, "load", {{"store", "timerPanel"}}).status, 401);
    struct Case {
        std::string operation;
        Json args;
    };
    // In order: no store name, a name that would leave the folder, a patch whose state is not an
    // object, a key the store does not hold, and a set without a value.
    for (const auto& c : std::vector<Case>{{"load", Json::object()},
                                           {"load", {{"store", "../etc"}}},
                                           {"patch", {{"store", "timerPanel"}, {"state", 5}}},
                                           {"get", {{"store", "timerPanel"}, {"key", "missing"}}},
                                           {"set", {{"store", "timerPanel"}, {"key", "x"}}}}) {
        auto answer = store(main, c.operation, c.args);
        EXPECT_EQ(answer.status, 400) << c.args.dump();
        EXPECT_TRUE(answer.body.is_string()) << c.args.dump();
    }
}

TEST_F(BridgeStores, a_store_value_nested_past_the_limit_is_refused_and_the_store_kept) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    ASSERT_EQ(store(main, "set", {{"store", "deep"}, {"key", "k"}, {"value", 1}}).status, 200);
    // 55,000 levels (about 110 KB) once overflowed the stack of the copy and the writer.
    for (const std::string operation : {"set", "patch"}) {
        // The body is put together as text, so the test itself does not have to build and write a
        // JSON value 55,000 levels deep.
        const std::string body = operation == "set"
                                     ? R"({"store":"deep","key":"k","value":)" + nested(55000) + "}"
                                     : R"({"store":"deep","state":{"k":)" + nested(55000) + "}}";
        httplib::Client client("127.0.0.1", bridge.port());
        auto res = client.Post(("/__bridge/store/" + operation).c_str(), {{"X-Bridge-Token", main->token()}}, body,
                               "application/json");
        ASSERT_TRUE(res) << operation;
        EXPECT_EQ(res->status, 400) << operation;
        EXPECT_EQ(Json::parse(res->body),
                  "store call arguments must be a JSON object: nested deeper than 512 levels")
            << operation;
    }
    // The refusal comes before the store is touched: k still has the 1 set at the start.
    EXPECT_EQ(stores->state("deep").value(), Json({{"k", 1}}));
    // Just within the limit, with the object and the store around it.
    const Json value = Json::parse(nested(runtime::MAX_JSON_DEPTH - 1));
    // The value has 511 levels and the argument object around it adds one, which makes exactly the
    // 512 that are allowed.
    EXPECT_EQ(store(main, "set", {{"store", "deep"}, {"key", "k"}, {"value", value}}).status, 200);
    EXPECT_EQ(stores->get("deep", "k").value(), value);
}

}  // namespace
}  // namespace quorvanel::shell::bridge_stores_test
