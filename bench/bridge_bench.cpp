// The bridge's round trip for a stateless command (get_ips: token check, name lookup, a task on the
// worker pool, the answer back) against a bare loopback HTTP round trip of the same library on the
// same machine, both over one kept-alive connection.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "shell/bridge.hpp"
#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"

namespace {

using namespace quorvanel;

void bridge_round_trip(benchmark::State& state) {
    shell::App app;
    app.set_invoke_handler(app::make_invoke_handler(app::command_table()));
    auto main = app.open_window("main");
    shell::Bridge bridge(app);
    if (!bridge.start()) {
        state.SkipWithError("the bridge did not start");
        return;
    }
    httplib::Client client("127.0.0.1", bridge.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers{{"X-Bridge-Token", main->token()}};
    for (auto _ : state) {
        auto res = client.Post("/__bridge/invoke/get_ips", headers, "{}", "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("the call failed");
            break;
        }
        benchmark::DoNotOptimize(res->body);
    }
}

void bare_round_trip(benchmark::State& state) {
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

BENCHMARK(bridge_round_trip)->UseRealTime();
BENCHMARK(bare_round_trip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
