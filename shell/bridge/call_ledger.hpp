#pragma once
// The answers of the calls a page may send again. A browser fails every request it has in flight
// when the computer's network changes (an address comes or goes as the Wi-Fi drops), loopback ones
// too, so a page cannot tell whether a call it sent ran. It sends it again under the call's own id,
// and the ledger runs it once: the resend waits for the first one's answer, or gets a copy of it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/server.hpp"

namespace quorvanel::shell {

class CallLedger {
  public:
    using Clock = std::chrono::steady_clock;
    using Deliver = std::function<void(http::Response)>;

    // An answer is kept this long for a resend; a page sends its resends within seconds.
    static constexpr auto KEPT_FOR = std::chrono::minutes(2);
    // The answers kept, in bytes of their bodies: past this the oldest are forgotten first.
    static constexpr std::size_t KEPT_BYTES = 64 * 1024 * 1024;

    // Whether `id` is a call id a page may send: 1 to 64 letters, digits, '-' or '_'.
    [[nodiscard]] static bool valid_id(std::string_view id);

    // Whether the call `key` is new, and so is to run now, its answer then given to `answer`. Either
    // way `deliver` gets the call's answer: at once when it was answered before, else when it comes.
    [[nodiscard]] bool join(const std::string& key, Deliver deliver);
    // The answer of the call `key`: to every caller waiting for it, and kept for a later resend.
    void answer(const std::string& key, http::Response response);

  private:
    struct Entry {
        std::optional<http::Response> response;
        Clock::time_point answered_at;
        std::vector<Deliver> waiting;
    };
    struct Kept {
        std::string key;
        Clock::time_point at;
        std::size_t bytes;
    };
    void forget_old_locked(Clock::time_point now);

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    // The answered calls, oldest first.
    std::deque<Kept> kept_;
    std::size_t kept_bytes_ = 0;
};

}  // namespace quorvanel::shell
