#include "runtime/tasks.hpp"

#include "runtime/log.hpp"

namespace quorvanel::runtime {

WorkerPool::WorkerPool(std::size_t threads) {
    if (threads == 0) threads = 1;
    workers_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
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
            logger("shell::tasks")->error("a task ended with an exception: {}", e.what());
        } catch (...) {
            logger("shell::tasks")->error("a task ended with an unknown exception");
        }
    }
}

}  // namespace quorvanel::runtime
