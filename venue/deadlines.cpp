/*
 * Runs delayed work on one thread of its own, so a slow piece holds up those due after it. `after`
 * files work under its due time and wakes the thread, which sleeps until the first entry is due.
 */
#include "venue/deadlines.hpp"

#include "runtime/log.hpp"

namespace quorvanel::venue {

Deadlines::Deadlines() : thread_([this] { run(); }) {}

Deadlines::~Deadlines() {
    {
        // Work not yet due is dropped at destruction; the join waits for a piece already running.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Deadlines::after(std::chrono::steady_clock::duration delay, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        due_.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
    }
    changed_.notify_all();
}

void Deadlines::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            changed_.wait(lock);
            continue;
        }
        auto first = due_.begin();
        if (std::chrono::steady_clock::now() < first->first) {
            // A wake may mean earlier work or a stop, so the loop looks at everything again.
            changed_.wait_until(lock, first->first);
            continue;
        }
        auto work = std::move(first->second);
        due_.erase(first);
        // Unlocked while it runs, so the work can itself call `after`, as Coalescing's does,
        // without a deadlock.
        lock.unlock();
        // The thread's edge: work that throws is logged and the others still run.
        try {
            work();
        } catch (const std::exception& e) {
            runtime::logger("venue")->error("a deadline's work failed: {}", e.what());
        } catch (...) {
            runtime::logger("venue")->error("a deadline's work failed with an unknown exception");
        }
        lock.lock();
    }
}

}  // namespace quorvanel::venue
