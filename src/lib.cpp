#include "src/lib.hpp"

#include <csignal>

#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "src/migration.hpp"

namespace quorvanel::app {

int run(int, char**) {
    auto log = shell::logger("app_lib");

    // Block the stop signals before any thread exists, so every thread inherits the mask and the
    // main thread alone takes them from sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    auto documents = shell::documents_dir();
    if (!documents) {
        log->error("cannot start: the Documents folder cannot be determined ({})", documents.error());
        return 1;
    }
    auto db = start_database(*documents);
    if (!db) {
        log->error("cannot start: {}", db.error().text());
        return 1;
    }
    log->info("started; stop with Ctrl+C");

    int signal = 0;
    sigwait(&stop, &signal);
    log->info("stopping on signal {}", signal);
    return 0;
}

}  // namespace quorvanel::app
