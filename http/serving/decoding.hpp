#pragma once
// The queue of compressed request bodies, unpacked on a thread of its own, never on one that serves
// connections. Every device shares it, so it says how: each client address has its own queue, and
// the thread takes one body from each address in turn, so that one address's queue delays another
// address's body by about one body's work at most. An address's queue is bounded. A body whose
// connection has ended is dropped, or abandoned mid-way, and the stop drops everything.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "http/compression.hpp"

namespace quorvanel::http::serving {

class DecodingQueue {
  public:
    // One body waiting or being unpacked; its requester takes the result once `done` was called.
    struct Job {
        std::string address;
        std::string body;
        std::string encoding;
        std::size_t limit = 0;
        std::function<void()> done;
        std::atomic<bool> abandoned = false;
        std::mutex mutex;
        std::optional<std::expected<std::string, DecodeRefusal>> result;

        // The result once it is there, taken only once.
        [[nodiscard]] std::optional<std::expected<std::string, DecodeRefusal>> take();
    };

    explicit DecodingQueue(std::size_t per_address);
    DecodingQueue(const DecodingQueue&) = delete;
    DecodingQueue& operator=(const DecodingQueue&) = delete;
    ~DecodingQueue();

    // Queues a body of `address`; `done` is called, from the decoding thread, once its result is
    // there. None when the address already has its bound of bodies waiting, or the queue stopped.
    [[nodiscard]] std::shared_ptr<Job> queue(std::string address, std::string body, std::string encoding,
                                             std::size_t limit, std::function<void()> done);
    // The requester has gone: a job still waiting leaves the queue, one being unpacked stops at its
    // next piece of input, and `done` is not called.
    void abandon(const std::shared_ptr<Job>& job);
    // Drops every job waiting, abandons the one under way and joins the thread; more than once too.
    void stop();

  private:
    void work();

    const std::size_t per_address_;
    std::mutex mutex_;
    std::condition_variable wanted_;
    bool stopping_ = false;
    std::unordered_map<std::string, std::deque<std::shared_ptr<Job>>> waiting_;
    // The addresses with a job waiting, in the order of their turns; each at most once.
    std::deque<std::string> turns_;
    std::shared_ptr<Job> current_;
    std::thread thread_;
};

// Abandons a job when its requester's frame goes, however it goes (an answer, the connection's end,
// the io context destroyed at the stop).
class AbandonOnExit {
  public:
    AbandonOnExit(DecodingQueue& queue, std::shared_ptr<DecodingQueue::Job> job)
        : queue_(queue), job_(std::move(job)) {}
    AbandonOnExit(const AbandonOnExit&) = delete;
    AbandonOnExit& operator=(const AbandonOnExit&) = delete;
    ~AbandonOnExit() { queue_.abandon(job_); }

  private:
    DecodingQueue& queue_;
    std::shared_ptr<DecodingQueue::Job> job_;
};

}  // namespace quorvanel::http::serving
