// The serving layer on loopback against raw connections and a real client: the deadlines of a header
// and of an idle connection, the caps for one client address and for all, and routes that wait,
// which must never hold up the others.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "http/server.hpp"
#include "tests/raw_http.hpp"

namespace quorvanel::http {
namespace {

using namespace std::chrono_literals;

class Running {
  public:
    Running(Limits limits, std::vector<Route> routes, std::size_t io_threads = 2)
        : server(ServerOptions{.limits = limits, .io_threads = io_threads}, std::move(routes)) {
        port = server.bind("127.0.0.1", 0);
        thread = std::thread([this] { server.run(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~Running() {
        server.stop();
        thread.join();
    }
    // Waits until the server holds `count` connections.
    bool holds(std::size_t count) {
        for (int i = 0; i < 500 && server.open_connections() != count; ++i) std::this_thread::sleep_for(10ms);
        return server.open_connections() == count;
    }

    Server server;
    int port = -1;
    std::thread thread;
};

Route hello() {
    return Route{.methods = {"GET"}, .path = std::regex("/hello"), .handler = [](Request&) {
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
    limits.per_client = 3;
    limits.total = 6;
    Running running(limits, {hello()});

    // One device holds its three; its fourth is closed at once, with no answer.
    std::vector<std::unique_ptr<test::RawConnection>> device;
    for (int i = 0; i < 3; ++i) device.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.2"));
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

    // Past the total, every address is refused, until a connection ends.
    std::vector<std::unique_ptr<test::RawConnection>> third;
    for (int i = 0; i < 3; ++i) third.push_back(std::make_unique<test::RawConnection>(running.port, "127.0.0.3"));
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
              .path = std::regex("/waits"),
              .handler =
                  [released](Request&) {
                      released.wait();
                      return Response::with(200, "text/plain", "waited");
                  },
              .blocking = true},
        Route{.methods = {"GET"},
              .path = std::regex("/later"),
              .handler = {},
              .deferred = [&deferred_reply](Request&, Reply reply) { deferred_reply.set_value(std::move(reply)); }},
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

}  // namespace
}  // namespace quorvanel::http
