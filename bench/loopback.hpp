#pragma once
// The yardstick of the round-trip benchmarks: a bare loopback HTTP round trip of the same library on
// the same machine, over one kept-alive connection.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace quorvanel::bench {

inline void bare_round_trip(benchmark::State& state) {
    httplib::Server server;
    server.Post("/echo", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("null", "application/json");
    });
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);  // as the bridge has it
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto res = client.Post("/echo", "{}", "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("the call failed");
            break;
        }
        benchmark::DoNotOptimize(res->body);
    }
    server.stop();
    serving.join();
}

}  // namespace quorvanel::bench
