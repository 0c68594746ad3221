// The bridge's round trip for a trivial command against a bare loopback HTTP round trip
// (bench/loopback.hpp), step by step: the bridge's own part (Host and token checks, the JSON body,
// the answer) with the command answered on the connection's thread; the same with a hand-over to a
// worker and back; a command of no work through the dispatcher; and the dispatcher's stateless
// get_ips (which reads the network interfaces) as the interface calls it.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "bench/loopback.hpp"
#include "shell/bridge/bridge.hpp"
#include "src/app_commands.hpp"
#include "src/dispatcher.hpp"

namespace {

using namespace quorvanel;

void round_trips(benchmark::State& state, shell::InvokeHandler handler, const char* command) {
    shell::App app;
    app.set_invoke_handler(std::move(handler));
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
    const std::string path = std::string("/__bridge/invoke/") + command;
    for (auto _ : state) {
        auto res = client.Post(path, headers, "{}", "application/json");
        if (!res || res->status != 200) {
            state.SkipWithError("the call failed");
            break;
        }
        benchmark::DoNotOptimize(res->body);
    }
}

void bridge_answered_inline(benchmark::State& state) {
    round_trips(state, [](shell::App&, shell::Invocation& call) {
        call.reply.ok(nullptr);
        return true;
    }, "noop");
}

void bridge_handed_to_a_worker(benchmark::State& state) {
    round_trips(state, [](shell::App& app, shell::Invocation& call) {
        app.runtime().post([reply = std::make_shared<shell::Reply>(std::move(call.reply))] { reply->ok(nullptr); });
        return true;
    }, "noop");
}

void bridge_dispatched_noop(benchmark::State& state) {
    auto table = std::make_shared<app::CommandTable>();
    table->add("noop", app::command([]() -> std::expected<void, app::AppError> { return {}; }));
    round_trips(state, app::make_invoke_handler(table), "noop");
}

void bridge_round_trip(benchmark::State& state) {
    round_trips(state, app::make_invoke_handler(app::command_table()), "get_ips");
}

BENCHMARK(quorvanel::bench::bare_round_trip)->UseRealTime();
BENCHMARK(bridge_answered_inline)->UseRealTime();
BENCHMARK(bridge_handed_to_a_worker)->UseRealTime();
BENCHMARK(bridge_dispatched_noop)->UseRealTime();
BENCHMARK(bridge_round_trip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
