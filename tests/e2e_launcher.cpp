// The program for the browser tests: the application's run(), headless, with two seams given here
// and never offered by the product: --service-base <http://127.0.0.1:PORT> (the stand-in online
// service, which also forms the HTTP scope), --app-data <dir> (in place of XDG_DATA_HOME) and
// --updater-pubkey <base64 of a minisign public-key file> (a key the test made, for its signed updates).
// Prints "main window: <address>" like the product and serves until SIGTERM; answers --version and
// --help as the product does.
#include <iostream>
#include <string_view>
#include <vector>

#include "src/program.hpp"
#include "tests/launcher_seams.hpp"

int main(int argc, char** argv) {
    quorvanel::app::RunOptions seams;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!quorvanel::test::take_launcher_seam(argc, argv, i, seams) && arg != "--headless" &&
            arg != "--version" && arg != "--help") {
            std::cerr << "usage: " << argv[0]
                      << " [--service-base <address>] [--app-data <folder>] [--updater-pubkey <key>]\n";
            return 2;
        }
    }
    std::vector<char*> args(argv, argv + argc);
    static char headless[] = "--headless";
    args.insert(args.begin() + 1, headless);
    args.push_back(nullptr);
    return quorvanel::app::run(static_cast<int>(args.size()) - 1, args.data(), seams);
}
