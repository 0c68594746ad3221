/*
 * Unpacks request bodies on one worker thread, sharing it between addresses by turns. queue()
 * files a job in waiting_ under its address and gives that address a place in turns_; work() takes
 * the front address, unpacks one of its jobs and stores the result before calling done, after
 * which take() hands it over. mutex_ guards the two containers, current_ and stopping_, while a
 * job's own mutex guards its result and its atomic abandoned flag needs neither.
 */
#include "http/serving/decoding.hpp"

#include <algorithm>
#include <utility>

namespace quorvanel::http::serving {

std::optional<std::expected<std::string, DecodeRefusal>> DecodingQueue::Job::take() {
    std::lock_guard lock(mutex);
    return std::exchange(result, std::nullopt);
}

// A bound of 0 becomes 1, since queue() would otherwise refuse every body.
DecodingQueue::DecodingQueue(std::size_t per_address)
    : per_address_(std::max<std::size_t>(1, per_address)), thread_([this] { work(); }) {}

DecodingQueue::~DecodingQueue() {
    stop();
}

std::shared_ptr<DecodingQueue::Job> DecodingQueue::queue(std::string address, std::string body,
                                                         std::string encoding, std::size_t limit,
                                                         std::function<void()> done) {
    auto job = std::make_shared<Job>();
    job->address = address;
    job->body = std::move(body);
    job->encoding = std::move(encoding);
    job->limit = limit;
    job->done = std::move(done);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return nullptr;
        auto& mine = waiting_[address];
        if (mine.size() >= per_address_) return nullptr;
        // An address enters turns_ just as its first job arrives, so it is never there twice.
        if (mine.empty()) turns_.push_back(std::move(address));
        mine.push_back(job);
    }
    wanted_.notify_one();
    return job;
}

void DecodingQueue::abandon(const std::shared_ptr<Job>& job) {
    if (!job) return;
    job->abandoned = true;
    std::lock_guard lock(mutex_);
    auto found = waiting_.find(job->address);
    if (found == waiting_.end()) return;
    std::erase(found->second, job);
    if (!found->second.empty()) return;
    waiting_.erase(found);
    // The turn goes with the entry: work() takes the front job of the address without checking
    // that there is one.
    std::erase(turns_, job->address);
}

void DecodingQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [address, jobs] : waiting_)
            for (auto& job : jobs) job->abandoned = true;
        waiting_.clear();
        turns_.clear();
        if (current_) current_->abandoned = true;
    }
    wanted_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void DecodingQueue::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wanted_.wait(lock, [this] { return stopping_ || !turns_.empty(); });
        if (stopping_) return;
        // The address whose turn it is gives one body, and goes to the back if it has more.
        auto address = std::move(turns_.front());
        turns_.pop_front();
        auto& mine = waiting_[address];
        current_ = std::move(mine.front());
        mine.pop_front();
        if (mine.empty())
            waiting_.erase(address);
        else
            turns_.push_back(std::move(address));
        // With A holding two jobs and B one, the order is A, B, A. This copy keeps the job alive
        // while the lock is released for the unpacking.
        auto job = current_;
        lock.unlock();
        auto result = decode_body(std::move(job->body), job->encoding, job->limit, &job->abandoned);
        bool wanted = !job->abandoned;
        if (wanted) {
            std::lock_guard done(job->mutex);
            job->result = std::move(result);
        }
        // Neither mutex is held here, so done may call take() or queue().
        if (wanted && job->done) job->done();
        job->done = nullptr;
        lock.lock();
        current_.reset();
    }
}

}  // namespace quorvanel::http::serving
