// Loaded ahead of the program by a test (LD_PRELOAD): starts a thread while the library loads, before
// main, with no signal blocked, as WebKit's allocator does. A signal sent to the process can then land
// on a thread the program never made.
#include <pthread.h>
#include <unistd.h>

#include <csignal>

namespace {

void* idle(void*) {
    for (;;) pause();
}

__attribute__((constructor)) void start_early_thread() {
    sigset_t none;
    sigemptyset(&none);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    sigset_t was;
    // The new thread takes the mask of the one that makes it.
    pthread_sigmask(SIG_SETMASK, &none, &was);
    pthread_t thread;
    pthread_create(&thread, &attr, idle, nullptr);
    pthread_sigmask(SIG_SETMASK, &was, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace
