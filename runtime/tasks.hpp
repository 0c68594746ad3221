#pragma once
// The task runtime: a fixed pool of worker threads that runs posted tasks, and a lock whose waiters
// are queued tasks rather than blocked threads, so that work waiting for the database never takes a
// worker away from work that does not need it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace quorvanel::runtime {

class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Stops the pool, as `stop` does.
    ~WorkerPool();

    // A task that throws is logged; the worker goes on with the next. Once the pool has stopped, the
    // task is dropped unrun, since what it would use may already be gone, and the answer is false.
    bool post(std::function<void()> task);
    // Finishes the tasks already posted, and those they post meanwhile (a lock handed on to the
    // next waiter), then joins the workers. Called by the owner before anything the tasks use goes,
    // never from a task; a second call does nothing.
    void stop();
    [[nodiscard]] std::size_t size() const { return workers_.size(); }

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    bool stopped_ = false;  // the workers have been joined
    std::vector<std::thread> workers_;
};

// A value behind a lock with one holder at a time; waiters are served first come, first served.
// `lock_then` never blocks its caller: when the lock is held, the work is queued and later run on
// the pool. `lock_blocking` is for threads of their own (an HTTP connection) that may wait.
template <class T>
class AsyncMutex : public std::enable_shared_from_this<AsyncMutex<T>> {
  public:
    AsyncMutex(T value, WorkerPool& pool) : value_(std::move(value)), pool_(pool) {}

    // `then` runs after the lock has been handed on, on the same thread as the work.
    void lock_then(std::function<void(T&)> work, std::function<void()> then = {}) {
        {
            std::lock_guard lock(mutex_);
            if (held_) {
                auto self = this->shared_from_this();
                waiters_.push_back([self, work = std::move(work), then = std::move(then)]() mutable {
                    bool posted =
                        self->pool_.post([self, work = std::move(work), then = std::move(then)]() mutable {
                            self->run_held(work, then);
                        });
                    // A pool that has stopped drops the work; the lock still goes on to the next
                    // waiter, so that a thread waiting in `lock_blocking` is not left waiting.
                    if (!posted) self->release();
                });
                return;
            }
            held_ = true;
        }
        run_held(work, then);
    }

    template <class F>
    auto lock_blocking(F&& f) -> std::invoke_result_t<F, T&> {
        std::promise<void> turn;
        {
            std::lock_guard lock(mutex_);
            if (held_) {
                waiters_.push_back([&turn] { turn.set_value(); });
            } else {
                held_ = true;
                turn.set_value();
            }
        }
        turn.get_future().wait();
        Release release{*this};
        return std::forward<F>(f)(value_);
    }

    // Whether someone holds the lock now (for tests and diagnostics; stale as soon as it returns).
    [[nodiscard]] bool is_held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

  private:
    // Hands the lock to the next waiter, or frees it; runs however the holder's work ended.
    struct Release {
        AsyncMutex& owner;
        ~Release() { owner.release(); }
    };

    void run_held(std::function<void(T&)>& work, std::function<void()>& then) {
        {
            Release release{*this};
            work(value_);
        }
        if (then) then();
    }

    void release() {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (waiters_.empty()) {
                held_ = false;
                return;
            }
            next = std::move(waiters_.front());
            waiters_.pop_front();
        }
        next();
    }

    T value_;
    WorkerPool& pool_;
    std::mutex mutex_;
    bool held_ = false;
    std::deque<std::function<void()>> waiters_;
};

}  // namespace quorvanel::runtime
