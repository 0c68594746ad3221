// A helper for store_crash_test.sh. "write <folder>" changes the store "timerPanel" without end and
// says "changed <n>" after each change; "check <folder> <n>" ends with 0 when the store's file
// holds a whole state with a count of at least n.
// For web_storage_crash_test.sh: "web-write <folder>" changes the web storage of <folder> without
// end, each change a value of 256 KiB, and says "changed <n>" after each; "web-check <folder>" ends
// with 0 when its file holds a whole object of strings with a count.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/plugins/web_storage.hpp"
#include "shell/stores/state_store.hpp"

int main(int argc, char** argv) {
    using quorvanel::shell::Json;
    if (argc < 3) return 2;
    std::string mode = argv[1];
    std::filesystem::path folder = argv[2];
    if (mode == "write") {
        quorvanel::shell::StateStores stores(folder);
        for (long n = 1;; ++n) {
            if (!stores.patch("timerPanel", Json{{"count", n}, {"padding", std::string(4096, 'x')}}))
                return 1;
            std::printf("changed %ld\n", n);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (mode == "web-write") {
        quorvanel::shell::WebStorage storage(folder / "web-storage.json");
        const std::string padding(256 * 1024, 'x');
        for (long n = 1;; ++n) {
            if (!storage.set("count", std::to_string(n)) ||
                !storage.set("padding", padding + std::to_string(n)))
                return 1;
            std::printf("changed %ld\n", n);
            std::fflush(stdout);
        }
    }
    if (mode == "web-check") {
        auto items = quorvanel::shell::WebStorage(folder / "web-storage.json").snapshot();
        if (!items.contains("count")) {
            std::printf("not a whole storage\n");
            return 1;
        }
        std::printf("count on disk %s\n", items["count"].get<std::string>().c_str());
        return 0;
    }
    if (mode == "check" && argc == 4) {
        std::ifstream in(folder / "timerPanel.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Json state = Json::parse(text.str(), nullptr, false);
        if (!state.is_object() || !state.contains("count") || !state["count"].is_number_integer()) {
            std::printf("not a whole state: %s\n", text.str().substr(0, 80).c_str());
            return 1;
        }
        long count = state["count"].get<long>();
        std::printf("count on disk %ld\n", count);
        return count >= std::atol(argv[3]) ? 0 : 1;
    }
    return 2;
}
