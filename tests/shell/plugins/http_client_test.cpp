// The HTTP client against servers of its own on loopback: the exact-origin scope before any traffic,
// no redirect to another origin, TLS verified (a self-signed server is refused), the cookie jar kept
// across a restart with mode 0600 and forgotten at a sign-out, and no header value in the log.
#include "shell/plugins/http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "runtime/log.hpp"
#include "tests/loopback_server.hpp"
#include "tests/platform_support.hpp"

namespace quorvanel::test::http_client_test {
namespace {

namespace fs = std::filesystem;

// Gives one allow entry, `{"url": base}`, and leaves the second list empty, so the whole scope of
// a test is a single origin.
shell::Scope scope_of(const std::string& base) {
    return shell::Scope{{nlohmann::json{{"url", base}}}, {}};
}

// The request in the form `fetch` takes it. Headers are an array of pairs, never an object, and a
// GET carries a null body. The tests that post write their own JSON instead.
nlohmann::json get(const std::string& url, nlohmann::json headers = nlohmann::json::array()) {
    return {{"method", "GET"}, {"url", url}, {"headers", headers}, {"body", nullptr}};
}

// Binary mode keeps the bytes as they stand on disk. A file that cannot be opened reads as empty
// text rather than as a failure.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random part gives each test its own folder, so tests running side by side never
        // share a cookie jar.
        folder = fs::temp_directory_path() / ("quorvanel-http-" + shell::random_token().substr(0, 12));
        fs::create_directories(folder);
        // `Max-Age` gives the cookie an hour to live, so it has not expired when a later client in
        // the same test sends it back.
        service.routes().Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc123; Path=/; Max-Age=3600");
            res.set_content("signed in", "text/plain");
        });
        // Echoes what arrived, with a bar between the two headers, so the body alone shows what
        // the client sent: "session=abc123|" is a cookie without an Authorization header, and "|"
        // is neither of them.
        service.routes().Get("/me", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie") + "|" + req.get_header_value("Authorization"), "text/plain");
        });
        // The target is built when the request arrives, not here: `elsewhere` is started only
        // further down, and its origin is read after that.
        service.routes().Get("/away", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(elsewhere.origin() + "/me");
        });
        service.routes().Get("/here", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/me"); });
        service.start();
        elsewhere.routes().Get("/me", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
        elsewhere.start();
        base = service.origin();
    }
    // The `error_code` overload keeps a failed removal from throwing, so leftovers on disk do not
    // turn a passed test into a failed one.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Every client built from these options within one test uses the same jar file. Making a
    // second client is how the tests play a restart.
    shell::HttpClientOptions options() { return {.cookie_jar = folder / "cookies.txt"}; }

    // fetch, send and read the body: the answer's status and its body text.
    [[nodiscard]] std::expected<std::pair<int, std::string>, std::string> request(shell::HttpClient& client, const nlohmann::json& r,
                                                                   const std::string& in = "") {
        // An empty `in` scopes the request to the fixture's own service. A test with a server of
        // its own passes that server's origin, or `fetch` would refuse the address before anything
        // was sent.
        auto scope = scope_of(in.empty() ? base : in);
        auto rid = client.fetch(r, scope);
        if (!rid) return std::unexpected(rid.error());
        auto sent = client.send(*rid, scope);
        if (!sent) return std::unexpected(sent.error());
        // Two ids are in play: the one `fetch` returns is spent by `send`, and the answer brings a
        // `rid` of its own, which is the one the body is read by.
        auto body = client.read_body((*sent)["rid"]);
        if (!body) return std::unexpected(body.error());
        return std::pair{(*sent)["status"].get<int>(), base64_decode((*body)["data"].get<std::string>())};
    }

    // Each character adds six bits, and a byte is written as soon as eight have gathered. For
    // "TWFu", T is 19 and W is 22: 19 * 64 + 22 = 1238 with 12 bits held, so 1238 >> 4 = 77, the
    // letter M, and four bits stay for the next byte.
    static std::string base64_decode(const std::string& text) {
        static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        unsigned value = 0;
        int bits = 0;
        for (char c : text) {
            auto at = alphabet.find(c);
            // The padding sign "=" is not in the alphabet, so it ends the loop, as any other
            // foreign character does. Bits left over at that point are dropped.
            if (at == std::string::npos) break;
            value = (value << 6) | static_cast<unsigned>(at);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                // `value` is never cleared. Bits already written stay above the current byte and
                // shift out at the top of the unsigned number, so the mask is what picks the right
                // eight.
                out += static_cast<char>((value >> bits) & 0xff);
            }
        }
        return out;
    }

    // Holds all that a test writes: the jar, the log, keys and certificates. It goes away as a
    // whole in `TearDown`.
    fs::path folder;
    // `service` is the origin the tests allow; `elsewhere` is a second origin, there to show by
    // its request count that nothing reached it.
    LoopbackServer service, elsewhere;
    std::string base;
};

TEST_F(HttpClientTest, an_address_outside_the_exact_origin_is_refused_before_any_traffic) {
    shell::HttpClient client(options());
    const std::vector<std::string> refused = {
        elsewhere.origin() + "/me",
        "http://127.0.0.1.example:" + std::to_string(service.port) + "/me",
        base + ".example/me",
        "https://127.0.0.1:" + std::to_string(service.port) + "/me",
        "http://localhost:" + std::to_string(service.port) + "/me",
        "http://user@" + elsewhere.origin().substr(7) + "/me",
        "file:///etc/passwd",
        "not an address",
    };
    for (const auto& url : refused) {
        auto rid = client.fetch(get(url), scope_of(base));
        ASSERT_FALSE(rid) << url;
        // The refusal repeats the address exactly as the caller wrote it, even where it does not
        // parse as one.
        EXPECT_EQ(rid.error(), "url not allowed on the configured scope: " + url);
    }
    // Only `fetch` was called, and neither server counted a request: the decision is made from the
    // address alone.
    EXPECT_EQ(service.requests, 0);
    EXPECT_EQ(elsewhere.requests, 0);
    // The same origin written another way is the same origin.
    EXPECT_TRUE(client.fetch(get("HTTP://127.0.0.1:" + std::to_string(service.port) + "/me?x#y"), scope_of(base + "/")));
}

TEST_F(HttpClientTest, a_redirect_is_followed_within_the_origin_and_refused_to_another) {
    shell::HttpClient client(options());
    auto here = request(client, get(base + "/here"));
    ASSERT_TRUE(here) << here.error();
    // The 200 comes from `/me`; had the client stopped at the redirect itself, the status would be
    // a 3xx.
    EXPECT_EQ(here->first, 200);
    auto away = request(client, get(base + "/away"));
    ASSERT_FALSE(away);
    // The error names the redirect's target, not the address asked for, since the target is what
    // the scope does not cover.
    EXPECT_EQ(away.error(), "url not allowed on the configured scope: " + elsewhere.origin() + "/me");
    // The target has a working `/me` route, so a client that followed first and checked afterwards
    // would be counted here.
    EXPECT_EQ(elsewhere.requests, 0);
}

TEST_F(HttpClientTest, the_cookie_outlives_a_restart_in_a_jar_only_its_owner_reads) {
    {
        // The block ends this client before the jar is looked at, as the end of a program would,
        // so the next one has only the file to go by.
        shell::HttpClient client(options());
        auto login = request(client, get(base + "/login"));
        ASSERT_TRUE(login) << login.error();
    }
    auto mode = fs::status(folder / "cookies.txt").permissions();
    // Masking with `perms::all` leaves just the read, write and execute bits for owner, group and
    // others; they must equal 0600.
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    shell::HttpClient restarted(options());
    auto me = request(restarted, get(base + "/me"));
    ASSERT_TRUE(me) << me.error();
    // Nothing follows the bar because no Authorization header was given; the cookie came from the
    // jar alone.
    EXPECT_EQ(me->second, "session=abc123|");
    // Headers come as pairs; any other shape is refused rather than dropped.
    EXPECT_EQ(restarted.fetch({{"method", "GET"}, {"url", base + "/me"}, {"headers", {{"a", "b"}}}}, scope_of(base)).error(),
              "headers must be pairs of strings");
}

// A sign-out forgets the session: in this run (the shared store) and the next (the file), also in
// a run that had not read the jar yet; a later sign-in keeps its cookie again.
TEST_F(HttpClientTest, forgotten_cookies_are_sent_neither_in_this_run_nor_after_a_restart) {
    // Turns a failed request into text as well, so a comparison that fails prints the reason
    // instead of reading a value that is not there.
    const auto me = [&](shell::HttpClient& client) {
        auto answer = request(client, get(base + "/me"));
        return answer ? answer->second : "failed: " + answer.error();
    };
    {
        shell::HttpClient client(options());
        ASSERT_TRUE(request(client, get(base + "/login")));
        ASSERT_EQ(me(client), "session=abc123|");
        ASSERT_TRUE(client.forget_cookies());
        // Looked at while the client is still alive: forgetting has to reach the file at once, not
        // only when the client closes.
        EXPECT_EQ(read_text(folder / "cookies.txt").find("abc123"), std::string::npos);
        EXPECT_EQ(me(client), "|");
    }
    // Looked at again once the client is gone, since a client that saved its cookies on closing
    // could bring the forgotten one back.
    EXPECT_EQ(read_text(folder / "cookies.txt").find("abc123"), std::string::npos);
    {
        shell::HttpClient restarted(options());
        EXPECT_EQ(me(restarted), "|");
        // Signs in again so that the jar holds a cookie for the next client to forget; with an
        // empty jar the next step would prove nothing.
        ASSERT_TRUE(request(restarted, get(base + "/login")));
    }
    shell::HttpClient unread(options());
    // The first call on this client, made before any request. The cookie exists only in the file
    // here, so clearing the memory alone would leave it to be sent.
    ASSERT_TRUE(unread.forget_cookies());
    EXPECT_EQ(me(unread), "|");
    auto mode = fs::status(folder / "cookies.txt").permissions();
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Forgetting must not switch the cookie store off: the same client signs in and the cookie is
    // sent again.
    ASSERT_TRUE(request(unread, get(base + "/login")));
    EXPECT_EQ(me(unread), "session=abc123|");
}

TEST_F(HttpClientTest, header_values_never_reach_the_log) {
    auto log = folder / "http.log";
    ASSERT_TRUE(runtime::start_log_file(log));
    shell::HttpClient client(options());
    // A random token cannot be in the log by chance, so a match could only come from this request.
    const std::string secret = "Bearer " + shell::random_token();
    // Three secrets take three ways out: the Authorization header, a Cookie header set by the
    // caller, and the query of the address.
    auto me = request(client, get(base + "/me?token=query-secret",
                                   nlohmann::json::array({nlohmann::json::array({"Authorization", secret}),
                                                          nlohmann::json::array({"Cookie", "c=cookie-secret"})})));
    ASSERT_TRUE(me) << me.error();
    // The echo shows that the header arrived. Without this, a client that dropped the header would
    // pass the log checks below.
    EXPECT_NE(me->second.find(secret), std::string::npos) << me->second;  // it was sent
    auto text = read_text(log);
    // The request is logged with method, address and status, but the address ends before the "?".
    // This also shows that the log was written by now, so the absences below mean something.
    EXPECT_NE(text.find("GET " + base + "/me 200"), std::string::npos) << text;
    // `substr(7)` drops "Bearer " and searches for the token alone, so a log that left out just
    // the scheme word would still be caught.
    EXPECT_EQ(text.find(secret.substr(7)), std::string::npos);
    EXPECT_EQ(text.find("cookie-secret"), std::string::npos);
    EXPECT_EQ(text.find("query-secret"), std::string::npos);
}

TEST_F(HttpClientTest, an_https_server_with_a_self_signed_certificate_is_refused) {
    auto key = folder / "key.pem", cert = folder / "cert.pem";
    auto made = std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout " +
                             key.string() + " -out " + cert.string() + " >/dev/null 2>&1")
                                .c_str());
    ASSERT_EQ(made, 0);
    LoopbackServer tls(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
    tls.routes().Get(
        "/me", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    tls.start();
    shell::HttpClient client(options());
    // The scope is the TLS server's own origin, so the refusal can only come from the connection
    // and not from the address check.
    auto answer = request(client, get(tls.origin("https") + "/me"), tls.origin("https"));
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("error sending request for url"), std::string::npos) << answer.error();
    EXPECT_NE(answer.error().find("certificate"), std::string::npos) << answer.error();
}

// A certificate authority of the test's own and certificates it signs for chosen validity dates
// (`openssl ca` sets them exactly, where `openssl req` starts them now).
struct TestAuthority {
    // Lays out the files `openssl ca` works from and then makes the authority's own certificate.
    // The caller looks at `made` before asking for any other.
    explicit TestAuthority(const fs::path& dir) : folder(dir) {
        std::ofstream(folder / "ca.cnf")
            << "[ca]\ndefault_ca = test\n[test]\ndatabase = " << (folder / "index.txt").string()
            << "\nnew_certs_dir = " << folder.string() << "\nserial = " << (folder / "serial").string()
            << "\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\nunique_subject = no\n"
               "[any]\ncommonName = supplied\n";
        // Creates an empty database, which `openssl ca` expects to exist before the first signing.
        std::ofstream(folder / "index.txt");
        std::ofstream(folder / "serial") << "01\n";
        made = run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Quorvanel-Test-CA -keyout " +
                   (folder / "ca.key").string() + " -out " + (folder / "ca.pem").string());
    }
    // The certificate and key for `host` (an IP address or a DNS name), valid from `start` to `end`
    // (YYYYMMDDHHMMSSZ); their paths, or none when openssl failed.
    std::optional<std::pair<fs::path, fs::path>> issue(const std::string& name, const std::string& host,
                                                       const std::string& start, const std::string& end) {
        const auto key = folder / (name + ".key"), csr = folder / (name + ".csr"),
                   cert = folder / (name + ".pem");
        const bool ip = host.find_first_not_of("0123456789.") == std::string::npos;
        // The first command makes the key and the signing request, the second signs it. The `||`
        // stops after a failed first one, so nothing is signed from a request that was not
        // written.
        if (!run("openssl req -new -newkey rsa:2048 -nodes -subj /CN=" + host + " -addext subjectAltName=" +
                 (ip ? "IP:" : "DNS:") + host + " -keyout " + key.string() + " -out " + csr.string()) ||
            !run("openssl ca -batch -notext -config " + (folder / "ca.cnf").string() + " -cert " +
                 (folder / "ca.pem").string() + " -keyfile " + (folder / "ca.key").string() + " -in " +
                 csr.string() + " -out " + cert.string() + " -startdate " + start + " -enddate " + end))
            return std::nullopt;
        return std::pair{cert, key};
    }
    // Hides the command's output and reports only whether it ended with status 0.
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    fs::path folder;
    bool made = false;
};

// What the computer's clock reads now, as the sentence writes it.
std::string clock_reading() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // `localtime_r` fills a struct of the caller's, where `localtime` would share one with other
    // threads such as those of the servers. The text stops at the minute, as in "2031-03-04 09:05
    // CET".
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M %Z", &local);
    return text;
}

// A certificate the clock's reading falls outside of is refused with a sentence that names the clock
// and says to set it; a certificate refused for anything else keeps its old form, with no such
// sentence. The certificates chain to an authority the client trusts, so only the case at hand is
// wrong with each.
TEST_F(HttpClientTest, a_certificate_outside_its_dates_is_refused_as_a_wrong_clock_and_no_other) {
    TestAuthority authority(folder);
    ASSERT_TRUE(authority.made);
    struct Case {
        std::string name, host, start, end;
        std::string wrong_clock;  // the end of the sentence; empty: no sentence
        std::string text;         // what the failure's text holds (empty: the request succeeds)
    };
    // The dates lie far from the present on either side, so the outcome does not depend on the day
    // of the run. The third certificate is within its dates but names localhost, while the server
    // is reached at 127.0.0.1. The last has nothing wrong and shows that the setup itself works.
    const std::vector<Case> cases = {
        {"not_yet_valid", "127.0.0.1", "20990101000000Z", "20991231000000Z",
         "before the service's certificate is valid): set it and try again.",
         "The computer's clock is wrong"},
        {"expired", "127.0.0.1", "20000101000000Z", "20001231000000Z",
         "after the service's certificate expired): set it and try again.", "The computer's clock is wrong"},
        {"another_host", "localhost", "20000101000000Z", "20991231000000Z", "",
         "SSL peer certificate or SSH remote key was not OK"},
        {"valid", "127.0.0.1", "20000101000000Z", "20991231000000Z", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto issued = authority.issue(c.name, c.host, c.start, c.end);
        ASSERT_TRUE(issued);
        LoopbackServer tls(
            std::make_unique<httplib::SSLServer>(issued->first.c_str(), issued->second.c_str()));
        tls.routes().Post("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        tls.start();
        auto options = this->options();
        // Makes the test's authority a trusted one for this client; otherwise even the valid
        // certificate would fail for its unknown signer.
        options.ca_file = folder / "ca.pem";
        shell::HttpClient client(options);
        auto scope = scope_of(tls.origin("https"));
        auto rid = client.fetch({{"method", "POST"}, {"url", tls.origin("https") + "/login"}, {"body", "{}"}},
                                scope);
        ASSERT_TRUE(rid) << rid.error();
        // `send_later` hands its outcome to a callback. The promise carries it back to this
        // thread, where `get()` blocks until it is there.
        std::promise<shell::HttpClient::Outcome> outcome;
        // The minute may turn while the request runs, say from 10:59 to 11:00, so the clock is
        // read before and after and either reading is accepted.
        const auto before = clock_reading();
        ASSERT_TRUE(client.send_later(
            *rid, scope, [&](shell::HttpClient::Outcome o) { outcome.set_value(std::move(o)); }));
        auto got = outcome.get_future().get();
        const auto after = clock_reading();
        if (c.text.empty()) {
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ((*got)["status"], 200);
            continue;
        }
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().text.starts_with("error sending request for url (" + tls.origin("https") +
                                                 "/login): "))
            << got.error().text;
        EXPECT_NE(got.error().text.find(c.text), std::string::npos) << got.error().text;
        if (c.wrong_clock.empty()) {
            // A host that does not match is no matter of the clock, so the separate field stays
            // empty and only the general text is filled.
            EXPECT_EQ(got.error().wrong_clock, "");
            continue;
        }
        // Puts the full sentence together; `c.wrong_clock` brings the rest, including the closing
        // bracket, as in "(it reads 2031-03-04 09:05 CET, before the service's certificate is
        // valid)".
        const auto sentence = [&](const std::string& reading) {
            return "The computer's clock is wrong (it reads " + reading + ", " + c.wrong_clock;
        };
        EXPECT_TRUE(got.error().wrong_clock == sentence(before) || got.error().wrong_clock == sentence(after))
            << got.error().wrong_clock;
        // The sentence is also the end of the general text, so a caller that shows only `text`
        // shows it too.
        EXPECT_TRUE(got.error().text.ends_with(got.error().wrong_clock)) << got.error().text;
    }
}

// Adds nothing to the platform fixture; it gives these tests a suite name of their own.
class HttpPluginTest : public PlatformTest {};

TEST_F(HttpPluginTest, the_plugin_calls_fetch_send_and_read_through_the_bridge_within_the_scope) {
    LoopbackServer service;
    service.routes().Get("/events", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Total", "2");
        res.set_content("[1,2]", "application/json");
    });
    service.start();
    service_base = service.origin();
    auto scoped = std::make_shared<const shell::PermissionSet>(app::build_permissions(service_base));
    // The permission set is the platform's; a second platform on its own bridge carries this base.
    shell::App other_app{shell::AppOptions{.workers = 2, .documents = {}}};
    shell::Bridge other_bridge{other_app};
    auto c = config();
    c.permissions = scoped;
    auto other = shell::install_platform(other_app, other_bridge, c);
    ASSERT_TRUE(other_bridge.start());
    auto panel = other_app.open_window("panel");
    // Calls a plugin command the way the panel window does, with that window's token, so the
    // permission check and the scope are part of every call.
    auto plugin = [&](std::string_view command, const nlohmann::json& args) {
        return bridge_call(other_bridge.port(), panel->token(), plugin_path("http", command), args.dump());
    };
    auto refused = plugin("fetch", {{"request", get("http://127.0.0.1:1/events")}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, "url not allowed on the configured scope: http://127.0.0.1:1/events");

    // The stream is open before anything is sent, so the answer's event has a listener however
    // soon it comes.
    EventStream events(other_bridge.port(), panel->token());
    ASSERT_TRUE(events.wait_for(": connected"));
    auto rid = plugin("fetch", {{"request", get(service.origin() + "/events")}});
    ASSERT_EQ(rid.status, 200) << rid.body;
    // The send answers with the id at once; the answer follows on the window's event stream.
    auto sent = plugin("fetch_send", {{"rid", rid.body}});
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.body, rid.body);
    ASSERT_TRUE(events.wait_for("event: http://answer\n"));
    auto text = events.text();
    // Finds the answer's event, then the first "data: " after it, and skips those six characters.
    // The JSON runs to the end of that line, where the next line cuts it.
    auto data = text.substr(text.find("data: ", text.find("event: http://answer")) + 6);
    auto answer = nlohmann::json::parse(data.substr(0, data.find('\n')));
    EXPECT_EQ(answer["rid"], rid.body);
    EXPECT_EQ(answer["answer"]["status"], 200);
    EXPECT_EQ(answer["answer"]["statusText"], "OK");
    auto headers = answer["answer"]["headers"];
    // The service wrote "X-Total"; the page gets header names in lower case, each as a name and
    // value pair.
    EXPECT_NE(std::ranges::find(headers, nlohmann::json{"x-total", "2"}), headers.end());
    auto body = plugin("fetch_read_body", {{"rid", answer["answer"]["rid"]}});
    // The body is asked for by the id inside the answer, not by the one the send was made with,
    // and comes back as base64 under `data`.
    EXPECT_EQ(body.body, (nlohmann::json{{"data", "WzEsMl0="}}));
    EXPECT_EQ(plugin("fetch_read_body", {{"rid", answer["answer"]["rid"]}}).status, 400);  // read once
    EXPECT_EQ(plugin("fetch_send", {{"rid", rid.body}}).body, "invalid request id");       // sent once
    other->stop();
    other_bridge.stop();
}

// A service that takes requests and answers none until the test lets it.
struct StalledService {
    StalledService() {
        server.routes().Post("/stalled", [this](const httplib::Request&, httplib::Response& res) {
            // The lock guards the count and the flag. Waiting on `changed` gives it up, so other
            // requests can arrive and `release` can get in while this one hangs.
            std::unique_lock lock(mutex);
            ++arrived;
            changed.notify_all();
            // Never past the test's own end, so that a test that fails cannot hang.
            changed.wait_for(lock, std::chrono::seconds(25), [&] { return released; });
            res.set_content("{}", "application/json");
        });
        server.start();
    }
    // Lets the hanging handlers go before the members are destroyed. `server` is declared last and
    // so destroyed first, while the mutex and the condition its handlers use still exist.
    ~StalledService() { release(); }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // True once at least `count` requests have reached the handler, false after 20 seconds. The
    // count never falls, so a request that came before the call is seen too.
    bool wait_arrived(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
    LoopbackServer server;
};

TEST_F(HttpPluginTest, a_local_call_is_answered_at_once_while_a_hundred_service_requests_hang) {
    StalledService stalled;
    service_base = stalled.server.origin();
    shell::App other_app{shell::AppOptions{.workers = 2, .documents = {}}};
    // Answers the one local command the test needs; returning false leaves any other command
    // unhandled here.
    other_app.set_invoke_handler([](shell::App&, shell::Invocation& call) {
        if (call.command != "get_events") return false;
        call.reply.ok(nlohmann::json::array());
        return true;
    });
    shell::Bridge other_bridge{other_app};
    auto c = config();
    c.permissions = std::make_shared<const shell::PermissionSet>(app::build_permissions(service_base));
    auto other = shell::install_platform(other_app, other_bridge, c);
    ASSERT_TRUE(other_bridge.start());
    auto panel = other_app.open_window("panel");
    EventStream events(other_bridge.port(), panel->token());
    ASSERT_TRUE(events.wait_for(": connected"));

    // Each press's writes, sent side by side as the page sends them.
    constexpr int REQUESTS = 100;
    std::vector<std::thread> pages;
    std::atomic<int> started = 0;
    for (int i = 0; i < REQUESTS; ++i)
        pages.emplace_back([&] {
            auto rid = bridge_call(other_bridge.port(), panel->token(), plugin_path("http", "fetch"),
                                   nlohmann::json{{"request",
                                                   {{"method", "POST"},
                                                    {"url", service_base + "/stalled"},
                                                    {"headers", nlohmann::json::array()},
                                                    {"body", "{}"}}}}
                                       .dump());
            auto sent = bridge_call(other_bridge.port(), panel->token(), plugin_path("http", "fetch_send"),
                                    nlohmann::json{{"rid", rid.body}}.dump());
            // Counts sends that were accepted and gave their id back, which says nothing yet about
            // the service's answer. The count is atomic because a hundred threads add to it.
            if (sent.status == 200 && sent.body == rid.body) ++started;
        });
    // Every send must return while the service still holds its answers. Joining also makes
    // `started` final and ends the use of the locals the threads refer to.
    for (auto& page : pages) page.join();
    EXPECT_EQ(started, REQUESTS);
    // One is enough: how many reach the service at the same moment is up to the client, and the
    // others may be waiting their turn.
    ASSERT_TRUE(stalled.wait_arrived(1));
    // The bridge still answers the local desk while every request waits for the service.
    auto local = bridge_call(other_bridge.port(), panel->token(), "get_events");
    EXPECT_EQ(local.status, 200);
    EXPECT_EQ(local.body, nlohmann::json::array());

    // Once the service answers, every request's answer reaches the page, each once.
    stalled.release();
    // Counts the answer events received so far; starting one past the last match keeps the same
    // event from being counted twice.
    auto answers = [&] {
        auto text = events.text();
        int count = 0;
        for (auto at = text.find("event: http://answer"); at != std::string::npos;
             at = text.find("event: http://answer", at + 1))
            ++count;
        return count;
    };
    // Looks every 50 ms for at most 10 seconds (200 * 50 ms) and stops early once all have come.
    // The exact comparison after it also fails if more than a hundred are there.
    for (int tries = 0; tries < 200 && answers() < REQUESTS; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(answers(), REQUESTS);
    EXPECT_EQ(events.text().find("\"error\""), std::string::npos);
    other->stop();
    other_bridge.stop();
}

TEST_F(HttpClientTest, a_trickling_service_ends_at_the_deadline) {
    LoopbackServer trickle;
    std::atomic<bool> done = false;
    // Five bytes a second for far longer than the deadline.
    trickle.routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
        // `offset` is the number of bytes written so far. One byte every 200 ms would take 40
        // seconds to reach 200, against a deadline of 1.5 seconds.
        res.set_chunked_content_provider("application/json",
                                         [&](std::size_t offset, httplib::DataSink& sink) {
                                             // `done` lets the provider finish early once the test
                                             // has what it needs, instead of trickling on to the
                                             // last byte.
                                             if (offset >= 200 || done) {
                                                 sink.done();
                                                 return true;
                                             }
                                             std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                             return sink.write(" ", 1);
                                         });
    });
    trickle.start();
    auto options = this->options();
    // Bytes keep arriving all the while, so a limit on silence would never strike; only a limit on
    // the whole answer ends this request.
    options.deadline = std::chrono::milliseconds(1500);
    shell::HttpClient client(options);
    auto scope = scope_of(trickle.origin());
    const std::string expected = "no complete answer within 1500 ms";

    auto now = request(client, get(trickle.origin() + "/trickle"), trickle.origin());
    ASSERT_FALSE(now);
    EXPECT_NE(now.error().find(expected), std::string::npos) << now.error();

    // The same address again through `send_later`, as the deadline has to hold for both ways of
    // sending.
    auto rid = client.fetch(get(trickle.origin() + "/trickle"), scope);
    ASSERT_TRUE(rid);
    std::promise<shell::HttpClient::Outcome> outcome;
    ASSERT_TRUE(client.send_later(*rid, scope,
                                  [&](shell::HttpClient::Outcome o) { outcome.set_value(std::move(o)); }));
    auto later = outcome.get_future().get();
    ASSERT_FALSE(later);
    EXPECT_NE(later.error().text.find(expected), std::string::npos) << later.error().text;
    // Running out of time is a plain failure and must not be blamed on the computer's clock.
    EXPECT_EQ(later.error().wrong_clock, "");
    done = true;
}

TEST_F(HttpClientTest, sends_past_the_waiting_bound_are_refused_and_every_accepted_one_answers_once) {
    StalledService stalled;
    auto options = this->options();
    // One request in the worker's hands and two waiting make three accepted; the fourth finds the
    // queue full.
    options.workers = 1;
    options.queue_limit = 2;
    shell::HttpClient client(options);
    auto scope = scope_of(stalled.server.origin());
    auto post =
        nlohmann::json{{"method", "POST"}, {"url", stalled.server.origin() + "/stalled"}, {"body", "{}"}};
    std::mutex mutex;
    std::vector<std::int64_t> answered;
    auto send = [&] {
        auto rid = client.fetch(post, scope);
        // The type is spelled out because both returns of the lambda must have the same one, and
        // `send_later` gives this.
        if (!rid) return std::expected<void, std::string>(std::unexpected(rid.error()));
        // The id is copied into the callback, since the local `rid` is gone by the time the
        // outcome comes. Only successes are noted, so a failed request would be missing from the
        // list.
        return client.send_later(*rid, scope, [&, rid = *rid](shell::HttpClient::Outcome o) {
            std::lock_guard lock(mutex);
            if (o) answered.push_back(rid);
        });
    };
    ASSERT_TRUE(send());
    // Without this wait the first request might still be in the queue, and the third send would be
    // refused instead of the fourth.
    ASSERT_TRUE(stalled.wait_arrived(1));  // the one worker holds it; two may wait
    ASSERT_TRUE(send());
    ASSERT_TRUE(send());
    auto refused = send();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("2 requests wait for the service already; this one was not sent"),
              std::string::npos)
        << refused.error();
    EXPECT_EQ(stalled.arrived, 1);
    stalled.release();
    // Waits up to 5 seconds (200 * 25 ms). The lock is held only for the look at the list and not
    // during the sleep, so the callbacks can add to it.
    for (int tries = 0; tries < 200; ++tries) {
        {
            std::lock_guard lock(mutex);
            if (answered.size() == 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::lock_guard lock(mutex);
    // With one worker the answers come in the order of sending. An id listed twice, or that of the
    // refused send, would break the equality.
    EXPECT_EQ(answered, (std::vector<std::int64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace quorvanel::test::http_client_test
