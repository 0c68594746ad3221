#pragma once
// The seams both test launchers take from their command line: --service-base <address> (the
// stand-in online service, which also forms the HTTP scope), --app-data <folder> (in place of
// XDG_DATA_HOME), --updater-pubkey <key> (a key the test made, for its signed updates) and
// --service-ca <file> (the certificate authority of a test's TLS service) and --updater-version
// <version> (the version the updater asks for, so that a test offers this very build as newer).
// Never offered by the product.
#include <string_view>

#include "src/program.hpp"

namespace quorvanel::test {

// Takes argv[i] (and its value, moving `i` past it) when it is one of the shared seams.
inline bool take_launcher_seam(int argc, char** argv, int& i, app::RunOptions& seams) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--service-base") seams.service_base = argv[++i];
    else if (arg == "--app-data") seams.app_data = argv[++i];
    else if (arg == "--updater-pubkey") seams.updater_pubkey = argv[++i];
    else if (arg == "--service-ca") seams.service_ca = argv[++i];
    else if (arg == "--updater-version") seams.updater_version = argv[++i];
    else return false;
    return true;
}

}  // namespace quorvanel::test
