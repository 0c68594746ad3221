// The bridge's round trip for a stateless command (get_ips: token check, name lookup, a task on the
// worker pool, the answer back) against a bare loopback HTTP round trip (bench/loopback.hpp).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "bench/loopback.hpp"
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

BENCHMARK(bridge_round_trip)->UseRealTime();
BENCHMARK(quorvanel::bench::bare_round_trip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
