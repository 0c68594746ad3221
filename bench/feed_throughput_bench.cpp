// What a feed delivers to a reading peer on loopback: a source that always has messages of the
// given size, served as a WebSocket's text frames and as an event stream's blocks through the
// serving layer's one feed loop, and a peer that reads as fast as it can. The feed's send buffer,
// fixed rather than grown by the kernel, must not cost a reading overlay its pace.
//   build/release/bench/feed_throughput_bench
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/server.hpp"

namespace {

using namespace std::chrono_literals;
using quorvanel::http::EventSource;
using quorvanel::http::MessageSource;
using quorvanel::http::Request;
using quorvanel::http::Response;
using quorvanel::http::Route;
using quorvanel::http::Server;
using quorvanel::http::ServerOptions;

constexpr std::size_t BATCH = 64 * 1024;
constexpr std::size_t PER_ITERATION = 32 * 1024 * 1024;

// Always ready: each take gives about a batch of messages.
class Endless final : public MessageSource, public EventSource {
  public:
    explicit Endless(std::size_t size) : message_(size, 'm'), block_("data: " + message_ + "\n\n") {}
    bool take(std::vector<std::string>& out) override {
        for (std::size_t taken = 0; taken < BATCH; taken += message_.size()) out.push_back(message_);
        return true;
    }
    bool take(std::string& out) override {
        while (out.size() < BATCH) out += block_;
        return true;
    }
    void on_ready(std::function<void()> wake) override { wake(); }

  private:
    std::string message_;
    std::string block_;
};

int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void feed_to_a_reading_peer(benchmark::State& state, bool websocket) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<Route> routes = {
        Route{.methods = {"GET"}, .path = "/feed", .handler = [size, websocket](Request&) {
                  Response res;
                  auto source = std::make_shared<Endless>(size);
                  if (websocket) {
                      res.messages = source;
                      res.keep_alive_message = "keep-alive";
                  } else {
                      res.headers.set("Content-Type", "text/event-stream");
                      res.events = source;
                  }
                  res.keep_alive_after = 500ms;
                  return res;
              }}};
    Server server(ServerOptions{}, std::move(routes));
    const int port = server.bind("127.0.0.1", 0);
    std::thread serving([&server] { server.run(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);

    const int fd = connect_to(port);
    const std::string request =
        websocket ? "GET /feed HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"
                  : "GET /feed HTTP/1.1\r\nHost: x\r\n\r\n";
    if (fd < 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        state.SkipWithError("no connection");
    } else {
        std::array<char, 256 * 1024> buffer;
        for (auto _ : state) {
            std::size_t read = 0;
            while (read < PER_ITERATION) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    state.SkipWithError("the feed ended");
                    break;
                }
                read += static_cast<std::size_t>(n);
            }
            benchmark::DoNotOptimize(buffer);
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * PER_ITERATION));
    }
    if (fd >= 0) ::close(fd);
    server.stop();
    serving.join();
}

void websocket_feed_to_a_reading_peer(benchmark::State& state) {
    feed_to_a_reading_peer(state, true);
}
void event_stream_to_a_reading_peer(benchmark::State& state) {
    feed_to_a_reading_peer(state, false);
}

}  // namespace

// Message sizes: a jury's panel, an overlay's state, the largest batch.
BENCHMARK(websocket_feed_to_a_reading_peer)->Arg(200)->Arg(4096)->Arg(65536)->UseRealTime()->MinTime(2);
BENCHMARK(event_stream_to_a_reading_peer)->Arg(200)->Arg(4096)->Arg(65536)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
