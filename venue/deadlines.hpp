#pragma once
// Work to run at a time of its own, on one thread: the bound of a jury score's decision, which
// answers the phone when the database lock has not come in time. Nothing here waits for the work
// it runs: each item is short (an answer handed over), and items still due when the object goes
// are dropped.
//
// Use:
//   Deadlines deadlines;
//   deadlines.after(3s, [reply] { reply(busy()); });

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace quorvanel::venue {

class Deadlines {
  public:
    Deadlines();
    Deadlines(const Deadlines&) = delete;
    Deadlines& operator=(const Deadlines&) = delete;
    ~Deadlines();

    void after(std::chrono::steady_clock::duration delay, std::function<void()> work);

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quorvanel::venue
