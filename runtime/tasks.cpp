#include "runtime/tasks.hpp"

#include "runtime/log.hpp"

namespace quorvanel::runtime {

WorkerPool::WorkerPool(std::size_t threads) {
    if (threads == 0) threads = 1;
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    // A worker leaves only when nothing is queued, and a task posted by a running task is queued
    // before that task ends, so the last worker to leave has run everything posted before the join.
    for (auto& worker : workers_) worker.join();
    std::deque<std::function<void()>> left;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // Posted from outside the pool in the moment between the last worker leaving and now.
        left.swap(tasks_);
    }
    // Destroyed with no lock held: a task may hold what answers its caller when it goes unrun.
    left.clear();
}

bool WorkerPool::post(std::function<void()> task) {
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            tasks_.push_back(std::move(task));
            queued = true;
        }
    }
    if (!queued) {
        // The task goes with its parameter, outside the lock.
        logger("runtime")->info("a task posted after the workers stopped was dropped");
        return false;
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::work() {
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The task's edge: a task that throws is logged and the worker goes on with the next.
        try {
            task();
        } catch (const std::exception& e) {
            logger("runtime")->error("a task ended with an exception: {}", e.what());
        } catch (...) {
            logger("runtime")->error("a task ended with an unknown exception");
        }
    }
}

}  // namespace quorvanel::runtime
