#pragma once
// Requests whose answer goes to many devices at once (a jury's panel, to every phone of that jury;
// the whole state, to every overlay), answered at most once an interval each: a device that sends
// them by the thousand a second cannot multiply itself on the venue's Wi-Fi. The first request
// after a quiet interval is answered at once; those that come within the interval after it are
// answered once, together, as the interval ends, so the last request is always answered and the
// answer is never older than the request.
//
// Use:
//   Coalescing gate(deadlines, 250ms);
//   gate.ask(slot, [] { ...put the request on its feed... });

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "venue/deadlines.hpp"

namespace quorvanel::venue {

class Coalescing {
  public:
    // `deadlines` outlives this object and every answer it holds.
    Coalescing(Deadlines& deadlines, std::chrono::steady_clock::duration interval, std::size_t slots);

    // Answers now, or once the slot's interval ends when it answered within it; a request waiting
    // there is replaced, as both would give the same answer.
    void ask(std::size_t slot, std::function<void()> answer);

  private:
    struct Slots;
    std::shared_ptr<Slots> slots_;
};

}  // namespace quorvanel::venue
