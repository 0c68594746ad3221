#include "shell/bridge/call_ledger.hpp"

#include <algorithm>
#include <utility>

namespace quorvanel::shell {

bool CallLedger::valid_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

bool CallLedger::join(const std::string& key, Deliver deliver) {
    std::optional<http::Response> copy;
    {
        std::lock_guard lock(mutex_);
        forget_old_locked(Clock::now());
        auto [found, added] = entries_.try_emplace(key);
        if (!found->second.response) {
            found->second.waiting.push_back(std::move(deliver));
            return added;
        }
        copy = found->second.response;
    }
    deliver(std::move(*copy));
    return false;
}

void CallLedger::answer(const std::string& key, http::Response response) {
    std::vector<Deliver> waiting;
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(key);
        if (found == entries_.end()) return;
        waiting = std::exchange(found->second.waiting, {});
        auto now = Clock::now();
        if (response.body.size() <= KEPT_BYTES && !response.events) {
            found->second.response = response;
            found->second.answered_at = now;
            kept_.push_back(Kept{key, now, response.body.size()});
            kept_bytes_ += response.body.size();
        } else {
            // Too large to keep: a resend from now runs anew.
            entries_.erase(found);
        }
        forget_old_locked(now);
    }
    for (auto& deliver : waiting) deliver(response);
}

void CallLedger::forget_old_locked(Clock::time_point now) {
    while (!kept_.empty() && (now - kept_.front().at > KEPT_FOR || kept_bytes_ > KEPT_BYTES)) {
        // The entry the record names, unless the key has been sent anew since it was forgotten.
        auto found = entries_.find(kept_.front().key);
        if (found != entries_.end() && found->second.response &&
            found->second.answered_at == kept_.front().at)
            entries_.erase(found);
        kept_bytes_ -= kept_.front().bytes;
        kept_.pop_front();
    }
}

}  // namespace quorvanel::shell
