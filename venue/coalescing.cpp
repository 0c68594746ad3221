/*
 * Limits how often each slot answers. A request to a quiet slot runs on the caller's thread and
 * starts an interval; later ones wait in the slot, the newest replacing the one before. The
 * deadlines' thread ends the interval, running what waits and starting another, or making the slot
 * quiet. Answers run outside the mutex.
 */
#include "venue/coalescing.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace quorvanel::venue {

struct Coalescing::Slots : std::enable_shared_from_this<Slots> {
    struct Slot {
        bool answered_lately = false;
        std::function<void()> waiting;
    };

    Slots(Deadlines& d, std::chrono::steady_clock::duration i, std::size_t count)
        : deadlines(d), interval(i), slots(count) {}

    // The end of the slot's interval: the waiting request, if any, is answered and starts another.
    void end_interval(std::size_t slot) {
        std::function<void()> answer;
        {
            std::lock_guard lock(mutex);
            auto& s = slots.at(slot);
            if (!s.waiting) {
                s.answered_lately = false;
                return;
            }
            answer = std::exchange(s.waiting, {});
        }
        answer();
        start_interval(slot);
    }
    void start_interval(std::size_t slot) {
        // The pending work shares ownership of the slots, so they outlive the Coalescing until it
        // has run.
        deadlines.after(interval, [self = shared_from_this(), slot] { self->end_interval(slot); });
    }

    Deadlines& deadlines;
    const std::chrono::steady_clock::duration interval;
    std::mutex mutex;
    std::vector<Slot> slots;
};

Coalescing::Coalescing(Deadlines& deadlines, std::chrono::steady_clock::duration interval, std::size_t slots)
    : slots_(std::make_shared<Slots>(deadlines, interval, slots)) {}

void Coalescing::ask(std::size_t slot, std::function<void()> answer) {
    {
        std::lock_guard lock(slots_->mutex);
        auto& s = slots_->slots.at(slot);
        if (s.answered_lately) {
            s.waiting = std::move(answer);
            return;
        }
        // Marked before answering, so a request from another thread meanwhile waits. With 250 ms,
        // requests at 0, 100 and 200 give answers at 0 and 250.
        s.answered_lately = true;
    }
    answer();
    slots_->start_interval(slot);
}

}  // namespace quorvanel::venue
