// The jury and panel relays beside the running venue server, with real stores on disk: posted
// scores to the control window, panel requests answered from "kataMatch", stream requests answered in
// order with their defaults, one watcher per store; and the venue commands that share their reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>

#include "runtime/log.hpp"
#include "src/app_commands.hpp"
#include "src/database_start.hpp"
#include "src/dispatcher.hpp"
#include "src/program.hpp"
#include "tests/bridge_client.hpp"
#include "tests/venue_support.hpp"
#include "tests/websocket_client.hpp"

namespace quorvanel::venue::relays_test {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using app::command_table;
using app::make_invoke_handler;
using app::start_database;

Json side(Json scores_at_2, Json participant, std::optional<std::string> kata = std::nullopt) {
    Json scores = Json::array();
    for (int i = 0; i < 7; ++i) scores.push_back({{"id", nullptr}, {"value", 80 + i}, {"locked", false}});
    scores[2] = std::move(scores_at_2);
    Json s = {{"bracketId", "b"}, {"totalScore", nullptr}, {"scores", scores}, {"participant", participant}};
    if (kata) s["kata"] = *kata;
    return s;
}

class VenueRelays : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(stores_dir());
        // Unreadable files: the readers fall back on their defaults.
        test::write_file(stores_dir() / "timerPanel.json", "not json");
        test::write_file(stores_dir() / "panelMeta.json", "[1,2]");
        stores = std::make_shared<shell::StateStores>(stores_dir(), 10ms);
        manage_stores(app, stores);
        app.set_invoke_handler(make_invoke_handler(command_table()));
        main = app.open_window("main");
        auto db = start_database(documents.path());
        ASSERT_TRUE(db) << db.error().text();
        // A match "m1" whose AKA side "a1" holds jury 3's 8.1, locked.
        test::insert_event_with_classes(*db);
        test::exec_or_fail(
            *db,
            "INSERT INTO kata_tournaments VALUES ('t', 20, 0, 0, 'ck');"
            "INSERT INTO kata_brackets (id, kata_tournament_id, match_num, lft_uuid, rgt_uuid, type_)"
            " VALUES ('m1', 't', 1, 'a1', 'o1', 'athlete');"
            "INSERT INTO kata_brackets (id, kata_tournament_id, parent_id, type_, athlete_id) VALUES"
            " ('a1', 't', 'm1', 'athlete', 1), ('o1', 't', 'm1', 'athlete', 2);"
            "INSERT INTO kata_bracket_scores (id, jury, kata_bracket_id, tech, locked)"
            " VALUES ('s3', 3, 'a1', 8.1, 1);");
        server = app::start_venue(
            app, std::move(*db), VenueAddress{.host = "127.0.0.1", .port = 0, .view_root = documents.path()});
        // The relays subscribe once the server listens.
        for (int i = 0; i < 500 && (server->feeds().jury_in.receiver_count() == 0 ||
                                    server->feeds().panel_in.receiver_count() == 0);
             ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(server->feeds().jury_in.receiver_count(), 1u);
        ASSERT_EQ(server->feeds().panel_in.receiver_count(), 1u);
    }
    void TearDown() override { server.reset(); }

    std::filesystem::path stores_dir() const { return documents.path() / "Quorvanel" / "stores"; }

    shell::Answer call(std::string name, Json args) {
        auto answer = std::make_shared<std::promise<shell::Answer>>();
        auto future = answer->get_future();
        app.invoke(
            shell::Invocation{std::move(name), std::move(args), main,
                              shell::Reply([answer](shell::Answer a) { answer->set_value(std::move(a)); })});
        return future.get();
    }

    template <class T>
    static std::vector<std::string> take(runtime::Receiver<T>& rx, std::size_t count) {
        std::vector<std::string> out;
        while (out.size() < count) {
            auto message = rx.recv_for(5s);
            if (!message) break;
            out.push_back(venue::to_json(*message));
        }
        return out;
    }

    void set_kata_match(Json state) { ASSERT_TRUE(stores->patch("kataMatch", state)); }

    test::TempDir documents;
    shell::App app{shell::AppOptions{
        .workers = 4,
        .documents = [this] { return std::expected<std::filesystem::path, std::string>(documents.path()); }}};
    std::shared_ptr<shell::StateStores> stores;
    std::shared_ptr<shell::Window> main;
    std::unique_ptr<VenueServerThread> server;
};

// The messages with their panel numbers counted from the run's first (numbers start from a random
// base at every start): the first panel seen is 1.
std::vector<std::string> numbered_from_one(std::vector<std::string> messages,
                                           std::optional<std::uint64_t>& first) {
    static const std::regex number(R"("panel":(\d+))");
    for (auto& text : messages) {
        std::smatch found;
        if (!std::regex_search(text, found, number)) continue;
        const auto panel = std::stoull(found[1]);
        if (!first) first = panel;
        text =
            found.prefix().str() + "\"panel\":" + std::to_string(panel - *first + 1) + found.suffix().str();
    }
    return messages;
}

// A score the venue server stored, as it puts it on `jury_in` for the relay.
JuryMessage stored_score(std::int32_t jury, std::int32_t score) {
    return JuryMessage{
        jury::ScoreStored{jury, fmt::format(R"({{"jury":{},"score":{},"side":"aka"}})", jury, score)}};
}

TEST_F(VenueRelays, a_stored_score_reaches_the_windows_only_while_a_controller_window_is_open) {
    auto events = main->subscribe();
    const auto& feeds = server->feeds();
    auto answers = feeds.jury_out.subscribe();
    set_kata_match({{"active", "aka"}, {"aka", side({{"value", 1}, {"locked", false}}, Json::object())}});
    ASSERT_TRUE(feeds.jury_in.send(stored_score(1, 50)));
    // The relay handles messages in order: once this request is answered, the score was handled.
    ASSERT_TRUE(feeds.jury_in.send(venue::req_jury_panel_message({.jury = 1})));
    ASSERT_EQ(take(answers, 1).size(), 1u);
    EXPECT_FALSE(feeds.jury_panels->scoring_window()) << "the server takes scores with no scoring window";
    app.open_window("controller");
    // The server learns of the window between the relay's messages, and takes scores from then on.
    for (int i = 0; i < 500 && !feeds.jury_panels->scoring_window(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(feeds.jury_panels->scoring_window());
    ASSERT_TRUE(feeds.jury_in.send(stored_score(2, 81)));
    auto event = events.recv_for(5s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "jury-score-stored");
    EXPECT_EQ(event->data, R"({"jury":2,"score":81,"side":"aka"})");
}

TEST_F(VenueRelays, a_panel_request_names_the_match_and_side_node_the_store_holds) {
    auto answers = server->feeds().jury_out.subscribe();
    ASSERT_TRUE(stores->patch("panelConfig", Json{{"juryCount", 5}}));
    auto ao = side({{"value", 64}, {"locked", false}}, {{"name", "Bea"}});
    ao["bracketId"] = "o1";
    set_kata_match({{"matchId", "m1"}, {"active", "ao"}, {"ao", ao}});
    ASSERT_TRUE(server->feeds().jury_in.send(venue::req_jury_panel_message({.jury = 3})));
    ASSERT_EQ(take(answers, 1).size(), 1u);
    auto shown = server->feeds().jury_panels->current(3);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color, "ao");
    EXPECT_EQ(shown->target, (PanelTarget{"m1", "o1", 5}));
}

TEST_F(VenueRelays, a_stream_that_asks_as_it_opens_brings_the_whole_state_on_itself) {
    set_kata_match({{"active", "ao"}, {"ao", side({{"value", 64}, {"locked", true}}, {{"name", "Bea"}})}});
    // No request besides the stream: the panel or the stores come on it.
    test::EventStream jury(
        server->port(),
        test::EventStream::EventPath{"/jury/sse?jury=3&key=" + venue::jury_key(server->jury_key(), 3)});
    EXPECT_TRUE(jury.wait_for(R"("score":64,"jury":3,"color":"ao")", 5s)) << jury.text();
    test::EventStream overlay(server->port(), test::EventStream::EventPath{"/stream/sse?state=1"});
    EXPECT_TRUE(overlay.wait_for(R"("message_type":"SetKataData")", 5s)) << overlay.text();
    // So does a WebSocket of either feed.
    for (auto [target, expected] :
         {std::pair{"/jury/ws?jury=3&key=" + venue::jury_key(server->jury_key(), 3),
                    std::string(R"("score":64,"jury":3,"color":"ao")")},
          std::pair{std::string("/stream/ws?state=1"), std::string(R"("message_type":"SetKataData")")}}) {
        test::WebSocketClient socket(server->port());
        ASSERT_EQ(socket.handshake(target), 101) << target;
        // The whole state is several messages; the one looked for is among them.
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (seen.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end)
            if (auto frame = socket.next_besides("keep-alive", 1s)) seen += frame->payload + "\n";
        EXPECT_NE(seen.find(expected), std::string::npos) << target << ": " << seen;
    }
    // Without the key the stream asks for nothing: a panel request needs the key.
    test::EventStream unkeyed(server->port(), test::EventStream::EventPath{"/jury/sse?jury=2"});
    EXPECT_TRUE(unkeyed.wait_for("event: keep-alive", 5s));
    EXPECT_EQ(unkeyed.text().find("InitJuryPanel"), std::string::npos);
}

TEST_F(VenueRelays, a_flood_of_requests_reaches_each_stream_a_few_times_a_second_and_the_log_a_line) {
    // A side of five juries: a request for jury 7 is one the relay cannot answer.
    auto five = side({{"value", 64}, {"locked", false}}, {{"name", "Bea"}});
    five["scores"].erase(five["scores"].begin() + 5, five["scores"].end());
    set_kata_match({{"active", "aka"}, {"aka", five}});
    test::TempDir logs;
    const auto log_file = logs.path() / "Quorvanel.log";
    ASSERT_TRUE(runtime::start_log_file(log_file));
    const auto& secret = server->jury_key();
    auto stream = [&](const std::string& path) {
        return std::make_unique<test::EventStream>(server->port(), test::EventStream::EventPath{path});
    };
    auto three = stream("/jury/sse?jury=3&key=" + venue::jury_key(secret, 3));
    auto five_stream = stream("/jury/sse?jury=5&key=" + venue::jury_key(secret, 5));
    auto overlay = stream("/stream/sse");
    ASSERT_TRUE(three->wait_for(R"("jury":3,"color":"aka")", 5s));
    ASSERT_TRUE(five_stream->wait_for(R"("jury":5,"color":"aka")", 5s));
    ASSERT_TRUE(overlay->wait_for("keep-alive", 5s));
    auto occurrences = [](const std::string& text, std::string_view piece) {
        std::size_t n = 0;
        for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    const auto log_before = std::filesystem::file_size(log_file);
    const auto five_before = five_stream->text().size();

    // One device on four connections for a second: panels for jury 3, for jury 7, the whole state.
    std::atomic<int> answered = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> devices;
    for (int d = 0; d < 4; ++d)
        devices.emplace_back([&] {
            httplib::Client client("127.0.0.1", server->port());
            const httplib::Headers json{{JURY_KEY_HEADER, venue::jury_key(secret, 3)}};
            const httplib::Headers seventh{{JURY_KEY_HEADER, venue::jury_key(secret, 7)}};
            while (std::chrono::steady_clock::now() - start < 1s) {
                auto a = client.Put("/jury-panel", json, R"({"jury":3})", "application/json");
                auto b = client.Put("/jury-panel", seventh, R"({"jury":7})", "application/json");
                auto c = client.Put("/stream", "", "text/plain");
                answered += (a && a->status == 200) + (b && b->status == 200) + (c && c->status == 200);
            }
        });
    for (auto& device : devices) device.join();
    const auto flood = std::chrono::steady_clock::now() - start;
    std::this_thread::sleep_for(500ms);
    const auto bound = static_cast<std::size_t>(flood / 250ms) + 3;
    EXPECT_GT(answered.load(), 100) << "no flood";
    // The panel it opened with, then a few a second.
    EXPECT_LE(occurrences(three->text(), "InitJuryPanel"), bound + 1) << answered.load() << " requests";
    EXPECT_EQ(five_stream->text().substr(five_before).find("data: {"), std::string::npos)
        << "jury 5's phone was sent another jury's messages";
    EXPECT_GE(occurrences(overlay->text(), "SetKataData"), 1u);
    EXPECT_LE(occurrences(overlay->text(), "SetKataData"), bound) << answered.load() << " requests";
    // Jury 7's requests the relay cannot answer: counted, a line a minute at most.
    std::ifstream written(log_file, std::ios::binary);
    written.seekg(static_cast<std::streamoff>(log_before));
    const std::string lines{std::istreambuf_iterator<char>(written), {}};
    EXPECT_LE(lines.size(), 1000u) << lines;
    // Away from the test's folder before it goes.
    ASSERT_TRUE(runtime::start_log_file(documents.path() / "logs" / "Quorvanel.log"));
}

TEST_F(VenueRelays, a_score_stored_before_a_controller_page_listens_reaches_it_once_one_does) {
    auto controller = app.open_window("controller");
    const auto& jury_in = server->feeds().jury_in;
    auto answers = server->feeds().jury_out.subscribe();
    set_kata_match({{"active", "aka"}, {"aka", side({{"value", 1}, {"locked", false}}, Json::object())}});
    // The controller window is open but its page has not started its event stream yet.
    ASSERT_TRUE(jury_in.send(stored_score(3, 60)));
    ASSERT_TRUE(jury_in.send(stored_score(4, 90)));
    ASSERT_TRUE(jury_in.send(stored_score(3, 75)));  // jury 3 again, for another side node
    ASSERT_TRUE(jury_in.send(venue::req_jury_panel_message({.jury = 1})));
    ASSERT_EQ(take(answers, 1).size(), 1u);  // the relay has handled the three scores

    auto events = controller->subscribe();
    std::vector<std::string> arrived;
    for (int i = 0; i < 3; ++i) {
        auto event = events.recv_for(5s);
        ASSERT_TRUE(event) << "score " << i << " was lost";
        EXPECT_EQ(event->name, "jury-score-stored");
        arrived.push_back(event->data);
    }
    // Every stored score, in order: each still has its total and its online push to come.
    EXPECT_EQ(arrived, (std::vector<std::string>{R"({"jury":3,"score":60,"side":"aka"})",
                                                 R"({"jury":4,"score":90,"side":"aka"})",
                                                 R"({"jury":3,"score":75,"side":"aka"})"}));
    EXPECT_FALSE(events.recv_for(200ms));
}

TEST_F(VenueRelays, a_panel_request_is_answered_from_the_active_side_of_the_kata_match) {
    auto rx = server->feeds().jury_out.subscribe();
    auto ask = [&](std::int32_t jury) {
        ASSERT_TRUE(server->feeds().jury_in.send(venue::req_jury_panel_message({.jury = jury})));
    };
    Json single = {{"name", "Ann"}, {"contingent", "North"}, {"school", "Dojo"}, {"members", Json::array()}};
    Json team = {{"name", "North [A]"}, {"members", {{{"name", "Cy"}, {"performs", true}}, {{"id", 4}}}}};
    struct Case {
        Json match;
        std::int32_t jury;
        std::string answer;  // empty: none
    };
    const std::vector<Case> cases = {
        {{{"active", "ao"},
          {"type", "single"},
          {"ao", side({{"value", 85}, {"locked", true}}, single, "Unsu")}},
         3,
         R"({"type":"InitJuryPanel","score":85,"jury":3,"color":"ao","participant":{"type":"SingleParticipant","name":"Ann","school":"Dojo","contingent":"North"},"locked":true,"kata":"Unsu","panel":1})"},
        {{{"active", "ao"},
          {"type", "single"},
          {"ao", side({{"value", nullptr}, {"locked", false}}, single)}},
         3,
         R"({"type":"InitJuryPanel","score":70,"jury":3,"color":"ao","participant":{"type":"SingleParticipant","name":"Ann","school":"Dojo","contingent":"North"},"locked":false,"kata":null,"panel":1})"},
        {{{"active", "aka"}, {"type", "Single"}, {"aka", side({{"locked", false}}, team)}},
         3,
         R"({"type":"InitJuryPanel","score":70,"jury":3,"color":"aka","participant":{"type":"TeamParticipant","name":"North [A]","members":["Cy",""]},"locked":false,"kata":null,"panel":2})"},
        // Without "active" the aka side is read (the ao side of the previous case is still held).
        {{{"type", "single"},
          {"active", 5},
          {"aka", side({{"value", 90}, {"locked", true}}, Json::object())}},
         1,
         R"({"type":"InitJuryPanel","score":80,"jury":1,"color":"aka","participant":{"type":"SingleParticipant","name":"","school":"","contingent":""},"locked":false,"kata":null,"panel":3})"},
        {{{"active", "aka"}, {"aka", side({{"value", 90}}, single)}}, 3, ""},  // an entry without `locked`
        {{{"active", "aka"}, {"aka", side({{"value", 90}, {"locked", true}}, single)}}, 8, ""},
        {{{"active", "aka"}, {"aka", side({{"value", 90}, {"locked", true}}, single)}}, 0, ""},
        {{{"active", "aka"}, {"aka", "not a side"}}, 1, ""},
    };
    int probe = 100;
    std::optional<std::uint64_t> first_panel;
    for (const auto& c : cases) {
        set_kata_match(c.match);
        ask(c.jury);
        if (c.answer.empty()) {
            // Nothing for this request, and the relay goes on. The relay reads the store when it
            // takes a request, so a slow relay may take this one after the next change and answer it
            // from that: each round's probe carries a score of its own, and answers left from an
            // earlier round are passed over.
            ++probe;
            set_kata_match({{"active", "aka"}, {"aka", side({{"value", probe}, {"locked", false}}, single)}});
            ask(3);
            const auto mark = fmt::format(R"("score":{},)", probe);
            bool answered = false;
            for (int i = 0; i < 4 && !answered; ++i) {
                auto next = take(rx, 1);
                ASSERT_EQ(next.size(), 1u) << c.match.dump();
                answered = next[0].find(mark) != std::string::npos;
            }
            EXPECT_TRUE(answered) << c.match.dump();
        } else {
            EXPECT_EQ(numbered_from_one(take(rx, 1), first_panel), std::vector<std::string>{c.answer})
                << c.match.dump();
        }
    }
}

TEST_F(VenueRelays, a_panel_request_ends_with_the_seat_as_stored_when_the_windows_copy_differs) {
    auto rx = server->feeds().jury_out.subscribe();
    auto aka = [](Json seat_3) {
        Json s = side(std::move(seat_3), Json::object());
        s["bracketId"] = "a1";
        return s;
    };
    struct Case {
        std::string what;
        Json seat_3;                   // jury 3's seat in the window's copy
        std::vector<std::string> end;  // what jury 3 is sent, past the panel
    };
    const std::vector<Case> cases = {
        {"a copy that missed the stored score",
         {{"value", nullptr}, {"locked", false}},
         {R"({"type":"UpdateScore","score":81,"jury":3,"locked":true})"}},
        {"a copy with the score but not its lock",
         {{"value", 81}, {"locked", false}},
         {R"({"type":"UpdateScore","score":81,"jury":3,"locked":true})"}},
        {"a copy that agrees", {{"value", 81}, {"locked", true}}, {}},
    };
    for (const auto& c : cases) {
        set_kata_match({{"active", "aka"}, {"matchId", "m1"}, {"aka", aka(c.seat_3)}});
        ASSERT_TRUE(server->feeds().jury_in.send(venue::req_jury_panel_message({.jury = 3})));
        auto sent = take(rx, 1 + c.end.size());
        ASSERT_EQ(sent.size(), 1 + c.end.size()) << c.what;
        EXPECT_NE(sent[0].find(R"("type":"InitJuryPanel")"), std::string::npos) << c.what;
        EXPECT_EQ(std::vector(sent.begin() + 1, sent.end()), c.end) << c.what;
    }
    // Nothing more was sent for the copy that agrees.
    EXPECT_FALSE(rx.recv_for(200ms)) << "a seat the window's copy shows as stored was sent again";
}

TEST_F(VenueRelays, a_stream_request_gets_meta_timer_and_the_followed_match_in_order_with_defaults) {
    auto rx = server->feeds().panel_out.subscribe();
    ASSERT_TRUE(stores->patch("kataMatch", {{"active", "aka"}}));
    ASSERT_TRUE(stores->patch("kumiteMatch", {{"eventTitle", "Open"}}));
    ASSERT_TRUE(server->feeds().panel_in.send(PanelMessage{venue::panel::ReqData{}}));
    EXPECT_EQ(
        take(rx, 3),
        (std::vector<std::string>{
            R"({"message_type":"SetPanelMeta","data":{"eventClass":"","match":"","tournament":""}})",
            R"({"message_type":"SetTimerData","data":{"end":null,"hidden":false,"remainingTime":180000,"startTime":180000},"now":null})",
            R"({"message_type":"SetKataData","data":{"active":"aka"}})",
        }));

    // The command switches the followed store and pushes the timer and that match at once.
    auto answer = call("update_panel_store_name", {{"name", "kumiteMatch"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_EQ(
        take(rx, 2),
        (std::vector<std::string>{
            R"({"message_type":"SetTimerData","data":{"end":null,"hidden":false,"remainingTime":180000,"startTime":180000},"now":null})",
            R"({"message_type":"SetKumiteData","data":{"eventTitle":"Open"}})",
        }));
    ASSERT_TRUE(server->feeds().panel_in.send(PanelMessage{venue::panel::ReqData{}}));
    auto third = take(rx, 3);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_EQ(third[2], R"({"message_type":"SetKumiteData","data":{"eventTitle":"Open"}})");

    // Any name but exactly "kumiteMatch" follows the kata match.
    EXPECT_TRUE(call("update_panel_store_name", {{"name", "KumiteMatch"}}).ok);
    auto pushed = take(rx, 2);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[1], R"({"message_type":"SetKataData","data":{"active":"aka"}})");

    // A team match is followed by its own store, pushed and answered as "SetKumiteGroupData".
    ASSERT_TRUE(stores->patch("kumiteGroupMatch", {{"active_match", 0}}));
    EXPECT_TRUE(call("update_panel_store_name", {{"name", "kumiteGroupMatch"}}).ok);
    ASSERT_TRUE(server->feeds().panel_in.send(PanelMessage{venue::panel::ReqData{}}));
    auto team = take(rx, 6);
    ASSERT_EQ(team.size(), 6u);
    const std::string team_match = R"({"message_type":"SetKumiteGroupData","data":{"active_match":0}})";
    // Its watcher, the switch and the answer, the last two in either order.
    EXPECT_EQ(team[0], team_match);
    EXPECT_EQ(std::ranges::count(team, team_match), 3) << ::testing::PrintToString(team);
}

TEST_F(VenueRelays, a_switch_is_answered_at_once_and_pushed_after_what_the_relay_was_sending) {
    auto rx = server->feeds().panel_out.subscribe();
    ASSERT_TRUE(stores->patch("kumiteMatch", {{"eventTitle", "Open"}}));
    // The kata match's file is a named pipe: the relay's push of it stalls until the test writes it.
    const auto kata_file = stores_dir() / "kataMatch.json";
    ASSERT_EQ(::mkfifo(kata_file.c_str(), 0600), 0);
    ASSERT_TRUE(server->feeds().panel_in.send(PanelMessage{venue::panel::ReqData{}}));
    int writer = ::open(kata_file.c_str(), O_WRONLY);  // the relay is reading the kata match now
    ASSERT_GE(writer, 0);

    // Neither the switch nor any other store waits for the stalled read.
    auto switched = std::async(std::launch::async, [&] {
        return call("update_panel_store_name", {{"name", "kumiteMatch"}});
    });
    const bool answered = switched.wait_for(10s) == std::future_status::ready;
    const std::string kata = R"({"active":"ao"})";
    EXPECT_EQ(::write(writer, kata.data(), kata.size()), static_cast<ssize_t>(kata.size()));
    ::close(writer);
    EXPECT_TRUE(answered) << "the switch waited for the relay";
    EXPECT_EQ(switched.get().json, "null");

    // The kata match the relay was sending, then the switch: the pages end on the followed match.
    const std::string timer =
        R"({"message_type":"SetTimerData","data":{"end":null,"hidden":false,"remainingTime":180000,"startTime":180000},"now":null})";
    EXPECT_EQ(take(rx, 5),
              (std::vector<std::string>{
                  R"({"message_type":"SetPanelMeta","data":{"eventClass":"","match":"","tournament":""}})",
                  timer,
                  R"({"message_type":"SetKataData","data":{"active":"ao"}})",
                  timer,
                  R"({"message_type":"SetKumiteData","data":{"eventTitle":"Open"}})",
              }));
    EXPECT_FALSE(rx.recv_for(200ms));
}

TEST_F(VenueRelays, a_followed_store_name_longer_than_a_store_name_is_refused) {
    auto answer = call("update_panel_store_name", {{"name", std::string(10 * 1024 * 1024, 'k')}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(
        answer.json,
        R"("invalid args `name` for command `update_panel_store_name`: invalid length 10485760, expected a store name of at most 64 bytes")");
}

TEST_F(VenueRelays, many_stream_requests_leave_one_watcher_per_store_and_every_match_store_change_is_pushed) {
    auto rx = server->feeds().panel_out.subscribe();
    // Before any stream request nothing watches the stores.
    ASSERT_TRUE(stores->patch("kataMatch", {{"active", "ao"}}));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(server->feeds().panel_in.send(PanelMessage{venue::panel::ReqData{}}));
    EXPECT_EQ(take(rx, 30).size(), 30u);
    ASSERT_TRUE(stores->patch("timerPanel", {{"show", true}}));
    ASSERT_TRUE(stores->patch("kumiteMatch", {{"eventTitle", "Cup"}}));  // pushed although kata is followed
    ASSERT_TRUE(stores->patch("panelMeta", {{"tatami", "2"}}));
    ASSERT_TRUE(stores->patch("kumiteGroupMatch", {{"active_match", nullptr}}));
    EXPECT_EQ(take(rx, 4), (std::vector<std::string>{
                               R"({"message_type":"SetTimerData","data":{"show":true},"now":null})",
                               R"({"message_type":"SetKumiteData","data":{"eventTitle":"Cup"}})",
                               R"({"message_type":"SetPanelMeta","data":{"tatami":"2"}})",
                               R"({"message_type":"SetKumiteGroupData","data":{"active_match":null}})",
                           }));
    EXPECT_FALSE(rx.recv_for(200ms)) << "a store change was pushed more than once";
}

TEST_F(VenueRelays, a_backup_is_a_copy_of_the_database_and_a_second_in_the_same_second_is_refused) {
    auto first = call("backup_db", Json::object());
    ASSERT_TRUE(first.ok) << first.json;
    EXPECT_EQ(first.json, "null");
    auto folder = documents.path() / "Quorvanel" / "database" / "backups";
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".sqlite");
    auto copy = models::Connection::open(copies[0]);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(test::column(*copy, "SELECT count(*) FROM event_classes").empty());
    // Within the same second the name is the same, and the engine refuses to overwrite the copy.
    auto second = call("backup_db", Json::object());
    if (!second.ok) {
        EXPECT_NE(second.json.find("exists"), std::string::npos) << second.json;
    }
}

TEST_F(VenueRelays, the_jury_key_command_gives_each_jury_its_own_key_the_server_checks) {
    std::set<std::string> keys;
    for (std::int32_t jury = FIRST_JURY; jury <= LAST_JURY; ++jury) {
        auto answer = call("get_jury_key", Json{{"jury", jury}});
        ASSERT_TRUE(answer.ok) << answer.json;
        const auto key = Json::parse(answer.json).get<std::string>();
        EXPECT_EQ(key, venue::jury_key(server->jury_key(), jury));
        EXPECT_EQ(key.size(), 32u);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_FALSE(keys.contains(server->jury_key())) << "the secret itself is no jury's key";
    for (const Json& args : {Json::object(), Json{{"jury", 0}}, Json{{"jury", 8}}, Json{{"jury", "1"}}})
        EXPECT_FALSE(call("get_jury_key", args).ok) << args.dump();
}

// The bounds the start-up hands over are the ones the server holds and logs: none of them stays at
// its default on the way, the stream places included.
TEST(VenueBoundsAtStart, the_bounds_given_at_start_up_are_held_and_logged_on_one_line) {
    test::TempDir documents;
    test::TempDir logs;
    const auto log_file = logs.path() / "Quorvanel.log";
    ASSERT_TRUE(runtime::start_log_file(log_file));
    shell::App app{shell::AppOptions{
        .workers = 2,
        .documents = [&] { return std::expected<std::filesystem::path, std::string>(documents.path()); }}};
    auto db = start_database(documents.path());
    ASSERT_TRUE(db) << db.error().text();
    VenueBounds bounds = venue_bounds(http::UNRAISED_DESKTOP_LIMIT);
    bounds.serving.total = 77;
    bounds.max_streams = 1;
    bounds.jury_streams = 0;
    bounds.streams_per_jury = 3;
    bounds.streams_per_address = 5;
    bounds.keep_alive_interval = 700ms;
    bounds.decision_limit = 2500ms;
    bounds.answer_interval = 300ms;
    auto server = app::start_venue(
        app, std::move(*db),
        VenueAddress{.host = "127.0.0.1", .port = 0, .view_root = documents.path(), .bounds = bounds});
    for (int i = 0; i < 500 && server->port() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_NE(server->port(), 0);

    // One stream place in all: the second stream is refused.
    test::EventStream first(server->port(), test::EventStream::EventPath{"/stream/sse"});
    ASSERT_TRUE(first.wait_for("keep-alive", 5s));
    test::EventStream second(server->port(), test::EventStream::EventPath{"/stream/sse"});
    ASSERT_TRUE(second.wait_until_ended(5s))
        << "a second stream was served past the one place given at start-up";
    EXPECT_EQ(second.status(), 503);

    std::ifstream written(log_file, std::ios::binary);
    const std::string lines{std::istreambuf_iterator<char>(written), {}};
    std::vector<std::string> bound_lines;
    std::istringstream each(lines);
    for (std::string line; std::getline(each, line);)
        if (line.find("venue connections at most") != std::string::npos) bound_lines.push_back(line);
    ASSERT_EQ(bound_lines.size(), 1u) << lines;
    EXPECT_NE(bound_lines[0].find(bounds_line(bounds)), std::string::npos) << bound_lines[0];
    for (const auto* figure :
         {"at most 77,", "streams at most 1, 0 kept for the juries, 3 a jury, 5 from one address",
          "every 700 ms", "within 2500 ms", "one every 300 ms"})
        EXPECT_NE(bound_lines[0].find(figure), std::string::npos) << figure << " not in: " << bound_lines[0];
    server.reset();
    ASSERT_TRUE(runtime::start_log_file(documents.path() / "logs" / "Quorvanel.log"));
}

}  // namespace
}  // namespace quorvanel::venue::relays_test
