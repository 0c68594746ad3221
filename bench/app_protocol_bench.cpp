// The application protocol's price: requests per second for an entry module of interface size served
// through the bridge origin (a brotli decompression on every request), against the same bytes served
// from memory by the same HTTP library. The ratio is the counter "ratio" of the second run.
#include <benchmark/benchmark.h>
#include <brotli/encode.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "shell/bridge/app_protocol.hpp"

namespace {

using namespace quorvanel;

// About the size of the interface's entry module: text that compresses as built scripts do.
std::string entry_module() {
    std::string text;
    for (int i = 0; text.size() < 700'000; ++i)
        text += "export function component" + std::to_string(i) + "(props){return h('div',{className:'c" +
                std::to_string(i * 7919 % 1000) + "'},props.children" + std::to_string(i % 13) + ");}\n";
    return text;
}

struct Served {
    std::string bytes = entry_module();
    std::string compressed;
    shell::AssetBlock blocks[1];
    shell::AssetEntry entries[2];
    shell::AssetTable table;
    Served() {
        std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
        compressed.resize(size);
        BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                              reinterpret_cast<std::uint8_t*>(compressed.data()));
        compressed.resize(size);
        blocks[0] = {reinterpret_cast<const unsigned char*>(compressed.data()), compressed.size()};
        entries[0] = {"/assets/index-entry.js", 0};
        entries[1] = {"/index.html", 0};
        table = shell::AssetTable{entries, blocks};
    }
};

Served& served() {
    static Served value;
    return value;
}

double from_memory_rate = 0;

void serve(benchmark::State& state, bool decompress) {
    std::vector<http::Route> routes;
    if (decompress)
        routes.push_back(shell::app_protocol_route(served().table));
    else
        routes.push_back(http::Route{.methods = {"GET"}, .path = "/assets/index-entry.js",
                                     .handler = [](http::Request&) {
                                         return http::Response::with(200, "text/javascript", served().bytes);
                                     }});
    http::Server server(http::ServerOptions{}, std::move(routes));
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto res = client.Get("/assets/index-entry.js");
        if (!res || res->status != 200 || res->body.size() != served().bytes.size()) {
            state.SkipWithError("the request failed");
            break;
        }
        benchmark::DoNotOptimize(res->body);
    }
    server.stop();
    serving.join();
    state.counters["requests_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["compressed_bytes"] = static_cast<double>(served().compressed.size());
    state.counters["bytes"] = static_cast<double>(served().bytes.size());
}

void entry_module_from_memory(benchmark::State& state) {
    auto start = std::chrono::steady_clock::now();
    serve(state, false);
    from_memory_rate = static_cast<double>(state.iterations()) /
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void entry_module_decompressed_per_request(benchmark::State& state) {
    auto start = std::chrono::steady_clock::now();
    serve(state, true);
    double rate = static_cast<double>(state.iterations()) /
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // How many times slower than memory the decompressing protocol answers.
    if (rate > 0) state.counters["ratio"] = from_memory_rate / rate;
}

BENCHMARK(entry_module_from_memory)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(entry_module_decompressed_per_request)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace

BENCHMARK_MAIN();
