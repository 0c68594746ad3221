// The loopback bridge over real HTTP on 127.0.0.1: tokens, the Host check, calls and event streams.
#include "shell/bridge/bridge.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/input_limits.hpp"
#include "tests/bridge_client.hpp"
#include "tests/raw_http.hpp"
#include "tests/support.hpp"

namespace quorvanel::shell::bridge_test {
namespace {

using namespace std::chrono_literals;

// A JSON text of `depth` arrays, each inside the one before.
std::string nested_arrays(std::size_t depth) {
    // A depth of 2 gives "[[]]". The text grows by two bytes a level, so 55,000 levels are only
    // 110,000 bytes: the depth is what gets refused, not the size.
    return std::string(depth, '[') + std::string(depth, ']');
}

// A shell with "main" and "controller" open and a handler that echoes what a call carried.
class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        main = app.open_window("main");
        controller = app.open_window("controller");
        // The handler's return value says whether it knew the command. True means that the reply
        // is or will be given through call.reply; false lets the bridge answer that the command
        // was not found.
        app.set_invoke_handler([](App&, Invocation& call) {
            if (call.command == "echo") {
                nlohmann::json seen = {{"window", call.window->label()}};
                // The payload is a variant: bytes for an octet-stream body, JSON otherwise. The
                // echo names which one it got, so a test can tell how the body was read.
                if (auto* bytes = std::get_if<Bytes>(&call.payload))
                    seen["bytes"] = bytes->size();
                else
                    seen["args"] = std::get<nlohmann::json>(call.payload);
                call.reply.ok(seen);
                return true;
            }
            if (call.command == "fails") {
                call.reply.fail("it went wrong");
                return true;
            }
            return false;
        });
        auto port = bridge.start();
        ASSERT_TRUE(port) << port.error();
    }

    // The bridge is built on app and so is declared after it. Destruction runs in reverse, so the
    // bridge is gone before the app it refers to.
    App app;
    std::shared_ptr<Window> main, controller;
    Bridge bridge{app};
};

TEST_F(BridgeTest, a_call_answers_200_with_the_result_and_400_with_the_failure_value) {
    // The body does not say who is calling. The label "controller" in the answer can only come
    // from the token.
    auto echoed = test::bridge_call(bridge.port(), controller->token(), "echo", R"({"a":1})");
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.body, (nlohmann::json{{"window", "controller"}, {"args", {{"a", 1}}}}));

    auto failed = test::bridge_call(bridge.port(), main->token(), "fails");
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.body, "it went wrong");

    // The command is part of the path and is percent-decoded, so get%20ips is looked up and
    // reported as "get ips".
    auto unknown = test::bridge_call(bridge.port(), main->token(), "get%20ips");
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.body, "Command get ips not found");
}

TEST_F(BridgeTest, a_call_sent_again_under_its_id_runs_once_and_every_send_gets_its_answer) {
    // "count" answers how often it has run; "held" keeps its answer until the test lets it go.
    std::atomic<int> runs = 0;
    // The handler stores the reply on one of the server's threads and the test answers it from its
    // own, so both take this lock.
    std::mutex mutex;
    std::optional<Reply> held;
    app.set_invoke_handler([&](App&, Invocation& call) {
        if (call.command == "count") {
            call.reply.ok(++runs);
            return true;
        }
        if (call.command == "held") {
            ++runs;
            std::lock_guard lock(mutex);
            // Moving the reply out keeps the call open after the handler has returned: the request
            // is answered when ok is called on the moved reply.
            held.emplace(std::move(call.reply));
            return true;
        }
        return false;
    });
    auto count = [&](const std::shared_ptr<Window>& window, const std::string& id) {
        return test::bridge_call(bridge.port(), window->token(), "count", "{}", "application/json", id);
    };

    struct Case {
        std::shared_ptr<Window> window;
        std::string id;
        int answer;
    };
    // The same id from one window runs once; another id, another window's same id, or no id runs anew.
    for (const auto& [window, id, answer] : std::vector<Case>{{main, "a-1", 1},
                                                              {main, "a-1", 1},
                                                              {main, "a-2", 2},
                                                              {controller, "a-1", 3},
                                                              {controller, "a-1", 3},
                                                              {main, "", 4},
                                                              {main, "", 5}}) {
        // The answer is the run counter, so a repeated number shows a stored answer. The second
        // a-1 from main gets 1 again, while a-1 from controller gets 3, because ids are kept apart
        // by window. Without an id nothing is remembered, hence 4 and then 5.
        auto result = count(window, id);
        EXPECT_EQ(result.status, 200) << id;
        EXPECT_EQ(result.body, answer) << window->label() << " " << id;
    }

    // One character past the 64 allowed, then two ids with a character outside the permitted set.
    for (const std::string& bad : {std::string(65, 'a'), std::string("a b"), std::string("a/1")}) {
        auto refused = count(main, bad);
        EXPECT_EQ(refused.status, 400) << bad;
        EXPECT_EQ(refused.body, "the call id must be 1 to 64 letters, digits, '-' or '_'");
    }
    // Seven good sends made five runs, and the three refused ids did not reach the handler.
    EXPECT_EQ(runs, 5);

    // A resend that arrives while the first send still runs waits for its answer.
    runs = 0;
    // Each send blocks until it is answered, so both run on threads of their own to be open at the
    // same time.
    auto first = std::async(std::launch::async, [&] {
        return test::bridge_call(bridge.port(), main->token(), "held", "{}", "application/json", "h-1");
    });
    // The resend may start only once the first send has reached the handler, or it would not be
    // clear which of the two ran. The ten seconds keep a failure from hanging the test.
    for (auto until = std::chrono::steady_clock::now() + 10s; runs == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(runs, 1);
    auto again = std::async(std::launch::async, [&] {
        return test::bridge_call(bridge.port(), main->token(), "held", "{}", "application/json", "h-1");
    });
    // Still waiting after 300 ms means that the resend was neither refused nor answered early.
    EXPECT_EQ(again.wait_for(300ms), std::future_status::timeout);
    {
        std::lock_guard lock(mutex);
        held->ok("done");
    }
    // The single ok above must complete both requests, and the run count stays at 1.
    for (auto* send : {&first, &again}) {
        auto result = send->get();
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, "done");
    }
    EXPECT_EQ(runs, 1);
}

TEST_F(BridgeTest, a_body_sent_as_octet_stream_arrives_as_bytes) {
    auto echoed =
        test::bridge_call(bridge.port(), main->token(), "echo", "\x01\x02\x03", "application/octet-stream");
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.body["bytes"], 3);
}

TEST_F(BridgeTest, a_call_without_a_valid_token_is_refused_401) {
    // No token, an unknown one, and a real token with one character added: the whole text must
    // match, not just its beginning.
    for (const std::string& token : {std::string(), std::string("0123"), main->token() + "0"}) {
        EXPECT_EQ(test::bridge_call(bridge.port(), token, "echo").status, 401) << token;
    }
    // The event stream makes the same check. A refused stream ends at once, and its status can be
    // read after that.
    test::EventStream stream(bridge.port(), "not-a-token");
    ASSERT_TRUE(stream.wait_until_ended());
    EXPECT_EQ(stream.status(), 401);
}

TEST_F(BridgeTest, a_request_with_a_foreign_host_is_refused_403_and_no_answer_carries_cors_headers) {
    httplib::Client client("127.0.0.1", bridge.port());
    // The token is valid in both rounds, so the Host alone decides. The name localhost is refused
    // even with the right port, although it leads to the same machine: only the numeric address is
    // accepted.
    for (const std::string& host :
         {std::string("evil.example"), fmt::format("localhost:{}", bridge.port())}) {
        auto res = client.Post("/__bridge/invoke/echo", {{"Host", host}, {"X-Bridge-Token", main->token()}},
                               "{}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403) << host;
    }
    // With no Host given, the client sends the address it connected to, which is the form the
    // bridge accepts.
    auto res =
        client.Post("/__bridge/invoke/echo", {{"X-Bridge-Token", main->token()}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
}

TEST_F(BridgeTest, no_answer_is_compressed_whatever_the_request_accepts) {
    // Large enough that any encoder would take it: a class's data is of this kind.
    nlohmann::json args = {
        {"rows", std::vector<std::string>(2000, "Athlete of some dojo, contingent North")}};
    const nlohmann::json echoed = {{"window", "main"}, {"args", args}};
    httplib::Client client("127.0.0.1", bridge.port());
    // The client would otherwise unpack an encoded body by itself. With this off, the body parsed
    // below is exactly what was sent.
    client.set_decompress(false);
    for (const char* accepted : {"br", "gzip", "deflate", "*", "gzip, deflate, br, zstd", "BR;q=1"}) {
        httplib::Headers headers{{"Accept-Encoding", accepted}, {"X-Bridge-Token", main->token()}};
        auto call = client.Post("/__bridge/invoke/echo", headers, args.dump(), "application/json");
        ASSERT_TRUE(call) << accepted;
        EXPECT_EQ(call->status, 200) << accepted;
        EXPECT_FALSE(call->has_header("Content-Encoding")) << accepted;
        // With false as its last argument, parse gives a discarded value on bad input instead of
        // throwing, so a compressed body would fail this comparison and the loop would go on.
        EXPECT_TRUE(nlohmann::json::parse(call->body, nullptr, false) == echoed) << accepted;

        // The refusals too: an unknown token and a foreign Host.
        headers.find("X-Bridge-Token")->second = "0123";
        auto refused = client.Post("/__bridge/invoke/echo", headers, "{}", "application/json");
        ASSERT_TRUE(refused) << accepted;
        EXPECT_EQ(refused->status, 401) << accepted;
        EXPECT_FALSE(refused->has_header("Content-Encoding")) << accepted;
        // The token is still the unknown one from above, yet the answer is 403 and not 401: the
        // Host is checked before the token.
        headers.emplace("Host", "evil.example");
        auto foreign = client.Post("/__bridge/invoke/echo", headers, "{}", "application/json");
        ASSERT_TRUE(foreign) << accepted;
        EXPECT_EQ(foreign->status, 403) << accepted;
        EXPECT_FALSE(foreign->has_header("Content-Encoding")) << accepted;
    }
}

// A page of another origin holding a valid token (it read one somehow) is refused by its Origin,
// on calls and on the event stream alike; the bridge's own pages send their origin or none.
TEST_F(BridgeTest, a_request_from_another_origin_is_refused_403_and_the_own_origin_or_none_is_served) {
    const std::string own = bridge.origin();
    // The origin is compared as a whole. Another port, the name localhost, https in place of http,
    // or a mere trailing slash makes it foreign, and so does the text "null" that browsers send
    // for pages without an origin of their own.
    const std::vector<std::string> foreign = {
        "http://evil.example",
        "null",
        "http://127.0.0.1:8080",
        fmt::format("http://127.0.0.1:{}", bridge.port() + 1),
        fmt::format("http://localhost:{}", bridge.port()),
        fmt::format("https://127.0.0.1:{}", bridge.port()),
        own + "/",
    };
    httplib::Client client("127.0.0.1", bridge.port());
    // Headers is a multimap, so insert keeps repeated names. The call with two Origin headers
    // below depends on that.
    auto call = [&](const httplib::Headers& extra) {
        httplib::Headers headers{{"X-Bridge-Token", main->token()}};
        headers.insert(extra.begin(), extra.end());
        auto res = client.Post("/__bridge/invoke/echo", headers, "{}", "application/json");
        return res ? res->status : -1;
    };
    // A served stream stays open, so the receiver returns false once it has seen the greeting,
    // which makes the client break off. The client reports that as a failed request and the status
    // becomes -1, so a served stream is recognised by its text and only a refused one by its
    // status.
    auto stream = [&](const httplib::Headers& headers) {
        std::string seen;
        auto res = client.Get(fmt::format("/__bridge/events?token={}", main->token()), headers,
                              [&](const char* data, std::size_t n) {
                                  seen.append(data, n);
                                  return seen.find(": connected") == std::string::npos;  // enough
                              });
        return std::pair{res ? res->status : -1, seen};
    };
    for (const auto& origin : foreign) {
        SCOPED_TRACE("Origin: " + origin);
        EXPECT_EQ(call({{"Origin", origin}}), 403);
        auto [status, seen] = stream({{"Origin", origin}});
        EXPECT_EQ(status, 403);
        EXPECT_EQ(seen.find(": connected"), std::string::npos);
    }
    // The bridge's own origin comes first here, but a second, foreign one is enough to refuse the
    // request.
    EXPECT_EQ(call({{"Origin", own}, {"Origin", "http://evil.example"}}), 403);

    EXPECT_EQ(call({{"Origin", own}}), 200);
    EXPECT_EQ(call({}), 200);
    for (const httplib::Headers& headers : {httplib::Headers{{"Origin", own}}, httplib::Headers{}}) {
        auto [status, seen] = stream(headers);
        // Only the text is checked, because breaking the stream off leaves no usable status.
        EXPECT_NE(seen.find(": connected"), std::string::npos);
    }
}

TEST_F(BridgeTest, an_event_emitted_to_windows_reaches_the_stream_of_every_open_window) {
    test::EventStream main_stream(bridge.port(), main->token());
    test::EventStream controller_stream(bridge.port(), controller->token());
    // Both streams have to be open before anything is emitted, so that the events below arrive
    // live and in full.
    ASSERT_TRUE(main_stream.wait_for(": connected"));
    ASSERT_TRUE(controller_stream.wait_for(": connected"));

    app.emit("change-medal-awardees", {{"medals", nlohmann::json::array()}});
    app.emit_to("controller", "update-score", {{"jury", 1}, {"score", 75}});

    const std::string medals = "event: change-medal-awardees\ndata: {\"medals\":[]}\n\n";
    EXPECT_TRUE(main_stream.wait_for("id: 1\n" + medals));
    // Each window numbers its own events. The shared event is number 1 in both streams, and the
    // one sent to controller alone becomes its number 2.
    EXPECT_TRUE(controller_stream.wait_for(
        "id: 1\n" + medals + "id: 2\nevent: update-score\ndata: {\"jury\":1,\"score\":75}\n\n"));
    EXPECT_EQ(main_stream.text().find("update-score"), std::string::npos);
}

// The events of a stream's text as "<id> <name> <data>", in the order they came.
std::vector<std::string> events_in(const std::string& text) {
    std::vector<std::string> events;
    std::size_t at = 0;
    // Finds each "event: " line, steps back to the blank line before it for the start of the frame
    // and reads the id there. The frame "id: 2", "event: update-score", "data: {}" becomes "2
    // update-score {}". If the last frame is still incomplete, end is npos: the data takes the
    // rest of the text and the loop stops.
    while ((at = text.find("event: ", at)) != std::string::npos) {
        auto line_start = text.rfind("\n\n", at);
        auto frame_start = line_start == std::string::npos ? 0 : line_start + 2;
        auto end = text.find("\n\n", at);
        // A frame without an id line is listed with "-", as the announcement of missed events is.
        std::string id = "-";
        if (text.compare(frame_start, 4, "id: ") == 0)
            id = text.substr(frame_start + 4, text.find('\n', frame_start) - frame_start - 4);
        auto name_end = text.find('\n', at);
        auto name = text.substr(at + 7, name_end - at - 7);
        // The 7 skips the line end and the six characters of "data: ".
        auto data = text.substr(name_end + 7, end - name_end - 7);
        events.push_back(id + " " + name + " " + data);
        at = end;
    }
    return events;
}

// Names the last seen id in the query and sends no extra headers, as a page does that opens a new
// stream itself.
test::EventStream::EventPath resumed_from(const std::string& token, const std::string& last) {
    return {"/__bridge/events?token=" + token + "&lastEventId=" + last};
}

TEST_F(BridgeTest, a_reopened_stream_gets_every_event_after_its_last_one_in_order_and_once) {
    {
        // The inner block closes this stream before the next events are emitted, so those can
        // reach the page only through the backlog.
        test::EventStream first(bridge.port(), controller->token());
        ASSERT_TRUE(first.wait_for(": connected"));
        app.emit_to("controller", "update-score", {{"n", 1}});
        ASSERT_TRUE(first.wait_for("id: 1\n"));
    }
    // Emitted while the page has no stream: the browser comes back with the last id it saw, in the
    // header; a page that opens a new stream itself names it in the query.
    for (int n = 2; n <= 4; ++n) app.emit_to("controller", "update-score", {{"n", n}});
    test::EventStream again(bridge.port(),
                            test::EventStream::EventPath{"/__bridge/events?token=" + controller->token(),
                                                         {{"Last-Event-ID", "1"}}});
    ASSERT_TRUE(again.wait_for("id: 4\n"));
    // Emitted once the replay has arrived, this event shows that the stream goes on live from the
    // backlog without a gap or a repeat.
    app.emit_to("controller", "update-score", {{"n", 5}});
    ASSERT_TRUE(again.wait_for("id: 5\n"));
    EXPECT_EQ(events_in(again.text()),
              (std::vector<std::string>{R"(2 update-score {"n":2})", R"(3 update-score {"n":3})",
                                        R"(4 update-score {"n":4})", R"(5 update-score {"n":5})"}));

    // Event 4 and event 5 were already delivered on the other stream. Delivery does not remove
    // them from the backlog, so a second stream can still ask for them.
    test::EventStream by_query(bridge.port(), resumed_from(controller->token(), "3"));
    ASSERT_TRUE(by_query.wait_for("id: 5\n"));
    EXPECT_EQ(events_in(by_query.text()),
              (std::vector<std::string>{R"(4 update-score {"n":4})", R"(5 update-score {"n":5})"}));
    // Up to date: nothing is replayed.
    test::EventStream current(bridge.port(), resumed_from(controller->token(), "5"));
    ASSERT_TRUE(current.wait_for(": connected"));
    app.emit_to("controller", "update-score", {{"n", 6}});
    ASSERT_TRUE(current.wait_for("id: 6\n"));
    // Event 6 is the first thing after the greeting. Anything replayed would be listed before it.
    EXPECT_EQ(events_in(current.text()), std::vector<std::string>{R"(6 update-score {"n":6})"});
}

TEST_F(BridgeTest, the_backlog_is_bounded_and_a_gap_beyond_it_is_announced_first) {
    // The limits are read from the type's defaults, so the test still holds when those change.
    const WindowBacklog limits;
    const int emitted = static_cast<int>(limits.events) + 50;
    for (int n = 1; n <= emitted; ++n) app.emit_to("controller", "update-score", {{"n", n}});
    test::EventStream resumed(bridge.port(), resumed_from(controller->token(), "1"));
    ASSERT_TRUE(resumed.wait_for("id: " + std::to_string(emitted) + "\n"));
    auto events = events_in(resumed.text());
    // The announcement comes on top of a full backlog, hence one more than the limit.
    ASSERT_EQ(events.size(), limits.events + 1);
    // With 50 more events than the backlog holds, ids 1 to 50 are gone and 51 is the oldest left.
    // The page had seen id 1, so it missed 2 to 50, which is 49, or 51 - 2.
    auto oldest_held = emitted - static_cast<int>(limits.events) + 1;
    // The announcement carries no id, so it does not change the last id a browser remembers for
    // its next attempt.
    EXPECT_EQ(events.front(), fmt::format(R"(- window://events-missed {{"missed":{}}})", oldest_held - 2));
    EXPECT_EQ(events[1], fmt::format(R"({0} update-score {{"n":{0}}})", oldest_held));
    EXPECT_EQ(events.back(), fmt::format(R"({0} update-score {{"n":{0}}})", emitted));

    // The bytes bound too: a few large payloads push the older ones out.
    auto window = std::make_shared<Window>("big", "0123", WindowBacklog{.events = 100, .bytes = 1000});
    // Five payloads of about 400 bytes meet a limit of 1000. Two fit and a third would pass it, so
    // only events 4 and 5 stay, long before the limit of 100 events matters.
    for (int n = 1; n <= 5; ++n) window->emit("change", std::string(400, 'x'));
    // Resuming from 0 means that no event has been seen yet, so the three dropped ones count as
    // missed and are announced ahead of the rest.
    auto replay = window->resume(0).replay;
    ASSERT_EQ(replay.size(), 3u);  // the announcement and the newest two
    EXPECT_EQ(replay[0].name, EVENTS_MISSED_EVENT);
    EXPECT_EQ(replay[1].id, 4u);

    // A number this window never gave (a page of an earlier run) cannot be resumed either.
    test::EventStream stranger(bridge.port(), resumed_from(controller->token(), "99999"));
    // How many events lie between such a number and the present cannot be known, so the
    // announcement says null instead of a count.
    ASSERT_TRUE(stranger.wait_for("events-missed"));
    EXPECT_EQ(events_in(stranger.text()),
              std::vector<std::string>{R"(- window://events-missed {"missed":null})"});
    // The id must be a number to its last character. "1x" is refused with 400 and not read as 1.
    test::EventStream garbled(bridge.port(), resumed_from(controller->token(), "1x"));
    EXPECT_TRUE(garbled.wait_until_ended());
    EXPECT_EQ(garbled.status(), 400);
}

TEST_F(BridgeTest, the_stream_of_a_destroyed_window_ends_and_its_token_no_longer_opens_one) {
    test::EventStream stream(bridge.port(), controller->token());
    ASSERT_TRUE(stream.wait_for(": connected"));
    // The token is copied first because the window is let go below and can no longer be asked for
    // it.
    const std::string token = controller->token();
    app.destroy_window("controller");
    // The fixture holds a share of the window too. Letting go of it makes sure that the test is
    // not what keeps the window alive.
    controller.reset();
    EXPECT_TRUE(stream.wait_until_ended());
    EXPECT_EQ(test::bridge_call(bridge.port(), token, "echo").status, 401);
}

TEST_F(BridgeTest, the_window_address_carries_the_origin_and_the_token) {
    // The token stands after the "#", a part of the address that browsers do not send to the
    // server. A page path, when one is given, goes between the origin and the fragment.
    EXPECT_EQ(bridge.window_address(*main),
              fmt::format("http://127.0.0.1:{}/#token={}", bridge.port(), main->token()));
    EXPECT_EQ(bridge.window_address(*controller, "controller"),
              fmt::format("http://127.0.0.1:{}/controller#token={}", bridge.port(), controller->token()));
}

TEST_F(BridgeTest, a_call_is_refused_by_its_token_before_its_body_is_read) {
    const std::string host = fmt::format("Host: 127.0.0.1:{}\r\n", bridge.port());
    // These are heads only: 200 MiB are announced, or chunks of unknown length, but no byte of a
    // body follows. An answer can arrive only if the token is checked from the head alone. The
    // second one has a wrong token and goes to a store path, so both kinds of call are covered.
    const std::vector<std::string> heads = {
        "POST /__bridge/invoke/echo HTTP/1.1\r\n" + host + "Content-Length: 209715200\r\n\r\n",
        "POST /__bridge/store/set HTTP/1.1\r\n" + host + "X-Bridge-Token: 0123\r\nContent-Length: 209715200\r\n\r\n",
        "POST /__bridge/invoke/echo HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
    };
    for (const auto& head : heads) {
        test::RawConnection connection(bridge.port());
        ASSERT_TRUE(connection.send(head));
        EXPECT_EQ(connection.status(5s), 401) << head;
        // The announced body was not read, so the connection cannot be used again: whatever came
        // next on it would be taken for that body.
        EXPECT_TRUE(connection.closed_by_server(5s)) << head;
    }
}

TEST_F(BridgeTest, json_nested_past_the_limit_is_refused_and_at_the_limit_is_read) {
    auto deep = test::bridge_call(bridge.port(), main->token(), "echo", nested_arrays(55000));
    EXPECT_EQ(deep.status, 400);
    EXPECT_EQ(deep.body, "invalid JSON arguments: nested deeper than 512 levels");
    // The arrays are the whole argument with no object around them, so all 512 levels can be used
    // by the text itself.
    auto at_limit =
        test::bridge_call(bridge.port(), main->token(), "echo", nested_arrays(runtime::MAX_JSON_DEPTH));
    EXPECT_EQ(at_limit.status, 200);
    EXPECT_EQ(at_limit.body["args"], nlohmann::json::parse(nested_arrays(runtime::MAX_JSON_DEPTH)));
}

TEST_F(BridgeTest, a_parse_failure_quotes_only_the_start_of_a_long_input) {
    // A raw line break is not allowed inside a JSON string. The parser meets it only after 10 MiB
    // of x, so its own message would quote that whole token.
    auto failed = test::bridge_call(bridge.port(), main->token(), "echo",
                                    "{\"a\": \"" + std::string(10 * 1024 * 1024, 'x') + "\n\"}");
    EXPECT_EQ(failed.status, 400);
    ASSERT_TRUE(failed.body.is_string());
    const auto text = failed.body.get<std::string>();
    EXPECT_TRUE(text.starts_with("invalid JSON arguments: [json.exception.parse_error.101] parse error")) << text;
    // The quoted input is cut to 256 bytes and a prefix and the parser's own words come before it,
    // so 600 leaves some room. The ellipsis at the end shows that a cut was made.
    EXPECT_LT(text.size(), 600u);
    EXPECT_TRUE(text.ends_with("xxx…")) << text;
}

// Builds its own bridge instead of using the fixture, because the body limit is an option given at
// construction. A limit of 1 MiB keeps the test quick.
TEST(BridgeLimits, a_body_over_the_limit_is_refused_413_as_it_arrives) {
    App app;
    auto main = app.open_window("main");
    // Every command succeeds, so a refusal below has to come from the body limit and not from the
    // handler.
    app.set_invoke_handler([](App&, Invocation& call) {
        call.reply.ok(nullptr);
        return true;
    });
    test::TempDir folder;
    BridgeOptions options{.stores = std::make_shared<StateStores>(folder.path())};
    // Set before the options are moved into the bridge.
    options.limits.body_limit = 1024 * 1024;
    Bridge bridge(app, std::move(options));
    ASSERT_TRUE(bridge.start());
    // The token is valid, since otherwise the answer would be 401 before the size counted at all.
    const std::string head = fmt::format("Host: 127.0.0.1:{}\r\nX-Bridge-Token: {}\r\n", bridge.port(), main->token());
    for (const std::string path : {"/__bridge/invoke/anything", "/__bridge/store/set"}) {
        test::RawConnection announced(bridge.port());
        // The announced length is 2 MiB, twice the limit, and none of it is sent: the header alone
        // is enough for the refusal.
        ASSERT_TRUE(announced.send("POST " + path + " HTTP/1.1\r\n" + head + "Content-Length: 2097152\r\n\r\n"));
        EXPECT_EQ(announced.status(5s), 413) << path;

        test::RawConnection chunked(bridge.port());
        ASSERT_TRUE(chunked.send("POST " + path + " HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n"));
        // Chunks announce no total, so the bridge can only count them as they come. That fewer
        // than the 200 MiB went out shows that it stopped reading along the way and did not take
        // in the whole body first.
        EXPECT_LT(chunked.send_chunks(200 * 1024 * 1024), 200u * 1024 * 1024) << path;
        EXPECT_EQ(chunked.status(5s), 413) << path;
        EXPECT_TRUE(chunked.closed_by_server(5s)) << path;
    }
    // At the limit the body is read.
    auto at_limit =
        test::bridge_call(bridge.port(), main->token(), "anything", "\"" + std::string(1024 * 1024 - 2, 'x') + "\"");
    // The two quotes and 1,048,574 letters make exactly 1 MiB. The limit itself is still allowed;
    // only more than that is refused.
    EXPECT_EQ(at_limit.status, 200);
}

}  // namespace
}  // namespace quorvanel::shell::bridge_test
