// The venue server against a real client on loopback: pages, the asset folder and its refusals, the
// compression rules, the score routes' statuses and texts, the jury key, and the event streams.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/input_limits.hpp"
#include "tests/bridge_client.hpp"
#include "tests/raw_http.hpp"
#include "tests/venue_support.hpp"
#include "tests/websocket_client.hpp"
#include "venue/response.hpp"

namespace quorvanel::venue::venue_server_test {
namespace {

using namespace std::chrono_literals;
using test::JURY_KEY;
using test::write_file;

const std::string LONG_PAGE = "<!doctype html><title>x</title>" + std::string(2048, 'a');

// A JSON text of `depth` arrays, each inside the one before.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

constexpr std::size_t HUGE_BODY = 200 * 1024 * 1024;

class VenueServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(view.path() / "jury.html", "<p>jury page</p>");
        write_file(view.path() / "stream.html", "<p>stream one</p>");
        write_file(view.path() / "stream2.html", "<p>stream two</p>");
        write_file(view.path() / "assets" / "app.js", "console.log('a')");
        write_file(view.path() / "assets" / "long.html", LONG_PAGE);
        write_file(view.path() / "assets" / "small.html", std::string(20, 'b'));
        write_file(view.path() / "assets" / "logo.png", "\x89PNG" + std::string(2000, 'p'));
        write_file(view.path() / "assets" / "logo.svg", "<svg>" + std::string(2000, ' ') + "</svg>");
        write_file(view.path() / "assets" / "sub" / "index.html", "<p>sub index</p>");
        write_file(outside.path() / "secret.txt", "top secret");
        std::filesystem::create_symlink(outside.path() / "secret.txt", view.path() / "assets" / "link.txt");
        std::filesystem::create_directory_symlink(outside.path(), view.path() / "assets" / "linked");
        venue = std::make_unique<test::RunningVenue>(view.path());
    }

    // A device's post, with the key of the jury its body names (jury 1's when it names none) unless
    // the test gives one.
    httplib::Result put(const std::string& path, const std::string& body,
                        const std::string& content_type = "application/json",
                        std::optional<std::string> key = std::nullopt) {
        if (!key) key = test::key_of(std::clamp(named_jury(body), FIRST_JURY, LAST_JURY));
        httplib::Headers headers;
        if (!key->empty()) headers.emplace(JURY_KEY_HEADER, *key);
        return venue->client()->Put(path.c_str(), headers, body, content_type.c_str());
    }

    static std::int32_t named_jury(const std::string& body) {
        if (runtime::nests_deeper_than(body)) return 1;
        auto value = models::Json::parse(body, nullptr, false);
        const models::Json* jury = nullptr;
        if (value.is_object() && value.contains("jury")) jury = &value["jury"];
        if (value.is_array() && value.size() >= 2) jury = &value[1];
        return jury && jury->is_number_integer() ? jury->get<std::int32_t>() : 1;
    }

    test::TempDir view;
    test::TempDir outside;
    std::unique_ptr<test::RunningVenue> venue;
};

TEST_F(VenueServerTest, pages_are_read_from_the_view_folder_and_the_style_picks_the_stream_layout) {
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/jury", 200, "<p>jury page</p>"},
        {"/jury?jury=3&key=x", 200, "<p>jury page</p>"},
        {"/stream", 200, "<p>stream one</p>"},
        {"/stream?style=0", 200, "<p>stream one</p>"},
        {"/stream?style=1", 200, "<p>stream two</p>"},
        {"/stream?style=%2B1", 200, "<p>stream two</p>"},
        {"/stream?style=2", 200, "<p>stream one</p>"},
        {"/stream?style=abc", 400,
         "Failed to deserialize query string: style: invalid digit found in string"},
        {"/stream?style=-1", 400, "Failed to deserialize query string: style: invalid digit found in string"},
        {"/stream?style=", 400,
         "Failed to deserialize query string: style: cannot parse integer from empty string"},
        {"/stream?style=99999999999999999999", 400,
         "Failed to deserialize query string: style: number too large to fit in target type"},
        {"/stream?style=1&style=2", 400, "Failed to deserialize query string: duplicate field `style`"},
    };
    for (const auto& c : cases) {
        auto res = venue->client()->Get(c.path.c_str());
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"),
                  c.status == 200 ? "text/html; charset=utf-8" : "text/plain; charset=utf-8")
            << c.path;
    }
}

TEST_F(VenueServerTest, an_unreadable_page_answers_its_error_text_with_a_failing_status) {
    std::filesystem::remove(view.path() / "jury.html");
    auto missing = venue->client()->Get("/jury");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "Error : No such file or directory (os error 2)");

    write_file(view.path() / "stream.html", "bad \xff\xfe bytes");
    auto invalid = venue->client()->Get("/stream");
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->status, 500);
    EXPECT_EQ(invalid->body, "Error : stream did not contain valid UTF-8");

    // An edited page is served from the next request on.
    write_file(view.path() / "jury.html", "<p>new</p>");
    EXPECT_EQ(venue->client()->Get("/jury")->body, "<p>new</p>");
}

TEST_F(VenueServerTest, unknown_paths_answer_404_and_other_methods_on_a_route_405_with_empty_bodies) {
    auto client = venue->client();
    struct Case {
        httplib::Result res;
        int status;
    };
    std::vector<std::pair<std::string, Case>> cases;
    cases.emplace_back("GET /nothing", Case{client->Get("/nothing"), 404});
    cases.emplace_back("GET /jury/other", Case{client->Get("/jury/other"), 404});
    cases.emplace_back("GET /assets/missing.js", Case{client->Get("/assets/missing.js"), 404});
    cases.emplace_back("DELETE /jury", Case{client->Delete("/jury"), 405});
    cases.emplace_back("GET /jury-panel", Case{client->Get("/jury-panel"), 405});
    cases.emplace_back("POST /stream/sse", Case{client->Post("/stream/sse", "", "text/plain"), 405});
    cases.emplace_back("PUT /event-classes/1", Case{client->Put("/event-classes/1", "", "text/plain"), 405});
    for (auto& [name, c] : cases) {
        ASSERT_TRUE(c.res) << name;
        EXPECT_EQ(c.res->status, c.status) << name;
        EXPECT_EQ(c.res->body, "") << name;
    }
}

TEST_F(VenueServerTest, answers_are_compressed_by_type_size_and_accepted_encoding) {
    struct Case {
        std::string path;
        std::string accept;
        std::string encoding;  // expected Content-Encoding, empty for none
    };
    const std::vector<Case> cases = {
        {"/assets/small.html", "gzip, deflate", ""},
        {"/assets/long.html", "gzip", "gzip"},
        {"/assets/long.html", "deflate", "deflate"},
        {"/assets/long.html", "gzip;q=0, deflate", "deflate"},
        {"/assets/long.html", "gzip;q=0.5, deflate;q=0.9", "deflate"},
        {"/assets/long.html", "*", "gzip"},
        {"/assets/long.html", "*;q=0", ""},
        {"/assets/long.html", "br", ""},
        {"/assets/long.html", "", ""},
        {"/assets/logo.png", "gzip", ""},
        {"/assets/logo.svg", "gzip", "gzip"},
        {"/event-classes/424242", "gzip", ""},
    };
    for (const auto& c : cases) {
        httplib::Headers headers;
        if (!c.accept.empty()) headers.emplace("Accept-Encoding", c.accept);
        auto res = venue->client()->Get(c.path.c_str(), headers);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding) << c.path << " " << c.accept;
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size())) << c.path;
        // A client that decodes what it accepted gets the file back whole.
        httplib::Client decoding("127.0.0.1", venue->port);
        auto decoded = decoding.Get(c.path.c_str(), headers);
        ASSERT_TRUE(decoded);
        if (c.path == "/assets/long.html") {
            EXPECT_EQ(decoded->body, LONG_PAGE) << c.accept;
        }
    }
}

TEST_F(VenueServerTest, the_asset_folder_serves_its_files_and_nothing_outside_it) {
    auto script = venue->client()->Get("/assets/app.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_EQ(script->body, "console.log('a')");
    EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    auto folder = venue->client()->Get("/assets/sub/");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->body, "<p>sub index</p>");

    for (const std::string path :
         {"/assets/../secret.txt", "/assets/%2e%2e%2f%2e%2e%2fsecret.txt", "/assets/..%2f..%2fsecret.txt",
          "/assets/link.txt", "/assets/linked/secret.txt", "/assets/sub/%2e%2e/%2e%2e/jury.html",
          "/assets/%00app.js", "/assets/sub%5c..%5capp.js", "/assets//app.js", "/assets/./app.js"}) {
        auto res = venue->client()->Get(path.c_str());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(res->body, "") << path;
    }
}

TEST_F(VenueServerTest, score_posts_are_read_and_decided_and_bad_bodies_are_refused_with_their_texts) {
    auto rx = venue->feeds.jury_in.subscribe();
    venue->feeds.jury_panels->set_scoring_window(true);
    venue->feeds.jury_panels->set_scoring_ready(true);
    // Read whole and decided: with no panel shown there is nothing to store them for.
    const std::string no_match = R"({"reason":"no match is open"})";
    struct Case {
        std::string path;
        std::string content_type;
        std::string body;
        int status;
        std::string text_start;  // the whole body for 200 (empty)
    };
    const std::vector<Case> cases = {
        {"/jury", "application/json", R"({"jury":3,"score":85})", 423, no_match},
        {"/jury", "application/json", R"({"score":85,"jury":3,"other":1,"device":"a-1","seq":9})", 423,
         no_match},
        {"/jury", "application/vnd.api+json; charset=utf-8", "[85,3]", 423, no_match},
        {"/jury", "application/json", R"({"jury":3,"score":85,"device":"a b"})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: \"a b\", expected a "
         "device id"},
        {"/jury", "application/json", R"({"jury":3,"score":85,"device":"a","seq":-1})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: -1, expected a sequence "
         "number"},
        // Past what a page can send (its numbers are doubles), and a key given twice: refused, never
        // read as one of them.
        {"/jury", "application/json", R"({"jury":3,"score":85,"device":"a","seq":9007199254740991})", 423,
         no_match},
        {"/jury", "application/json", R"({"jury":3,"score":85,"device":"a","seq":9007199254740992})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: 9007199254740992, "
         "expected a sequence number from 0 to 9007199254740991"},
        {"/jury", "application/json", R"({"jury":3,"score":85,"device":"a","seq":18446744073709551615})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: 18446744073709551615"},
        {"/jury", "application/json", R"({"jury":3,"score":85,"panel":9007199254740992})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: 9007199254740992, "
         "expected a panel number from 1 to 9007199254740991"},
        {"/jury", "application/json", R"({"score":10,"jury":3,"score":85})", 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `score` at line 1 column "
         "32"},
        {"/jury", "application/json", R"({"score":85,"jury":3,"seq":1,"device":"a","seq":2})", 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `seq`"},
        {"/jury-panel", "application/json", R"({"jury":3,"jury":3})", 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `jury`"},
        {"/jury-panel", "application/json", R"({"jury":3,"x":{"a":1,"a":2}})", 422,
         "Failed to deserialize the JSON body into the target type: duplicate field `a`"},
        {"/jury-panel", "application/json", R"({"jury":3,"x":[{"a":1},{"a":2}]})", 200, ""},
        {"/jury-panel", "application/json", R"({"jury":2})", 200, ""},
        {"/jury", "text/plain", R"({"jury":3,"score":85})", 415,
         "Expected request with `Content-Type: application/json`"},
        {"/jury", "application/json", R"({"jury":3,)", 400, "Failed to parse the request body as JSON: "},
        {"/jury", "application/json", R"({"jury":3,"score":85} x)", 400,
         "Failed to parse the request body as JSON: "},
        {"/jury", "application/json", "[85,3,1]", 400, "Failed to parse the request body as JSON: "},
        {"/jury", "application/json", "[85]", 422,
         "Failed to deserialize the JSON body into the target type: "},
        {"/jury", "application/json", R"({"jury":3})", 422,
         "Failed to deserialize the JSON body into the target type: missing field `score`"},
        {"/jury", "application/json", R"({"jury":3,"score":3000000000})", 422,
         "Failed to deserialize the JSON body into the target type: "},
        {"/jury", "application/json", R"({"jury":3,"score":"85"})", 422,
         "Failed to deserialize the JSON body into the target type: "},
        {"/jury", "application/json", "\n  \"85\"", 422,
         "Failed to deserialize the JSON body into the target type: invalid type: string \"85\", expected "
         "struct "
         "ScoreUpdate at line 2 column 6"},
        {"/jury-panel", "application/json", "true", 422,
         "Failed to deserialize the JSON body into the target type: invalid type: boolean `true`, expected "
         "struct "
         "PanelStateReq at line 1 column 4"},
        {"/jury", "application/json", R"({"jury":8,"score":85})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: integer `8`"},
        {"/jury", "application/json", R"({"jury":0,"score":85})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: integer `0`"},
        {"/jury", "application/json", R"({"jury":1,"score":101})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: integer `101`"},
        {"/jury-panel", "application/json", R"({"jury":-1})", 422,
         "Failed to deserialize the JSON body into the target type: invalid value: integer `-1`"},
        {"/jury", "application/json", std::string(70 * 1024, ' '), 413,
         "Failed to buffer the request body: length limit exceeded"},
    };
    for (const auto& c : cases) {
        auto res = put(c.path, c.body, c.content_type);
        ASSERT_TRUE(res) << c.body;
        EXPECT_EQ(res->status, c.status) << c.body;
        if (c.status == 200) {
            EXPECT_EQ(res->body, "") << c.body;
        } else {
            EXPECT_TRUE(res->body.starts_with(c.text_start)) << c.body << " -> " << res->body;
        }
    }
    std::vector<std::string> received;
    while (auto message = rx.try_recv()) received.push_back(to_json(*message));
    EXPECT_EQ(received, (std::vector<std::string>{
                            R"({"type":"ReqJuryPanel","jury":3})",
                            R"({"type":"ReqJuryPanel","jury":2})",
                        }));
}

TEST_F(VenueServerTest, jury_posts_without_their_jurys_key_are_forbidden_and_send_nothing) {
    auto rx = venue->feeds.jury_in.subscribe();
    venue->feeds.jury_panels->set_scoring_window(true);
    venue->feeds.jury_panels->set_scoring_ready(true);
    struct Case {
        std::string key;
        std::string body;
    };
    // No key, one of no jury, the desk's secret itself (a link of before the keys were the juries'),
    // another jury's key, and the chief judge's zero with any key but jury 1's.
    for (const auto& c : std::vector<Case>{
             {"", R"({"jury":3,"score":85})"},
             {"0123456789abcdef0123456789abcdeX", R"({"jury":3,"score":85})"},
             {"short", R"({"jury":3,"score":85})"},
             {JURY_KEY, R"({"jury":3,"score":85})"},
             {test::key_of(5), R"({"jury":3,"score":85})"},
             {test::key_of(5), R"({"jury":1,"score":0})"},
             {test::key_of(2), R"({"jury":1,"score":0})"},
         }) {
        for (const std::string path : {"/jury", "/jury-panel"}) {
            auto res = put(path, c.body, "application/json", c.key);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 403) << path << " " << c.key << " " << c.body;
            EXPECT_EQ(res->body, "Forbidden");
        }
    }
    auto array_form = put("/jury", "[85,3]", "application/json", test::key_of(5));
    ASSERT_TRUE(array_form);
    EXPECT_EQ(array_form->status, 403);
    EXPECT_FALSE(rx.try_recv());
    // With jury 1's key the zero is decided (here nothing is shown to store it for), and jury 5's
    // key asks for jury 5's panel.
    auto chief = put("/jury", R"({"jury":1,"score":0})", "application/json", test::key_of(1));
    ASSERT_TRUE(chief);
    EXPECT_EQ(chief->status, 423);
    ASSERT_EQ(put("/jury-panel", R"({"jury":5})", "application/json", test::key_of(5))->status, 200);
    auto asked = rx.try_recv();
    ASSERT_TRUE(asked);
    EXPECT_EQ(to_json(*asked), R"({"type":"ReqJuryPanel","jury":5})");
    EXPECT_FALSE(rx.try_recv());
    // The stream request needs no key, and any body is ignored.
    auto panel_rx = venue->feeds.panel_in.subscribe();
    auto res = venue->client()->Put("/stream", "whatever", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto message = panel_rx.try_recv();
    ASSERT_TRUE(message);
    EXPECT_EQ(to_json(*message), R"({"message_type":"ReqData"})");
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "");
}

TEST_F(VenueServerTest, a_score_for_a_panel_no_longer_shown_answers_409_and_reaches_no_relay) {
    venue->feeds.jury_panels->set_scoring_window(true);
    venue->feeds.jury_panels->set_scoring_ready(true);
    test::EventStream device(venue->port, test::EventStream::EventPath{"/jury/sse?jury=1"});
    for (int i = 0; i < 500 && venue->feeds.jury_out.receiver_count() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    auto rx = venue->feeds.jury_in.subscribe();
    // A panel as the commands send it; its number as the device reads it from its stream (each
    // panel here has a score of its own, which tells its message from the earlier ones).
    auto show = [&](std::string color, std::string name, std::int32_t score,
                    std::optional<std::string> kata) -> std::uint64_t {
        venue->feeds.jury_panels->send(venue->feeds.jury_out,
                                       JuryMessage{InitJuryPanel{score, 1, std::move(color),
                                                                 Participant{models::SingleParticipant{
                                                                     std::move(name), "Dojo", "North"}},
                                                                 false, std::move(kata)}});
        EXPECT_TRUE(device.wait_for(fmt::format("\"score\":{},\"jury\":1", score)));
        const auto text = device.text();
        auto at = text.rfind("\"panel\":");
        if (at == std::string::npos) {
            ADD_FAILURE() << "the device was shown no panel number: " << text;
            return 0;
        }
        return std::stoull(text.substr(at + 8));
    };
    auto score = [&](std::int32_t jury, std::optional<std::uint64_t> panel) {
        std::string body = fmt::format(R"({{"score":85,"jury":{})", jury);
        if (panel) body += fmt::format(R"(,"panel":{})", *panel);
        auto res = put("/jury", body + "}");
        EXPECT_TRUE(res);
        return res ? res->status : 0;
    };

    const auto ann = show("aka", "Ann", 70, std::nullopt);
    // Sent again for the same side and performer (a device asking after a reconnect, the kata chosen
    // since): the same panel, so a score on its way is still Ann's.
    EXPECT_EQ(show("aka", "Ann", 85, "Unsu"), ann);
    ASSERT_TRUE(device.wait_for(fmt::format(R"("kata":"Unsu","panel":{}}})", ann)));
    // Current, but naming no match: decided, and nothing to store it on.
    EXPECT_EQ(score(1, ann), 423);

    // The operator moves on: Ann's score, arriving now, is Bea's no more than it is Ann's.
    const auto bea = show("ao", "Bea", 64, "Kanku");
    EXPECT_NE(bea, ann);
    struct Case {
        std::int32_t jury;
        std::optional<std::uint64_t> panel;
        int status;
    };
    for (const auto& c : std::vector<Case>{
             {1, ann, 409},
             {2, bea, 409},  // jury 2 was never shown a panel
             {1, bea + 1000, 409},
         }) {
        auto res = put("/jury", fmt::format(R"({{"score":85,"jury":{},"panel":{}}})", c.jury, *c.panel));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.jury;
        EXPECT_EQ(res->body, PANEL_CHANGED);
    }
    EXPECT_FALSE(rx.try_recv()) << "a refused score reached the jury relay";
    // The same side again after another performer: a new panel, not Ann's back.
    EXPECT_NE(show("aka", "Ann", 71, std::nullopt), ann);
    EXPECT_EQ(score(1, ann), 409);
    EXPECT_FALSE(rx.try_recv());

    // A page that names no panel is decided against its jury's current one; a panel that is not a
    // whole number from 1 is refused.
    EXPECT_EQ(score(1, std::nullopt), 423);
    EXPECT_FALSE(rx.try_recv());
    for (const std::string bad : {"0", "-3", "1.5", "\"7\"", "null"}) {
        auto res = put("/jury", R"({"score":85,"jury":1,"panel":)" + bad + "}");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 422) << bad;
    }
    EXPECT_FALSE(rx.try_recv());
}

void wait_for_receivers(const runtime::Sender<PanelMessage>& channel, std::size_t count) {
    for (int i = 0; i < 500 && channel.receiver_count() != count; ++i) std::this_thread::sleep_for(10ms);
}

TEST_F(VenueServerTest, every_stream_subscriber_receives_the_same_messages_in_order) {
    test::EventStream first(venue->port, test::EventStream::EventPath{"/stream/sse"});
    test::EventStream second(venue->port, test::EventStream::EventPath{"/stream/sse?style=1"});
    wait_for_receivers(venue->feeds.panel_out, 2);
    ASSERT_EQ(venue->feeds.panel_out.receiver_count(), 2u);
    const auto desk_ms = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto sent_from = desk_ms();
    ASSERT_TRUE(venue->feeds.panel_out.send(
        PanelMessage{panel::SetTimerData{.data = {{"startTime", 1}, {"end", nullptr}}}}));
    ASSERT_TRUE(venue->feeds.panel_out.send(PanelMessage{panel::ReqData{}}));
    // The timer message leaves with the desk's clock of the moment it is handed out.
    const std::string expected =
        "data: {\"message_type\":\"SetTimerData\",\"data\":{\"end\":null,\"startTime\":1},\"now\":N}\n\n"
        "data: {\"message_type\":\"ReqData\"}\n\n";
    for (auto* stream : {&first, &second}) {
        ASSERT_TRUE(stream->wait_for("ReqData"));
        auto text = stream->text();
        // Keep-alives may stand between blocks; the messages come whole and in order.
        std::string messages;
        for (std::size_t at = 0; at < text.size();) {
            auto end = text.find("\n\n", at);
            auto block = text.substr(at, end + 2 - at);
            if (block.starts_with("data: ")) messages += block;
            at = end + 2;
        }
        const auto now_at = messages.find(R"("now":)");
        ASSERT_NE(now_at, std::string::npos) << messages;
        const auto digits = messages.find('}', now_at) - now_at - 6;
        const auto now = std::stoll(messages.substr(now_at + 6, digits));
        EXPECT_GE(now, sent_from);
        EXPECT_LE(now, desk_ms());
        messages.replace(now_at + 6, digits, "N");
        EXPECT_EQ(messages, expected);
    }
}

TEST_F(VenueServerTest, an_idle_stream_sends_keep_alive_events_and_a_gone_client_frees_its_subscription) {
    {
        test::EventStream jury(venue->port, test::EventStream::EventPath{"/jury/sse?jury=1"});
        // A named event, which a page's script sees (a comment it would never be shown).
        ASSERT_TRUE(jury.wait_for("event: keep-alive\ndata: 1\n\nevent: keep-alive\ndata: 1\n\n", 5s));
        EXPECT_EQ(venue->feeds.jury_out.receiver_count(), 1u);
        ASSERT_TRUE(venue->feeds.jury_out.send(JuryMessage{jury::SetKata{1, std::nullopt}}));
        ASSERT_TRUE(jury.wait_for("data: {\"type\":\"SetKata\",\"jury\":1,\"kata\":null}\n\n"));
    }
    for (int i = 0; i < 500 && venue->feeds.jury_out.receiver_count() != 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(venue->feeds.jury_out.receiver_count(), 0u);
}

TEST_F(VenueServerTest, two_hundred_open_streams_all_get_a_message_and_other_requests_are_still_answered) {
    constexpr std::size_t STREAMS = 200;
    // Every stream here comes from one address, standing for two hundred overlay pages.
    VenueOptions options;
    options.bounds.streams_per_address = STREAMS;
    options.bounds.jury_streams = 0;
    test::RunningVenue many(view.path(), options);
    std::vector<std::unique_ptr<test::EventStream>> streams;
    for (std::size_t i = 0; i < STREAMS; ++i)
        streams.push_back(
            std::make_unique<test::EventStream>(many.port, test::EventStream::EventPath{"/stream/sse"}));
    wait_for_receivers(many.feeds.panel_out, STREAMS);
    ASSERT_EQ(many.feeds.panel_out.receiver_count(), STREAMS);

    auto page = many.client()->Get("/jury");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    ASSERT_TRUE(many.feeds.panel_out.send(PanelMessage{panel::SetTatamiName{"Tatami 1"}}));
    for (auto& stream : streams) EXPECT_TRUE(stream->wait_for("Tatami 1"));
}

TEST_F(VenueServerTest, a_jury_post_without_the_key_is_refused_before_its_body_is_read) {
    // A body announced and never sent, and a chunked one that would go on arriving: the key decides
    // at once, and the connection ends with the answer.
    test::RawConnection announced(venue->port);
    ASSERT_TRUE(announced.send(fmt::format(
        "PUT /jury HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n",
        HUGE_BODY)));
    EXPECT_EQ(announced.status(5s), 403);
    EXPECT_TRUE(announced.closed_by_server(5s));

    test::RawConnection chunked(venue->port);
    ASSERT_TRUE(chunked.send("PUT /jury-panel HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    EXPECT_LT(chunked.send_chunks(HUGE_BODY), HUGE_BODY);
    EXPECT_EQ(chunked.status(5s), 403);
    EXPECT_TRUE(chunked.closed_by_server(5s));
}

TEST_F(VenueServerTest, a_body_over_the_limit_is_refused_as_it_arrives_whatever_its_encoding) {
    struct Case {
        std::string what;
        std::string head;
        int status;
    };
    const std::string key = fmt::format("{}: {}\r\n", JURY_KEY_HEADER, test::key_of(2));
    const std::vector<Case> cases = {
        {"PUT /stream chunked", "PUT /stream HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
        {"PUT /jury chunked",
         "PUT /jury HTTP/1.1\r\nHost: x\r\n" + key +
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         413},
        {"POST to no route, chunked",
         "POST /nothing HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 404},
        {"PATCH /jury chunked", "PATCH /jury HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 405},
    };
    for (const auto& c : cases) {
        test::RawConnection connection(venue->port);
        ASSERT_TRUE(connection.send(c.head)) << c.what;
        EXPECT_LT(connection.send_chunks(HUGE_BODY), HUGE_BODY) << c.what;
        EXPECT_EQ(connection.status(5s), c.status) << c.what;
        EXPECT_TRUE(connection.closed_by_server(5s)) << c.what;
    }

    // A declared length over the limit is refused before a byte of the body is sent.
    test::RawConnection announced(venue->port);
    ASSERT_TRUE(announced.send(
        fmt::format("PUT /stream HTTP/1.1\r\nHost: x\r\nContent-Length: {}\r\n\r\n", HUGE_BODY)));
    EXPECT_EQ(announced.status(5s), 413);

    // A small compressed body that unpacks past the limit.
    auto packed = compress(std::string(16 * 1024 * 1024, ' '), Encoding::gzip);
    ASSERT_TRUE(packed);
    ASSERT_LT(packed->size(), 64u * 1024);
    auto res =
        venue->client()->Put("/jury", {{JURY_KEY_HEADER, test::key_of(1)}, {"Content-Encoding", "gzip"}},
                             *packed, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(res->body, "Failed to buffer the request body: length limit exceeded");

    // Within the limit, chunked or not, a post is read as before: decided, here for want of a
    // scoring window.
    test::RawConnection small(venue->port);
    ASSERT_TRUE(small.send("PUT /jury HTTP/1.1\r\nHost: x\r\n" + key +
                           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                           "1d\r\n{\"jury\":2,\"score\":85,\"id\":\"\"}\r\n0\r\n\r\n"));
    EXPECT_EQ(small.status(5s), 503);
}

TEST_F(VenueServerTest, a_body_nested_past_the_limit_is_refused_and_one_at_the_limit_is_read) {
    auto deep = put("/jury", nested_arrays(runtime::MAX_JSON_DEPTH + 1));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->status, 400);
    EXPECT_TRUE(deep->body.starts_with("Failed to parse the request body as JSON: recursion limit exceeded"))
        << deep->body;
    // As deep as the body limit allows: refused the same way, and the server goes on.
    auto deeper = put("/jury-panel", nested_arrays(30000));
    ASSERT_TRUE(deeper);
    EXPECT_EQ(deeper->status, 400);
    auto at_limit = put("/jury", nested_arrays(runtime::MAX_JSON_DEPTH));
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->status, 422);
    EXPECT_EQ(venue->client()->Get("/jury")->status, 200);
}

TEST(VenueStreams, streams_past_the_cap_answer_503_and_pages_and_posts_are_still_answered) {
    test::TempDir view;
    write_file(view.path() / "jury.html", "<p>jury page</p>");
    VenueOptions limits;
    limits.bounds.max_streams = 4;
    limits.bounds.jury_streams = 0;
    test::RunningVenue venue(view.path(), limits);
    std::vector<std::unique_ptr<test::EventStream>> streams;
    for (int i = 0; i < 30; ++i)
        streams.push_back(
            std::make_unique<test::EventStream>(venue.port, test::EventStream::EventPath{"/stream/sse"}));
    int refused = 0;
    for (auto& stream : streams)
        if (stream->wait_until_ended(std::chrono::seconds(2)) && stream->status() == 503) ++refused;
    EXPECT_EQ(refused, 26);

    auto client = venue.client();
    auto page = client->Get("/jury");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    auto post = client->Put("/jury", {{JURY_KEY_HEADER, test::key_of(1)}}, R"({"jury":1,"score":70,"id":""})",
                            "application/json");
    ASSERT_TRUE(post);
    // Answered with the desk's decision: here no scoring window takes it.
    EXPECT_EQ(post->status, 503);
    EXPECT_EQ(post->body, R"({"reason":"the desk's scoring screen is closed"})");

    // A stream that ends gives its place back, once the server finds its client gone: at one of the
    // next keep-alive writes. Until then a new stream is refused at once, so the tries are spread over
    // a time, not counted.
    streams.clear();
    bool reopened = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reopened && std::chrono::steady_clock::now() < deadline) {
        test::EventStream again(venue.port, test::EventStream::EventPath{"/jury/sse"});
        reopened = again.wait_for("event: keep-alive", std::chrono::seconds(2));
        if (!reopened) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(reopened);
}

TEST(VenueStreams, a_keyed_jury_websocket_takes_a_place_kept_for_the_jury_and_an_unkeyed_one_never_does) {
    using WebSocket = test::WebSocketClient;
    test::TempDir view;
    VenueOptions limits;
    limits.bounds.max_streams = 2;
    limits.bounds.jury_streams = 1;
    test::RunningVenue venue(view.path(), limits);
    // A plain GET cannot take the feed.
    test::RawConnection plain(venue.port);
    ASSERT_TRUE(plain.send("GET /jury/ws HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(plain.status(2s), 426);

    // The one place every stream shares: the first unkeyed socket takes it, and neither another
    // unkeyed one, nor an overlay's, nor an event stream takes the jury's.
    WebSocket unkeyed(venue.port);
    ASSERT_EQ(unkeyed.handshake("/jury/ws?jury=1"), 101);
    for (const char* refused : {"/jury/ws?jury=2&key=wrong", "/stream/ws?state=1"}) {
        WebSocket socket(venue.port);
        EXPECT_EQ(socket.handshake(refused), 503) << refused;
    }
    test::EventStream stream(venue.port, test::EventStream::EventPath{"/stream/sse"});
    ASSERT_TRUE(stream.wait_until_ended(2s));
    EXPECT_EQ(stream.status(), 503);

    // The keyed phone gets the jury's place, and the feed's messages as their events' data.
    const std::string keyed = "/jury/ws?jury=1&key=" + test::key_of(1);
    {
        WebSocket phone(venue.port);
        ASSERT_EQ(phone.handshake(keyed), 101);
        auto keep_alive = phone.next();
        ASSERT_TRUE(keep_alive);
        EXPECT_EQ(keep_alive->payload, "keep-alive");
        ASSERT_TRUE(venue.feeds.jury_out.send(JuryMessage{jury::SetKata{1, std::nullopt}}));
        auto message = phone.next_besides("keep-alive");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->payload, R"({"type":"SetKata","jury":1,"kata":null})");
        WebSocket second(venue.port);
        EXPECT_EQ(second.handshake(keyed), 503);
    }
    // The phone that went gave its place back: the next one takes it as soon as the server sees it
    // gone, which its closed socket tells at once.
    bool reopened = false;
    for (int i = 0; i < 100 && !reopened; ++i) {
        WebSocket again(venue.port);
        reopened = again.handshake(keyed) == 101;
        if (!reopened) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(reopened);
}

TEST(VenueStreams, kept_places_go_to_keyed_streams_that_name_a_jury_of_the_panel_a_few_for_each) {
    using WebSocket = test::WebSocketClient;
    test::TempDir view;
    VenueOptions limits;
    limits.bounds.max_streams = 5;
    limits.bounds.jury_streams = 3;
    limits.bounds.streams_per_jury = 2;
    test::RunningVenue venue(view.path(), limits);
    const std::string key = "&key=" + test::key_of(1);
    std::vector<std::unique_ptr<WebSocket>> held;
    auto open = [&](const std::string& target) {
        held.push_back(std::make_unique<WebSocket>(venue.port));
        return held.back()->handshake(target);
    };
    // A jury's key opens that jury's stream alone: one that names no jury of the panel, or another
    // jury, is refused.
    for (const char* jury :
         {"1abc", "", "0", "8", "-1", "01", "%2B1", "%201", "1&jury=1", "99999999999", "2"})
        EXPECT_EQ(open(std::string("/jury/ws?jury=") + jury + key), 403) << jury;
    EXPECT_EQ(open("/jury/ws?key=" + test::key_of(1)), 403);
    // Without a jury's key (a link of an earlier secret, the secret itself, none) a stream takes
    // the shared places alone.
    EXPECT_EQ(open(std::string("/jury/ws?jury=1&key=") + JURY_KEY), 101);
    EXPECT_EQ(open("/jury/ws?jury=2"), 101);
    EXPECT_EQ(open("/jury/ws?jury=3&key=wrong"), 503);
    // Jury 1 has two places of the three kept; a third stream of it finds no shared one either.
    EXPECT_EQ(open("/jury/ws?jury=1" + key), 101);
    EXPECT_EQ(open("/jury/ws?jury=1" + key), 101);
    EXPECT_EQ(open("/jury/ws?jury=1" + key), 503);
    // Jury 7's phone still gets its own.
    EXPECT_EQ(open("/jury/ws?jury=7&key=" + test::key_of(7)), 101);
}

TEST(VenueStreams, a_refused_handshake_asks_for_no_panel_and_no_state_and_an_open_feed_asks_once) {
    using WebSocket = test::WebSocketClient;
    test::TempDir view;
    test::RunningVenue venue(view.path());
    auto jury_rx = venue.feeds.jury_in.subscribe();
    auto panel_rx = venue.feeds.panel_in.subscribe();
    const std::string keyed = "/jury/ws?jury=1&key=" + test::key_of(1);
    constexpr auto KEY = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    for (const std::string& target : {keyed, std::string("/stream/ws?state=1")}) {
        // No key of the protocol, and a page of another site.
        for (const std::string& headers :
             {std::string("Host: desk:8080\r\n"),
              std::string("Host: desk:8080\r\nOrigin: http://evil.example\r\n") + KEY}) {
            WebSocket refused(venue.port);
            EXPECT_NE(refused.handshake(target, 2s, headers), 101) << target << " " << headers;
            EXPECT_TRUE(refused.raw().closed_by_server(2s)) << target << " " << headers;
        }
    }
    test::RawConnection head(venue.port);
    ASSERT_TRUE(head.send("HEAD /stream/sse?state=1 HTTP/1.1\r\nHost: desk\r\n\r\n"));
    EXPECT_EQ(head.status(2s), 200);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(jury_rx.try_recv());
    EXPECT_FALSE(panel_rx.try_recv());

    // The desk's own page opens both: each asks once.
    const std::string own = std::string("Host: desk:8080\r\nOrigin: http://desk:8080\r\n") + KEY;
    WebSocket phone(venue.port);
    ASSERT_EQ(phone.handshake(keyed, 2s, own), 101);
    WebSocket overlay(venue.port);
    ASSERT_EQ(overlay.handshake("/stream/ws?state=1", 2s, own), 101);
    test::EventStream stream(venue.port, test::EventStream::EventPath{"/stream/sse?state=1"});
    ASSERT_TRUE(stream.wait_for("event: keep-alive", 2s));
    auto asked = jury_rx.try_recv();
    ASSERT_TRUE(asked);
    EXPECT_EQ(to_json(*asked), R"({"type":"ReqJuryPanel","jury":1})");
    // Two overlays opened together: the second is answered as the first answer's interval ends.
    for (int i = 0; i < 2; ++i) {
        auto state = panel_rx.recv_for(2s);
        ASSERT_TRUE(state) << i;
        EXPECT_EQ(to_json(*state), R"({"message_type":"ReqData"})");
    }
    std::this_thread::sleep_for(400ms);
    EXPECT_FALSE(jury_rx.try_recv());
    EXPECT_FALSE(panel_rx.try_recv());
}

TEST(VenueStreams, a_jury_stream_carries_its_own_jurys_messages_alone_and_another_jurys_key_is_refused) {
    test::TempDir view;
    test::RunningVenue venue(view.path());
    auto stream = [&](const std::string& query) {
        return std::make_unique<test::EventStream>(venue.port,
                                                   test::EventStream::EventPath{"/jury/sse?" + query});
    };
    auto other_key = stream("jury=3&key=" + test::key_of(5));
    ASSERT_TRUE(other_key->wait_until_ended(2s));
    EXPECT_EQ(other_key->status(), 403);
    auto three = stream("jury=3&key=" + test::key_of(3));
    auto five = stream("jury=5&key=" + test::key_of(5));
    // A page with a link of an earlier secret, served from the shared places: its jury's alone too.
    auto stale_three = stream("jury=3&key=" + std::string(JURY_KEY));
    auto none = stream("key=");
    for (int i = 0; i < 500 && venue.feeds.jury_out.receiver_count() != 4; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(venue.feeds.jury_out.receiver_count(), 4u);
    const auto& out = venue.feeds.jury_out;
    venue.feeds.jury_panels->send(
        out, JuryMessage{InitJuryPanel{70, 3, "aka",
                                       Participant{models::SingleParticipant{"Ann", "Dojo", "North"}}, false,
                                       std::nullopt}});
    ASSERT_TRUE(out.send(JuryMessage{jury::UpdateScore{85, 3, true}}));
    ASSERT_TRUE(out.send(JuryMessage{jury::SetJuryLocked{3, true}}));
    ASSERT_TRUE(out.send(JuryMessage{jury::SetKata{5, "Unsu"}}));
    ASSERT_TRUE(out.send(JuryMessage{jury::SetKata{3, "Kanku"}}));
    for (auto* own : {three.get(), stale_three.get()}) {
        ASSERT_TRUE(own->wait_for(R"("kata":"Kanku")"));
        const auto text = own->text();
        for (const char* kind : {"InitJuryPanel", "UpdateScore", "SetJuryLocked"})
            EXPECT_NE(text.find(kind), std::string::npos) << kind;
        EXPECT_EQ(text.find("Unsu"), std::string::npos) << text;
    }
    ASSERT_TRUE(five->wait_for(R"("kata":"Unsu")"));
    // The messages go out in order: jury 3's last was sent after jury 5's, and has reached jury 3.
    EXPECT_EQ(five->text().find(R"("jury":3)"), std::string::npos) << five->text();
    EXPECT_EQ(none->text().find("data: {"), std::string::npos) << none->text();
}

TEST(VenueStreams, a_flood_of_panel_or_state_requests_is_answered_a_few_times_a_second) {
    test::TempDir view;
    test::RunningVenue venue(view.path());
    auto asked_panels = venue.feeds.jury_in.subscribe();
    auto asked_states = venue.feeds.panel_in.subscribe();
    // One device on four connections, as fast as the server answers, for a second.
    std::atomic<int> answered = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> devices;
    for (int d = 0; d < 4; ++d)
        devices.emplace_back([&] {
            auto client = venue.client();
            while (std::chrono::steady_clock::now() - start < 1s) {
                auto panel = client->Put("/jury-panel", {{JURY_KEY_HEADER, test::key_of(3)}}, R"({"jury":3})",
                                         "application/json");
                auto state = client->Put("/stream", "", "text/plain");
                answered += (panel && panel->status == 200) + (state && state->status == 200);
            }
        });
    for (auto& device : devices) device.join();
    const auto flood = std::chrono::steady_clock::now() - start;
    // The last request's answer comes as its interval ends.
    std::this_thread::sleep_for(400ms);
    // Those the feed held and those it had to drop.
    auto count = [](auto& rx) {
        std::size_t n = 0;
        for (;;) {
            auto message = rx.try_recv();
            if (message)
                ++n;
            else if (message.error().kind == runtime::RecvError::Kind::Lagged)
                n += message.error().skipped;
            else
                return n;
        }
    };
    // One at once, then at most one each quarter of a second.
    const auto bound = static_cast<std::size_t>(flood / 250ms) + 2;
    EXPECT_GT(answered.load(), 100) << "no flood";
    const auto panels = count(asked_panels);
    const auto states = count(asked_states);
    EXPECT_GE(panels, 2u);
    EXPECT_LE(panels, bound) << answered.load() << " requests";
    EXPECT_GE(states, 2u);
    EXPECT_LE(states, bound) << answered.load() << " requests";
}

TEST_F(VenueServerTest, a_range_request_is_answered_whole_without_a_content_range) {
    for (std::string encoding : {"", "gzip"}) {
        httplib::Headers headers{{"Range", "bytes=0-9"}};
        if (!encoding.empty()) headers.emplace("Accept-Encoding", encoding);
        auto res = venue->client()->Get("/assets/long.html", headers);
        ASSERT_TRUE(res) << encoding;
        EXPECT_EQ(res->status, 200) << encoding;
        EXPECT_FALSE(res->has_header("Content-Range")) << encoding;
        EXPECT_EQ(res->get_header_value("Content-Encoding"), encoding);
        if (encoding.empty()) {
            EXPECT_EQ(res->body, LONG_PAGE);
        }
    }
}

// The listening socket's backlog as the kernel reports it (the Send-Q of a listener).
int listen_backlog(int port) {
    std::string command = fmt::format("ss -Hltn 'sport = :{}'", port);
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return -1;
    char state[32] = {};
    int queued = 0, backlog = -1;
    if (std::fscanf(out, "%31s %d %d", state, &queued, &backlog) != 3) backlog = -1;
    ::pclose(out);
    return backlog;
}

TEST_F(VenueServerTest, the_port_is_bound_alone_with_the_systems_largest_backlog) {
    // A second server on the taken port is refused instead of sharing its connections.
    VenueServer second(VenueServerState{venue->feeds, venue->db},
                       VenueOptions{.view_root = view.path(), .jury_key = JURY_KEY});
    EXPECT_EQ(second.bind("127.0.0.1", venue->port), -1);
    EXPECT_GE(listen_backlog(venue->port), 128);
}

}  // namespace
}  // namespace quorvanel::venue::venue_server_test
