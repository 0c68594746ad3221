// The program's servers listen with the system's whole backlog and never share their port: the
// kernel's own record of each listening socket, read back from this process's open sockets.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "http/server.hpp"
#include "shell/bridge/bridge.hpp"
#include "tests/venue_support.hpp"

namespace quorvanel::shell::listening_test {
namespace {

struct Listener {
    unsigned backlog;  // the most connections the kernel queues before they are accepted
    bool reuse_address;
    bool reuse_port;
};

bool option_set(int fd, int level, int name) {
    int value = 0;
    socklen_t size = sizeof value;
    return getsockopt(fd, level, name, &value, &size) == 0 && value != 0;
}

// This process's listening IPv4 socket on `port`, if it has one.
std::optional<Listener> listener_on(int port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_in address{};
        socklen_t size = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port ||
            !option_set(fd, SOL_SOCKET, SO_ACCEPTCONN))
            continue;
        // Of a listening socket, Linux reports its backlog limit where a connection's SACK count is.
        tcp_info info{};
        socklen_t info_size = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_size) != 0) return std::nullopt;
        return Listener{info.tcpi_sacked, option_set(fd, SOL_SOCKET, SO_REUSEADDR),
                        option_set(fd, SOL_SOCKET, SO_REUSEPORT)};
    }
    return std::nullopt;
}

// SOMAXCONN as the kernel applies it: capped by its own setting.
unsigned full_backlog() {
    unsigned limit = SOMAXCONN;
    std::ifstream("/proc/sys/net/core/somaxconn") >> limit;
    return std::min<unsigned>(SOMAXCONN, limit);
}

void expect_listens_fully(int port, const char* server) {
    auto listener = listener_on(port);
    ASSERT_TRUE(listener) << server << ": no listening socket on port " << port;
    EXPECT_EQ(listener->backlog, full_backlog()) << server;
    EXPECT_TRUE(listener->reuse_address) << server;
    EXPECT_FALSE(listener->reuse_port) << server;
}

TEST(Listening, the_bridge_and_the_venue_server_queue_a_burst_of_connects_and_own_their_port) {
    App app;
    Bridge bridge{app};
    auto bridge_port = bridge.start();
    ASSERT_TRUE(bridge_port) << bridge_port.error();
    expect_listens_fully(*bridge_port, "the bridge");

    test::TempDir view;
    test::RunningVenue venue(view.path());
    ASSERT_GT(venue.port, 0);
    expect_listens_fully(venue.port, "the venue server");
}

// With SO_REUSEPORT on both sockets the second bind would succeed and the kernel would split the
// connections between the two servers.
TEST(Listening, a_port_another_server_holds_is_refused) {
    http::Server first(http::ServerOptions{}, {});
    int port = first.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    http::Server second(http::ServerOptions{}, {});
    EXPECT_EQ(second.bind("127.0.0.1", port), -1);
}

}  // namespace
}  // namespace quorvanel::shell::listening_test
