// The serving layer on loopback against raw connections and a real client: the deadlines of a header
// and of an idle connection, the caps for one client address and for all, and routes that wait,
// which must never hold up the others.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fmt/format.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/server.hpp"
#include "tests/raw_http.hpp"
#include "tests/websocket_client.hpp"

namespace quorvanel::http::server_test {
namespace {

using namespace std::chrono_literals;

class Running {
  public:
    Running(Limits limits, std::vector<Route> routes, std::size_t io_threads = 2)
        : Running(ServerOptions{.limits = limits, .io_threads = io_threads}, std::move(routes)) {}
    Running(ServerOptions options, std::vector<Route> routes)
        : server(std::move(options), std::move(routes)) {
        port = server.bind("127.0.0.1", 0);
        thread = std::thread([this] { server.run(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~Running() {
        server.stop();
        thread.join();
    }
    // Waits until the server holds `count` connections.
    bool holds(std::size_t count) { return comes_to(count, &Server::open_connections); }
    // Waits until `count` of the connections held wait for a request.
    bool holds_idle(std::size_t count) { return comes_to(count, &Server::idle_connections); }

    Server server;
    int port = -1;
    std::thread thread;

  private:
    bool comes_to(std::size_t count, std::size_t (Server::*counted)() const) {
        for (int i = 0; i < 500 && (server.*counted)() != count; ++i) std::this_thread::sleep_for(10ms);
        return (server.*counted)() == count;
    }
};

Route hello() {
    return Route{.methods = {"GET"}, .path = "/hello", .handler = [](Request&) {
                     return Response::with(200, "text/plain", "hello");
                 }};
}

constexpr auto CLOSING_GET = "GET /hello HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

TEST(Serving, a_header_that_drips_past_its_deadline_is_cut_with_408_and_one_whole_in_time_is_answered) {
    Limits limits;
    limits.header_deadline = 600ms;
    Running running(limits, {hello()});

    test::RawConnection dripping(running.port);
    ASSERT_TRUE(dripping.send("GET /hello HTTP/1.1\r\n"));
    // Each line restarts no clock: the header as a whole is late.
    int status = 0;
    for (int line = 0; line < 40 && status == 0; ++line) {
        if (!dripping.send("X-Drip: y\r\n", true)) break;
        status = dripping.status(150ms);
    }
    if (status == 0) status = dripping.status(2s);
    EXPECT_EQ(status, 408);
    EXPECT_TRUE(dripping.closed_by_server(2s));

    // A header in two parts, well within the deadline.
    test::RawConnection slow(running.port);
    ASSERT_TRUE(slow.send("GET /hello HTTP/1.1\r\n"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(slow.send("Host: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(slow.status(2s), 200);
}

TEST(Serving, a_kept_alive_connection_closes_after_its_idle_timeout) {
    Limits limits;
    limits.idle_timeout = 300ms;
    Running running(limits, {hello()});
    test::RawConnection kept(running.port);
    ASSERT_TRUE(kept.send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(kept.status(2s), 200);
    EXPECT_TRUE(kept.closed_by_server(3s));
    EXPECT_TRUE(running.holds(0));
}

TEST(Serving, connections_over_a_cap_are_closed_unread_while_other_clients_are_served) {
    Limits limits;
    limits.per_address = 3;
    limits.total = 6;
    Running running(limits, {hello()});

    // One device holds its three, each in the middle of a request; its fourth is closed at once,
    // with no answer.
    std::vector<std::unique_ptr<test::RawConnection>> device;
    for (int i = 0; i < 3; ++i) {
        device.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.2"));
        ASSERT_TRUE(device.back()->send("GET /hello HTTP/1.1\r\n"));
    }
    ASSERT_TRUE(running.holds(3));
    test::RawConnection fourth(running.port, "127.0.0.2");
    ASSERT_TRUE(fourth.connected());
    EXPECT_TRUE(fourth.closed_by_server(2s));
    EXPECT_EQ(fourth.status(100ms), 0);

    // Another device is served meanwhile.
    test::RawConnection other(running.port, "127.0.0.1");
    ASSERT_TRUE(other.send(CLOSING_GET));
    EXPECT_EQ(other.status(2s), 200);
    ASSERT_TRUE(running.holds(3));

    // Past the total, with every connection busy, every address is refused until a connection ends.
    std::vector<std::unique_ptr<test::RawConnection>> third;
    for (int i = 0; i < 3; ++i) {
        third.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.3"));
        ASSERT_TRUE(third.back()->send("GET /hello HTTP/1.1\r\n"));
    }
    ASSERT_TRUE(running.holds(6));
    test::RawConnection refused(running.port, "127.0.0.4");
    EXPECT_TRUE(refused.closed_by_server(2s));
    third.pop_back();
    ASSERT_TRUE(running.holds(5));
    test::RawConnection admitted(running.port, "127.0.0.4");
    ASSERT_TRUE(admitted.send(CLOSING_GET));
    EXPECT_EQ(admitted.status(2s), 200);
}

TEST(Serving, a_route_that_waits_or_answers_later_never_holds_up_the_others) {
    // One serving thread: a route that blocked it would leave every other request unanswered.
    std::promise<void> release_blocking;
    auto released = release_blocking.get_future().share();
    std::promise<Reply> deferred_reply;
    std::vector<Route> routes = {
        hello(),
        Route{.methods = {"GET"},
              .path = "/waits",
              .handler =
                  [released](Request&) {
                      released.wait();
                      return Response::with(200, "text/plain", "waited");
                  },
              .blocking = true},
        Route{.methods = {"GET"},
              .path = "/later",
              .handler = {},
              .deferred = [&deferred_reply](Request&,
                                            Reply reply) { deferred_reply.set_value(std::move(reply)); }},
    };
    Running running(Limits{}, std::move(routes), 1);

    test::RawConnection waits(running.port);
    ASSERT_TRUE(waits.send("GET /waits HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    test::RawConnection later(running.port);
    ASSERT_TRUE(later.send("GET /later HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    auto reply = deferred_reply.get_future();
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);

    test::RawConnection plain(running.port);
    ASSERT_TRUE(plain.send(CLOSING_GET));
    EXPECT_EQ(plain.status(5s), 200);

    // The later answer comes from another thread, and the waiting route's once it is let go.
    std::thread([r = reply.get()] { r(Response::with(202, "text/plain", "later")); }).join();
    EXPECT_EQ(later.status(5s), 202);
    release_blocking.set_value();
    EXPECT_EQ(waits.status(5s), 200);
}

TEST(Serving, at_a_cap_a_new_connection_takes_the_place_of_the_one_idle_longest) {
    Limits limits;
    limits.total = 4;
    Running running(limits, {hello()});
    // The oldest never sent a byte; the next was answered and is kept alive; the last two are busy.
    // The server counts a connection idle from when it waits for its next request and busy from when
    // it has read the first bytes of one, each a little after the client's own view on a loaded
    // machine: every step below is judged once the server has come to the state it judges.
    test::RawConnection silent(running.port, "127.0.0.2");
    ASSERT_TRUE(running.holds(1));
    test::RawConnection kept(running.port, "127.0.0.2");
    ASSERT_TRUE(kept.send("GET /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(kept.status(2s), 200);
    ASSERT_TRUE(running.holds_idle(2));
    std::vector<std::unique_ptr<test::RawConnection>> busy;
    for (int i = 0; i < 2; ++i) {
        busy.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.3"));
        ASSERT_TRUE(busy.back()->send("GET /hello HTTP/1.1\r\n"));
    }
    ASSERT_TRUE(running.holds(4));
    ASSERT_TRUE(running.holds_idle(2));

    const std::string kept_get = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
    test::RawConnection first(running.port, "127.0.0.4");
    ASSERT_TRUE(first.send(kept_get));
    EXPECT_EQ(first.status(2s), 200);
    EXPECT_TRUE(silent.closed_by_server(2s));
    // Now `kept` is idle longest: `first` was answered after it.
    ASSERT_TRUE(running.holds_idle(2));
    test::RawConnection second(running.port, "127.0.0.4");
    ASSERT_TRUE(second.send(kept_get));
    EXPECT_EQ(second.status(2s), 200);
    EXPECT_TRUE(kept.closed_by_server(2s));
    ASSERT_TRUE(running.holds(4));

    // With every connection busy, a new one is refused, and none of the busy ones is touched.
    // Both idle first, so that the requests begun below are what makes them busy.
    ASSERT_TRUE(running.holds_idle(2));
    ASSERT_TRUE(first.send("GET /hello HTTP/1.1\r\n"));
    ASSERT_TRUE(second.send("GET /hello HTTP/1.1\r\n"));
    ASSERT_TRUE(running.holds_idle(0));
    test::RawConnection refused(running.port, "127.0.0.5");
    EXPECT_TRUE(refused.closed_by_server(2s));
    EXPECT_EQ(refused.status(100ms), 0);
    for (auto& connection : busy) {
        ASSERT_TRUE(connection->send("Host: x\r\n\r\n"));
        EXPECT_EQ(connection->status(2s), 200);
    }

    // At its own cap, an address displaces its own idle connection (the bridge's pages all come
    // from one address), never another's.
    Limits one_address;
    one_address.per_address = 2;
    Running own(one_address, {hello()});
    test::RawConnection other(own.port, "127.0.0.3");
    test::RawConnection oldest(own.port, "127.0.0.2");
    ASSERT_TRUE(own.holds(2));
    test::RawConnection newer(own.port, "127.0.0.2");
    ASSERT_TRUE(own.holds(3));
    test::RawConnection newest(own.port, "127.0.0.2");
    ASSERT_TRUE(newest.send(CLOSING_GET));
    EXPECT_EQ(newest.status(2s), 200);
    EXPECT_TRUE(oldest.closed_by_server(2s));
    ASSERT_TRUE(other.send(CLOSING_GET));
    EXPECT_EQ(other.status(2s), 200);
}

// A route that takes a body, and one that streams: a keep-alive block every 20 ms, and nothing else.
std::vector<Route> protocol_routes() {
    class Silent : public EventSource {
      public:
        bool take(std::string&) override { return true; }
        void on_ready(std::function<void()>) override {}
    };
    return {
        hello(),
        Route{.methods = {"POST"},
              .path = "/echo",
              .handler = [](Request& req) { return Response::with(200, "text/plain", req.body); },
              .takes_body = true},
        Route{.methods = {"GET"},
              .path = "/events",
              .handler =
                  [](Request&) {
                      Response res;
                      res.headers.set("Content-Type", "text/event-stream");
                      res.events = std::make_shared<Silent>();
                      res.keep_alive_after = 20ms;
                      res.keep_alive_block = std::string(50, 'k') + "\n\n";
                      return res;
                  }},
    };
}

// How many answers begin in what a connection received.
std::size_t answers_in(const std::string& received) {
    std::size_t count = 0;
    for (auto at = received.find("HTTP/1.1 "); at != std::string::npos;
         at = received.find("HTTP/1.1 ", at + 1))
        ++count;
    return count;
}

TEST(Serving, transfer_codings_a_stream_head_and_absolute_targets_are_answered_as_the_protocol_says) {
    Running running(Limits{}, protocol_routes());
    const std::string smuggled = "GET /hello HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        std::string request;
        int status;
        bool closes;
        std::string body_has;
    };
    const std::vector<Case> cases = {
        // The body's end cannot be known: the smuggled request must never be served.
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled, 400, true, ""},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + smuggled, 400, true,
         ""},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" +
             smuggled,
         400, true, ""},
        {"GET /hello HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + smuggled, 400, true, ""},
        // A coding this server does not know, or does not apply.
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n" + smuggled, 501, true, ""},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + smuggled, 501, true,
         ""},
        // Chunked alone is read, and the connection goes on.
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 200,
         false, "ok"},
        // An absolute target is served as its path.
        {"GET http://venue:8080/hello?x=1 HTTP/1.1\r\nHost: venue\r\n\r\n", 200, false, "hello"},
        {"GET https://venue/hello HTTP/1.1\r\nHost: venue\r\n\r\n", 200, false, "hello"},
        {"GET ftp://venue/hello HTTP/1.1\r\nHost: venue\r\n\r\n", 400, true, ""},
    };
    for (const auto& c : cases) {
        test::RawConnection connection(running.port);
        ASSERT_TRUE(connection.send(c.request)) << c.request;
        EXPECT_EQ(connection.status(2s), c.status) << c.request;
        if (c.closes) {
            EXPECT_TRUE(connection.closed_by_server(3s)) << c.request;
            EXPECT_EQ(answers_in(connection.received()), 1u) << c.request;
        } else {
            EXPECT_FALSE(connection.closed_by_server(300ms)) << c.request;
        }
        EXPECT_NE(connection.received().find(c.body_has), std::string::npos) << c.request;
    }

    // HEAD on a stream: its head alone, and the connection is not held by a stream.
    test::RawConnection head(running.port);
    ASSERT_TRUE(head.send("HEAD /events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(head.status(2s), 200);
    EXPECT_TRUE(head.closed_by_server(2s));
    const auto& received = head.received();
    EXPECT_NE(received.find("text/event-stream"), std::string::npos);
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), "");
    EXPECT_TRUE(running.holds(0));
}

TEST(Serving, a_target_is_read_into_its_decoded_path_and_query_and_a_malformed_escape_is_kept_as_sent) {
    Route echo{.methods = {"GET"}, .path = "/*", .handler = [](Request& req) {
                   std::string body = req.path + "|" + req.target + "|";
                   for (const auto& [name, value] : req.query) body += name + "=" + value + ";";
                   return Response::with(200, "text/plain", body);
               }};
    Running running(Limits{}, {echo});
    struct Case {
        std::string target;
        std::string read;  // path|target|name=value;...
    };
    const std::vector<Case> cases = {
        {"/t/a%20b?x=1&y=a+b&&z=%41", "/t/a b|/t/a%20b?x=1&y=a+b&&z=%41|x=1;y=a b;z=A;"},
        {"/t/a+b%2B?k=%2B+", "/t/a+b+|/t/a+b%2B?k=%2B+|k=+ ;"},
        {"/t/x?flag&=v&a=1=2", "/t/x|/t/x?flag&=v&a=1=2|flag=;=v;a=1=2;"},
        {"/t/50%?q=100%&r=%zz%41&s=%4", "/t/50%|/t/50%?q=100%&r=%zz%41&s=%4|q=100%;r=%zzA;s=%4;"},
        {"/t/%zz%41", "/t/%zzA|/t/%zz%41|"},
        {"http://venue/t/p?k=%2B+", "/t/p|/t/p?k=%2B+|k=+ ;"},
        {"HTTP://venue:8080?k=1", "/|/?k=1|k=1;"},
        {"http://venue/t/%zz?a=%", "/t/%zz|/t/%zz?a=%|a=%;"},
    };
    for (const auto& c : cases) {
        test::RawConnection connection(running.port);
        ASSERT_TRUE(connection.send("GET " + c.target + " HTTP/1.1\r\nHost: venue\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(connection.status(2s), 200) << c.target;
        EXPECT_TRUE(connection.closed_by_server(3s)) << c.target;
        const auto& received = connection.received();
        EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), c.read) << c.target;
    }
    // An absolute target without an authority has no origin form.
    test::RawConnection connection(running.port);
    ASSERT_TRUE(connection.send("GET http:/t/x HTTP/1.1\r\nHost: venue\r\n\r\n"));
    EXPECT_EQ(connection.status(2s), 400);
}

TEST(Serving, a_peer_that_floods_or_never_ends_a_line_is_cut_whatever_it_sends) {
    Limits limits;
    limits.body_deadline = 500ms;
    limits.body_limit = 1024 * 1024 * 1024;
    Running running(limits, protocol_routes());
    const std::string flood(64 * 1024, 'a');
    // Sends until the server stops taking, for at most `seconds`; whether it stopped taking.
    auto flood_until_cut = [&](test::RawConnection& connection, std::chrono::seconds seconds) {
        const auto end = std::chrono::steady_clock::now() + seconds;
        while (std::chrono::steady_clock::now() < end)
            if (!connection.send(flood)) return true;
        return false;
    };

    // A body that never stops arriving: its deadline ends it, though the bytes keep coming.
    test::RawConnection endless(running.port);
    ASSERT_TRUE(endless.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n"));
    EXPECT_TRUE(flood_until_cut(endless, 10s));
    EXPECT_EQ(endless.status(2s), 408);

    // A refused body followed by a flood: the linger takes a bounded part of it, then the connection
    // ends.
    ServerOptions small;
    small.limits.body_limit = 1024;
    Running refusing(small, protocol_routes());
    test::RawConnection refused(refusing.port);
    ASSERT_TRUE(refused.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n"));
    EXPECT_TRUE(flood_until_cut(refused, 10s));
    EXPECT_EQ(refused.status(2s), 413);

    // A chunk's extension, and a trailer, that never end: refused once they pass what a connection
    // holds, and the connection ends.
    for (std::string start : {std::string("1;"), std::string("1\r\na\r\n0\r\nX-Trailer: ")}) {
        test::RawConnection connection(running.port);
        ASSERT_TRUE(
            connection.send("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + start));
        EXPECT_TRUE(flood_until_cut(connection, 10s)) << start;
        EXPECT_EQ(connection.status(2s), 400) << start;
        EXPECT_TRUE(connection.closed_by_server(2s)) << start;
    }
    EXPECT_TRUE(running.holds(0));
}

TEST(Serving, a_stream_whose_peer_stops_taking_its_blocks_ends_within_the_write_deadline) {
    Limits limits;
    limits.write_deadline = 500ms;
    Running running(limits, protocol_routes());
    // The blocks fit in the server's send buffer for many seconds: only the peer's silence tells.
    test::RawConnection stalled(running.port, nullptr, 1024);
    ASSERT_TRUE(stalled.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(stalled.status(2s), 200);
    test::RawConnection reading(running.port);
    ASSERT_TRUE(reading.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(reading.status(2s), 200);
    EXPECT_TRUE(running.holds(2));
    // The stalled one goes; the one that reads stays.
    EXPECT_FALSE(reading.closed_by_server(4s));
    EXPECT_EQ(running.server.open_connections(), 1u);
}

TEST(Serving, a_stop_waits_for_routes_running_drops_those_queued_and_a_late_reply_does_nothing) {
    std::promise<void> started;
    std::atomic<bool> finished = false;
    std::atomic<bool> queued_ran = false;
    std::promise<Reply> deferred_reply;
    std::vector<Route> routes = {
        Route{.methods = {"GET"},
              .path = "/slow",
              .handler =
                  [&](Request&) {
                      started.set_value();
                      std::this_thread::sleep_for(300ms);
                      finished = true;
                      return Response::with(200, "text/plain", "slow");
                  },
              .blocking = true},
        Route{.methods = {"GET"},
              .path = "/queued",
              .handler =
                  [&](Request&) {
                      queued_ran = true;
                      return Response::with(200, "text/plain", "queued");
                  },
              .blocking = true},
        Route{.methods = {"GET"},
              .path = "/later",
              .handler = {},
              .deferred = [&](Request&, Reply reply) { deferred_reply.set_value(std::move(reply)); }},
    };
    ServerOptions one_worker;
    one_worker.blocking_threads = 1;
    auto running = std::make_unique<Running>(std::move(one_worker), std::move(routes));
    test::RawConnection slow(running->port);
    ASSERT_TRUE(slow.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);
    test::RawConnection queued(running->port);
    ASSERT_TRUE(queued.send("GET /queued HTTP/1.1\r\nHost: x\r\n\r\n"));
    test::RawConnection later(running->port);
    ASSERT_TRUE(later.send("GET /later HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto reply = deferred_reply.get_future();
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(running->holds(3));

    running->server.stop();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(running->server.is_running());
    EXPECT_TRUE(later.closed_by_server(2s));
    running.reset();
    EXPECT_FALSE(queued_ran);
    // The server is gone: the answer goes nowhere.
    reply.get()(Response::with(200, "text/plain", "too late"));
}

// A gzip body of about `size` bytes made of empty blocks with Huffman tables of their own: each block
// makes the decoder build its tables, and the whole unpacks to nothing. The most work a body of its
// size can ask of the decoder.
std::string costly_gzip(std::size_t size) {
    std::string out = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::uint32_t acc = 0;
    int bits = 0;
    auto put = [&](std::uint32_t value, int count) {
        acc |= value << bits;
        bits += count;
        for (; bits >= 8; bits -= 8, acc >>= 8) out += static_cast<char>(acc & 0xFF);
    };
    // Huffman codes go from their highest bit.
    auto code = [&](std::uint32_t value, int length) {
        for (int i = length - 1; i >= 0; --i) put((value >> i) & 1, 1);
    };
    constexpr std::array<int, 18> order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    while (out.size() + 24 < size) {
        put(0, 1);   // not the last block
        put(2, 2);   // dynamic codes
        put(0, 5);   // 257 literal/length codes
        put(0, 5);   // 1 distance code
        put(14, 4);  // 18 code length codes
        for (int symbol : order) put(symbol == 18 ? 1 : symbol == 0 || symbol == 1 ? 2 : 0, 3);
        code(0, 1);  // 138 zeros
        put(127, 7);
        code(0, 1);  // 118 zeros
        put(107, 7);
        code(3, 2);  // the end of block has a code of length 1
        code(2, 2);  // no distance code
        code(0, 1);  // and the block ends at once
    }
    put(1, 1);  // the last block, with fixed codes: only its end
    put(1, 2);
    code(0, 7);
    if (bits > 0) out += static_cast<char>(acc & 0xFF);
    return out + std::string(8, '\0');  // the CRC and the length of nothing
}

std::string gzip_put(std::string_view path, std::string_view body) {
    return fmt::format("PUT {} HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: {}\r\n\r\n{}",
                       path, body.size(), body);
}

// Routes that take a body and answer with its size as the route saw it: one has it unpacked, the
// other ignores what it says.
std::vector<Route> body_routes() {
    auto sized = [](Request& req) {
        return Response::with(200, "text/plain", std::to_string(req.body.size()));
    };
    return {Route{.methods = {"PUT"}, .path = "/unpacked", .handler = sized, .takes_body = true},
            Route{.methods = {"PUT"},
                  .path = "/ignored",
                  .handler = sized,
                  .takes_body = true,
                  .decodes_body = false}};
}

using Seconds = std::chrono::duration<double>;

Seconds answered_in(int port, const char* from, const std::string& request) {
    auto start = std::chrono::steady_clock::now();
    test::RawConnection c(port, from);
    if (!c.send(request) || c.status(30s) != 200) return Seconds(1e9);
    return std::chrono::steady_clock::now() - start;
}

TEST(Serving, compressed_bodies_are_unpacked_by_address_in_turn_within_a_bound_and_plain_ones_never_wait) {
    Limits limits;
    limits.body_limit = 4 * 1024 * 1024;
    // Every body of the flood is read at once, so that what is seen is the decoder's share alone.
    limits.bodies_per_address = 32;
    Running running(limits, body_routes());
    const auto costly = costly_gzip(2 * 1024 * 1024);
    const auto small = costly_gzip(0);
    // What one costly body takes here, alone.
    auto alone = answered_in(running.port, "127.0.0.5", gzip_put("/unpacked", costly));
    ASSERT_LT(alone, 10s);

    // One address sends more than the decoder gives it: 24 bodies, each whole at once (their last
    // bytes go together, however long the rest took to send).
    std::vector<std::unique_ptr<test::RawConnection>> flood;
    const auto request = gzip_put("/unpacked", costly);
    for (int i = 0; i < 24; ++i) {
        flood.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.2"));
        ASSERT_TRUE(flood.back()->send(std::string_view(request).substr(0, request.size() - 1)));
    }
    for (auto& c : flood) ASSERT_TRUE(c->send(request.substr(request.size() - 1)));
    std::this_thread::sleep_for(100ms);
    // A plain body, from that address too, never waits for them; a compressed body of another
    // address waits for about one of them.
    auto plain = answered_in(running.port, "127.0.0.2",
                             "PUT /unpacked HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nok");
    auto other = answered_in(running.port, "127.0.0.3", gzip_put("/unpacked", small));
    EXPECT_LT(plain, 4 * alone) << "a costly body alone takes " << alone.count() << " s";
    EXPECT_LT(other, 4 * alone) << "a costly body alone takes " << alone.count() << " s";
    // A route that ignores its body is handed it as it came, so it never waits for the decoder: it
    // sees the compressed bytes, where the unpacked body would be empty.
    test::RawConnection ignoring(running.port, "127.0.0.2");
    ASSERT_TRUE(ignoring.send(gzip_put("/ignored", costly)));
    EXPECT_EQ(ignoring.status(30s), 200);
    const auto as_sent = "\r\n\r\n" + std::to_string(costly.size());
    while (!ignoring.received().ends_with(as_sent) && ignoring.read_more(5s)) {
    }
    EXPECT_TRUE(ignoring.received().ends_with(as_sent)) << ignoring.received();

    // Past its bound of waiting bodies, the address is told to come back later, and the connection ends.
    int busy = 0, unpacked = 0;
    for (auto& c : flood) {
        auto status = c->status(60s);
        busy += status == 503;
        unpacked += status == 200;
        if (status == 503) {
            EXPECT_NE(c->received().find("Retry-After: 1"), std::string::npos) << c->received();
            EXPECT_TRUE(c->closed_by_server(2s));
        }
    }
    // 16 wait and one is under way; a few more may have been unpacked while the last bytes came.
    EXPECT_GE(busy, 4);
    EXPECT_EQ(busy + unpacked, 24);
}

TEST(Serving, one_address_reads_a_few_bodies_at_once_and_the_rest_wait_their_turn_within_a_bound) {
    using std::chrono::steady_clock;
    constexpr auto HALF = "PUT /unpacked HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nab";
    constexpr auto WHOLE = "PUT /unpacked HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nok";
    Limits limits;
    limits.bodies_per_address = 2;
    limits.body_deadline = 1s;
    {
        Running running(limits, body_routes());
        // One address: the first two bodies are read and never finish, the next two wait behind
        // them, and a whole one behind those.
        std::vector<std::unique_ptr<test::RawConnection>> halves;
        for (int i = 0; i < 4; ++i) {
            halves.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.2"));
            ASSERT_TRUE(halves.back()->send(HALF));
            std::this_thread::sleep_for(50ms);
        }
        const auto sent = steady_clock::now();
        test::RawConnection whole(running.port, "127.0.0.2");
        ASSERT_TRUE(whole.send(WHOLE));

        // Another address's body is read at once, while that one still waits.
        test::RawConnection other(running.port, "127.0.0.3");
        ASSERT_TRUE(other.send(WHOLE));
        EXPECT_EQ(other.status(2s), 200);
        EXPECT_EQ(whole.status(100ms), 0) << whole.received();

        // The first two are cut by their body deadline; the next two's deadline ran only from their
        // turn, and the whole one, which waited past a body deadline, is then read and answered.
        EXPECT_EQ(halves[0]->status(5s), 408);
        EXPECT_EQ(halves[1]->status(5s), 408);
        const auto first_cut = steady_clock::now();
        EXPECT_EQ(halves[2]->status(100ms), 0) << halves[2]->received();
        EXPECT_EQ(halves[2]->status(5s), 408);
        EXPECT_EQ(halves[3]->status(5s), 408);
        EXPECT_GE(steady_clock::now() - first_cut, limits.body_deadline - 100ms);
        EXPECT_EQ(whole.status(5s), 200);
        EXPECT_GT(steady_clock::now() - sent, limits.body_deadline);
    }

    // A wait for a turn is bounded too: past it, the body is refused unread and the device told to
    // come back; the bodies being read are then still taken.
    limits.body_deadline = 20s;
    limits.body_turn_wait = 300ms;
    Running running(limits, body_routes());
    std::vector<std::unique_ptr<test::RawConnection>> holders;
    for (int i = 0; i < 2; ++i) {
        holders.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.2"));
        ASSERT_TRUE(holders.back()->send(HALF));
    }
    std::this_thread::sleep_for(50ms);
    test::RawConnection waiting(running.port, "127.0.0.2");
    ASSERT_TRUE(waiting.send(WHOLE));
    EXPECT_EQ(waiting.status(5s), 503);
    EXPECT_NE(waiting.received().find("Retry-After: 1"), std::string::npos) << waiting.received();
    EXPECT_TRUE(waiting.closed_by_server(5s));
    for (auto& holder : holders) {
        ASSERT_TRUE(holder->send("cd"));
        EXPECT_EQ(holder->status(2s), 200);
    }
}

TEST(Serving, a_stop_under_a_flood_of_compressed_bodies_ends_within_a_second) {
    Limits limits;
    limits.body_limit = 4 * 1024 * 1024;
    auto running = std::make_unique<Running>(limits, body_routes());
    const auto costly = costly_gzip(2 * 1024 * 1024);
    std::vector<std::unique_ptr<test::RawConnection>> flood;
    for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        for (int i = 0; i < 8; ++i) {
            flood.push_back(std::make_unique<test::RawConnection>(running->port, from));
            ASSERT_TRUE(flood.back()->send(gzip_put("/unpacked", costly)));
        }
    std::this_thread::sleep_for(200ms);
    auto start = std::chrono::steady_clock::now();
    running.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// A stream whose source holds a place among a few and whose `on_ready` throws.
class ThrowingSource : public EventSource {
  public:
    explicit ThrowingSource(std::atomic<int>& places) : places_(places) { ++places_; }
    ~ThrowingSource() override { --places_; }
    bool take(std::string&) override { return true; }
    void on_ready(std::function<void()>) override { throw std::runtime_error("the feed is gone"); }

  private:
    std::atomic<int>& places_;
};

// The same over a WebSocket.
class ThrowingMessages : public MessageSource {
  public:
    explicit ThrowingMessages(std::atomic<int>& places) : places_(places) { ++places_; }
    ~ThrowingMessages() override { --places_; }
    bool take(std::vector<std::string>&) override { return true; }
    void on_ready(std::function<void()>) override { throw std::runtime_error("the feed is gone"); }

  private:
    std::atomic<int>& places_;
};

TEST(Serving, a_source_that_throws_and_a_dropped_reply_end_their_request_and_give_back_what_they_held) {
    std::atomic<int> places = 0;
    std::vector<Route> routes = {
        Route{.methods = {"GET"},
              .path = "/throws",
              .handler =
                  [&](Request&) {
                      Response res = Response::with(200, "text/event-stream", "");
                      res.events = std::make_shared<ThrowingSource>(places);
                      return res;
                  }},
        Route{.methods = {"GET"},
              .path = "/throws-over-a-websocket",
              .handler =
                  [&](Request&) {
                      Response res;
                      res.messages = std::make_shared<ThrowingMessages>(places);
                      return res;
                  }},
        Route{.methods = {"GET"}, .path = "/dropped", .handler = {}, .deferred = [](Request&, Reply) {}},
        Route{.methods = {"GET"},
              .path = "/dropped-on-the-pool",
              .handler = {},
              .deferred = [](Request&, Reply) {},
              .blocking = true},
    };
    ServerOptions options;
    options.limits.stop_grace = 10s;
    auto running = std::make_unique<Running>(std::move(options), std::move(routes));

    test::RawConnection stream(running->port);
    ASSERT_TRUE(stream.send("GET /throws HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(stream.status(2s), 200);
    EXPECT_TRUE(stream.closed_by_server(2s));
    EXPECT_EQ(places, 0);
    // A WebSocket's peer is told why with the close, as after any other end of its feed.
    test::WebSocketClient socket(running->port);
    ASSERT_EQ(socket.handshake("/throws-over-a-websocket"), 101);
    auto close = socket.next(2s);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, test::WebSocketClient::CLOSE);
    EXPECT_EQ(test::WebSocketClient::close_code(*close), 1011);
    EXPECT_TRUE(socket.raw().closed_by_server(2s));
    EXPECT_EQ(places, 0);

    for (const char* path : {"/dropped", "/dropped-on-the-pool"}) {
        test::RawConnection dropped(running->port);
        ASSERT_TRUE(
            dropped.send(fmt::format("GET {} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", path)));
        EXPECT_EQ(dropped.status(2s), 500) << path;
        EXPECT_TRUE(dropped.closed_by_server(2s)) << path;
    }
    EXPECT_TRUE(running->holds(0));
    // No route is counted as running: the stop does not wait its grace.
    auto start = std::chrono::steady_clock::now();
    running->server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(Serving, a_route_running_past_the_grace_is_waited_for_before_the_stop_returns) {
    std::promise<void> started;
    // What the route reaches, which its caller frees once the stop has returned.
    auto reached = std::make_unique<std::string>("before");
    std::vector<Route> routes = {Route{.methods = {"GET"},
                                       .path = "/long",
                                       .handler =
                                           [&](Request&) {
                                               started.set_value();
                                               std::this_thread::sleep_for(600ms);
                                               *reached = "written by the route";
                                               return Response::with(200, "text/plain", "done");
                                           },
                                       .blocking = true}};
    ServerOptions options;
    options.limits.stop_grace = 100ms;
    auto running = std::make_unique<Running>(std::move(options), std::move(routes));
    test::RawConnection long_call(running->port);
    ASSERT_TRUE(long_call.send("GET /long HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(started.get_future().wait_for(5s), std::future_status::ready);
    running->server.stop();
    EXPECT_EQ(*reached, "written by the route");
    reached.reset();
    running.reset();
}

// A WebSocket feed the test fills, which counts its sources alive: a feed that ends must give back
// what it holds.
struct Fed {
    std::mutex mutex;
    std::deque<std::string> queue;
    std::function<void()> wake;
    std::atomic<int> alive = 0;

    void push(std::string message) {
        std::function<void()> now;
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(message));
            now = std::exchange(wake, {});
        }
        if (now) now();
    }
    bool none_alive() {
        for (int i = 0; i < 500 && alive != 0; ++i) std::this_thread::sleep_for(10ms);
        return alive == 0;
    }
};

class FedMessages : public MessageSource {
  public:
    explicit FedMessages(std::shared_ptr<Fed> fed) : fed_(std::move(fed)) { ++fed_->alive; }
    FedMessages(const FedMessages&) = delete;
    FedMessages& operator=(const FedMessages&) = delete;
    ~FedMessages() override { --fed_->alive; }
    bool take(std::vector<std::string>& out) override {
        std::lock_guard lock(fed_->mutex);
        for (; !fed_->queue.empty(); fed_->queue.pop_front()) out.push_back(std::move(fed_->queue.front()));
        return true;
    }
    void on_ready(std::function<void()> wake) override {
        std::unique_lock lock(fed_->mutex);
        if (fed_->queue.empty()) {
            fed_->wake = std::move(wake);
            return;
        }
        lock.unlock();
        wake();
    }

  private:
    std::shared_ptr<Fed> fed_;
};

constexpr std::string_view KEEP_ALIVE = "still here";

// Every request for "/feed" gets the feed, a WebSocket's or not: the server decides what becomes of
// it. The sockets share the one queue: a message pushed reaches one of them. `opened` counts the
// feeds that began.
Route websocket_feed(const std::shared_ptr<Fed>& fed, std::string keep_alive = std::string(KEEP_ALIVE),
                     std::atomic<int>* opened = nullptr) {
    return Route{.methods = {"GET"}, .path = "/feed", .handler = [fed, keep_alive, opened](Request&) {
                     Response res;
                     res.messages = std::make_shared<FedMessages>(fed);
                     res.keep_alive_after = 50ms;
                     res.keep_alive_message = keep_alive;
                     if (opened) res.on_open = [opened] { ++*opened; };
                     return res;
                 }};
}

using WebSocket = test::WebSocketClient;

TEST(WebSocketFeeds,
     messages_come_as_text_frames_between_keep_alives_and_pings_closes_and_a_stop_are_answered) {
    auto fed = std::make_shared<Fed>();
    auto running = std::make_unique<Running>(Limits{}, std::vector<Route>{websocket_feed(fed)});

    WebSocket socket(running->port);
    ASSERT_EQ(socket.handshake("/feed"), 101);
    // The accept key of the protocol's own example.
    EXPECT_NE(socket.raw().received().find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="),
              std::string::npos);
    // Each message one frame, whatever its length's form on the wire.
    for (std::size_t size : {5u, 300u, 70'000u}) {
        const std::string message(size, 'm');
        fed->push(message);
        auto frame = socket.next_besides(KEEP_ALIVE);
        ASSERT_TRUE(frame) << size;
        EXPECT_EQ(frame->opcode, WebSocket::TEXT) << size;
        EXPECT_EQ(frame->payload, message) << size;
    }
    auto keep_alive = socket.next();
    ASSERT_TRUE(keep_alive);
    EXPECT_EQ(keep_alive->opcode, WebSocket::TEXT);
    EXPECT_EQ(keep_alive->payload, KEEP_ALIVE);

    ASSERT_TRUE(socket.send_frame(WebSocket::FIN | WebSocket::PING, "are you there"));
    auto pong = socket.next_besides(KEEP_ALIVE);
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, WebSocket::PONG);
    EXPECT_EQ(pong->payload, "are you there");
    ASSERT_TRUE(socket.send_frame(WebSocket::FIN | WebSocket::PONG, ""));

    // The peer's close is answered, and the connection and the source go.
    ASSERT_TRUE(socket.send_frame(WebSocket::FIN | WebSocket::CLOSE, std::string("\x03\xe8", 2)));
    auto close = socket.next_besides(KEEP_ALIVE);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->opcode, WebSocket::CLOSE);
    EXPECT_EQ(WebSocket::close_code(*close), 1000);
    EXPECT_TRUE(socket.raw().closed_by_server(2s));
    EXPECT_TRUE(fed->none_alive());
    EXPECT_TRUE(running->holds(0));

    // A request that did not ask for a WebSocket cannot take the feed.
    test::RawConnection plain(running->port);
    ASSERT_TRUE(plain.send("GET /feed HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(plain.status(2s), 400);
    EXPECT_TRUE(fed->none_alive());

    // The stop ends the open ones at once, each told that the server goes away.
    std::vector<std::unique_ptr<WebSocket>> open;
    for (int i = 0; i < 20; ++i) {
        open.push_back(std::make_unique<WebSocket>(running->port));
        ASSERT_EQ(open.back()->handshake("/feed"), 101);
        ASSERT_TRUE(open.back()->next());
    }
    const auto start = std::chrono::steady_clock::now();
    running.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (auto& socket : open) {
        auto going = socket->next_besides(KEEP_ALIVE, 2s);
        ASSERT_TRUE(going) << "no close frame at the stop: "
                           << testing::PrintToString(socket->raw().received().substr(
                                  socket->raw().received().size() > 40 ? socket->raw().received().size() - 40
                                                                       : 0));
        EXPECT_EQ(going->opcode, WebSocket::CLOSE);
        EXPECT_EQ(WebSocket::close_code(*going), 1001);
        EXPECT_TRUE(socket->raw().closed_by_server(2s));
    }
    EXPECT_TRUE(fed->none_alive());
}

TEST(WebSocketFeeds, a_close_the_protocol_allows_is_echoed_and_any_other_answered_1002_or_1007) {
    auto fed = std::make_shared<Fed>();
    Running running(Limits{}, {websocket_feed(fed)});
    auto code = [](std::uint16_t value) {
        return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    };
    struct Case {
        std::string payload;
        std::uint16_t answer;
    };
    const std::vector<Case> cases = {
        {"", 1000},
        {code(1000), 1000},
        {code(1001) + "bye", 1001},
        {code(1011), 1011},
        {code(1014), 1014},
        {code(3000), 3000},
        {code(4000) + "done for today", 4000},
        {code(4999), 4999},
        {code(1000) + "\xc3\xa9t\xc3\xa9 \xf0\x9f\xa5\x8b", 1000},
        // Codes no close frame may carry.
        {code(0), 1002},
        {code(999), 1002},
        {code(1004), 1002},
        {code(1005), 1002},
        {code(1006), 1002},
        {code(1015), 1002},
        {code(1016), 1002},
        {code(2999), 1002},
        {code(5000), 1002},
        {code(65535), 1002},
        {"\x03", 1002},
        // Reasons that are not UTF-8: a stray byte, an overlong form, a surrogate, a cut sequence, past
        // U+10FFFF.
        {code(1000) + "\xff", 1007},
        {code(4000) + "\xc0\x80", 1007},
        {code(1000) + "\xed\xa0\x80", 1007},
        {code(1000) + "ok\xe2\x82", 1007},
        {code(1000) + "\xf4\x90\x80\x80", 1007},
    };
    for (const auto& c : cases) {
        WebSocket socket(running.port);
        ASSERT_EQ(socket.handshake("/feed"), 101);
        ASSERT_TRUE(socket.send_frame(WebSocket::FIN | WebSocket::CLOSE, c.payload));
        auto close = socket.next_besides(KEEP_ALIVE, 2s);
        ASSERT_TRUE(close) << testing::PrintToString(c.payload) << ": no close frame";
        EXPECT_EQ(close->opcode, WebSocket::CLOSE) << testing::PrintToString(c.payload);
        EXPECT_EQ(WebSocket::close_code(*close), c.answer) << testing::PrintToString(c.payload);
        EXPECT_TRUE(socket.raw().closed_by_server(3s)) << testing::PrintToString(c.payload);
    }
    EXPECT_TRUE(fed->none_alive());
}

TEST(WebSocketFeeds, a_handshake_from_a_page_of_another_origin_or_against_the_rules_opens_nothing) {
    auto fed = std::make_shared<Fed>();
    std::atomic<int> opened = 0;
    Running running(Limits{}, {websocket_feed(fed, std::string(KEEP_ALIVE), &opened)});
    constexpr auto KEY = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        std::string headers;
        int status;
    };
    const std::vector<Case> cases = {
        // Overlay programs and scripts name no page; the desk's own pages name the address they came by.
        {"Host: venue:8080\r\n", 101},
        {"Host: venue:8080\r\nOrigin: http://venue:8080\r\n", 101},
        {"Host: Venue:8080\r\nOrigin: HTTP://VENUE:8080\r\n", 101},
        {"Host: 192.168.1.20\r\nOrigin: http://192.168.1.20:80\r\n", 101},
        {"Host: [fe80::1]:8080\r\nOrigin: http://[fe80::1]:8080\r\n", 101},
        // Any other page, however close its origin.
        {"Host: venue:8080\r\nOrigin: http://evil.example\r\n", 403},
        {"Host: venue:8080\r\nOrigin: http://venue:8081\r\n", 403},
        {"Host: venue:8080\r\nOrigin: http://venue\r\n", 403},
        {"Host: venue:8080\r\nOrigin: https://venue:8080\r\n", 403},
        {"Host: venue:8080\r\nOrigin: null\r\n", 403},
        {"Host: venue:8080\r\nOrigin: http://venue:8080.evil.example\r\n", 403},
        {"Host: venue:8080\r\nOrigin: http://venue:8080\r\nOrigin: http://venue:8080\r\n", 403},
        {"Origin: http://venue:8080\r\n", 403},
    };
    int served = 0;
    for (const auto& c : cases) {
        WebSocket socket(running.port);
        EXPECT_EQ(socket.handshake("/feed", 2s, c.headers + KEY), c.status) << c.headers;
        if (c.status == 101) {
            ++served;
            EXPECT_TRUE(socket.next()) << c.headers;
        } else {
            EXPECT_TRUE(socket.raw().closed_by_server(2s)) << c.headers;
        }
        EXPECT_TRUE(fed->none_alive() || c.status == 101) << c.headers;
        EXPECT_EQ(opened, served) << c.headers;
    }
    // A handshake the protocol refuses (no key) is answered, and its feed never begins either.
    WebSocket keyless(running.port);
    EXPECT_EQ(keyless.handshake("/feed", 2s, "Host: venue:8080\r\n"), 400);
    EXPECT_TRUE(keyless.raw().closed_by_server(2s));
    EXPECT_EQ(opened, served);
    EXPECT_TRUE(running.holds(0));
    EXPECT_TRUE(fed->none_alive());
}

TEST(WebSocketFeeds,
     a_peer_that_sends_data_breaks_the_protocol_or_floods_is_closed_and_gives_back_its_place) {
    auto fed = std::make_shared<Fed>();
    Running running(Limits{}, {websocket_feed(fed)});
    struct Case {
        const char* what;
        std::function<void(WebSocket&)> send;
        // The close frame's code, which reaches a peer that goes on sending too.
        std::uint16_t code;
    };
    const std::string longest(125, 'p');
    const std::vector<Case> cases = {
        {"a text message", [](WebSocket& s) { s.send_frame(WebSocket::FIN | WebSocket::TEXT, "hello"); },
         1008},
        {"a binary message", [](WebSocket& s) { s.send_frame(WebSocket::FIN | WebSocket::BINARY, "\x01"); },
         1008},
        {"endless empty fragments",
         [](WebSocket& s) {
             if (!s.send_frame(WebSocket::TEXT, "")) return;
             for (int i = 0; i < 100'000 && s.send_frame(WebSocket::CONTINUATION, ""); ++i) {
             }
         },
         1008},
        {"a message announced larger than anything allowed",
         [](WebSocket& s) { s.raw().send(std::string("\x81\xff\x7f\xff\xff\xff\xff\xff\xff\xff", 10)); },
         1008},
        {"an unmasked ping", [](WebSocket& s) { s.send_frame(WebSocket::FIN | WebSocket::PING, "x", false); },
         1002},
        {"a ping longer than a control frame may be",
         [](WebSocket& s) { s.send_frame(WebSocket::FIN | WebSocket::PING, std::string(126, 'p')); }, 1002},
        {"a fragmented ping", [](WebSocket& s) { s.send_frame(WebSocket::PING, "x"); }, 1002},
        {"a reserved bit", [](WebSocket& s) { s.send_frame(WebSocket::FIN | 0x40 | WebSocket::PING, "x"); },
         1002},
        {"a reserved opcode", [](WebSocket& s) { s.send_frame(WebSocket::FIN | 0x3, "x"); }, 1002},
        {"a flood of pings",
         [&longest](WebSocket& s) {
             for (int i = 0; i < 100'000 && s.send_frame(WebSocket::FIN | WebSocket::PING, longest); ++i) {
             }
         },
         1008},
    };
    for (const auto& c : cases) {
        WebSocket socket(running.port);
        ASSERT_EQ(socket.handshake("/feed"), 101) << c.what;
        c.send(socket);
        std::optional<WebSocket::Frame> frame;
        while ((frame = socket.next(2s)) && frame->opcode != WebSocket::CLOSE) {
        }
        ASSERT_TRUE(frame) << c.what << ": no close frame";
        EXPECT_EQ(WebSocket::close_code(*frame), c.code) << c.what;
        EXPECT_TRUE(socket.raw().closed_by_server(2s)) << c.what;
        EXPECT_TRUE(fed->none_alive()) << c.what;
    }
    EXPECT_TRUE(running.holds(0));
}

TEST(WebSocketFeeds, a_peer_that_stops_taking_its_frames_is_closed_within_the_write_deadline) {
    auto fed = std::make_shared<Fed>();
    Limits limits;
    limits.write_deadline = 500ms;
    // Keep-alives that fill the stalled peer's buffers at once, and the server's for many seconds:
    // only the peer's silence tells.
    Running running(limits, {websocket_feed(fed, std::string(16 * 1024, 'k'))});
    WebSocket stalled(running.port, nullptr, 1024);
    ASSERT_EQ(stalled.handshake("/feed"), 101);
    WebSocket reading(running.port);
    ASSERT_EQ(reading.handshake("/feed"), 101);
    EXPECT_TRUE(running.holds(2));
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(reading.next(1s));
    EXPECT_EQ(running.server.open_connections(), 1u);
    EXPECT_EQ(fed->alive, 1);
}

TEST(WebSocketFeeds, a_peer_that_stops_reading_with_room_left_in_its_window_is_cut_all_the_same) {
    auto fed = std::make_shared<Fed>();
    Limits limits;
    limits.write_deadline = 500ms;
    // Small keep-alives alone: a peer that reads nothing acknowledges them for as long as its window
    // lasts, seconds here, an hour for a phone's. Only its window's edge, which stops moving, tells.
    Running running(limits, {websocket_feed(fed, "k")});
    WebSocket stalled(running.port, nullptr, 8 * 1024);
    ASSERT_EQ(stalled.handshake("/feed"), 101);
    WebSocket reading(running.port);
    ASSERT_EQ(reading.handshake("/feed"), 101);
    EXPECT_TRUE(running.holds(2));
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(reading.next(1s));
    EXPECT_EQ(running.server.open_connections(), 1u);
    EXPECT_EQ(fed->alive, 1);
}

TEST(PathPattern, literals_segments_and_rests_match_whole_paths_and_capture_what_they_take) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
        std::vector<std::string> captures;
    };
    const std::vector<Case> cases = {
        {"/jury", "/jury", true, {}},
        {"/jury", "/jury/", false, {}},
        {"/jury", "/jur", false, {}},
        {"/event-classes/{}", "/event-classes/12", true, {"12"}},
        {"/event-classes/{}", "/event-classes/", false, {}},
        {"/event-classes/{}", "/event-classes/1/2", false, {}},
        {"/a/{}/b/{}", "/a/x/b/y", true, {"x", "y"}},
        {"/assets/*", "/assets/", true, {""}},
        {"/assets/*", "/assets/css/app.css", true, {"css/app.css"}},
        {"/assets/*", "/assets", false, {}},
        {"/invoke/+", "/invoke/", false, {}},
        {"/invoke/+", "/invoke/get_jury_key", true, {"get_jury_key"}},
        {"/*", "/", true, {""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> captures;
        EXPECT_EQ(PathPattern(c.pattern).matches(c.path, &captures), c.matches) << c.pattern << " " << c.path;
        if (c.matches) {
            EXPECT_EQ(captures, c.captures) << c.pattern << " " << c.path;
        }
    }

    // However long the path, on a stack far smaller than a serving thread's.
    struct Job {
        std::string path = "/" + std::string(1000000, 'a');
        bool rest = false, segment = false, literal = true;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* raw) -> void* {
                      auto* j = static_cast<Job*>(raw);
                      j->rest = PathPattern("/*").matches(j->path);
                      j->segment = PathPattern("/{}").matches(j->path);
                      j->literal = PathPattern("/jury").matches(j->path);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(job.rest);
    EXPECT_TRUE(job.segment);
    EXPECT_FALSE(job.literal);
}

}  // namespace
}  // namespace quorvanel::http::server_test
