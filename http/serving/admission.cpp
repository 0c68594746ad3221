#include "http/serving/admission.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "http/server.hpp"
#include "http/serving/connection.hpp"

namespace quorvanel::http::serving {

namespace {

// How many connections making room looks at before it leaves the new one refused: each one passed
// over had begun a request as it was looked at.
constexpr int MAKE_ROOM_TRIES = 4;

// Tells the connection idle longest (of one address, when given) to go, so that a new one can take its
// place; nothing when every connection is busy. Called with the admission's lock held.
void make_room_locked(Admission& admission, const std::string* address) {
    // The one idle longest is told, in one step with its own start of a request: told first, it ends
    // whatever it was sent; begun first, it stays counted and the next idle longest is tried.
    for (int tries = 0; tries < MAKE_ROOM_TRIES; ++tries) {
        Admission::Entry* oldest = nullptr;
        std::int64_t oldest_since = std::numeric_limits<std::int64_t>::max();
        for (auto& entry : admission.open) {
            if (entry.evicted || (address && entry.address != *address)) continue;
            auto since = entry.raw->idle_since.load();
            if (since <= 0 || since >= oldest_since) continue;
            oldest_since = since;
            oldest = &entry;
        }
        if (!oldest) return;
        // Locked only for the one chosen, and handed on whole: the last reference must never go while
        // the admission's lock is held, since the connection's permit then takes that lock.
        auto victim = oldest->connection.lock();
        if (!victim) return;
        if (!victim->tell_to_make_room(oldest_since)) {
            // Its reference goes on its own thread, never under the lock.
            auto executor = victim->socket.get_executor();
            asio::post(executor, [victim = std::move(victim)] {});
            continue;
        }
        oldest->evicted = true;
        ++admission.evicting;
        ++admission.by_address[oldest->address].evicting;
        auto executor = victim->socket.get_executor();
        asio::post(executor, [victim = std::move(victim)] { victim->end(); });
        return;
    }
}

}  // namespace

std::unique_ptr<Permit> admit(const std::shared_ptr<Admission>& admission, const std::string& address,
                            const Limits& limits) {
    std::lock_guard lock(admission->mutex);
    auto& mine = admission->by_address[address];
    // At its own cap, an address makes room among its own idle connections only: the bridge's pages
    // all come from one address, and a device that holds many only ever displaces itself.
    if (mine.open - mine.evicting >= limits.per_address) make_room_locked(*admission, &address);
    if (mine.open - mine.evicting >= limits.per_address) return nullptr;
    if (admission->total - admission->evicting >= limits.total) make_room_locked(*admission, nullptr);
    if (admission->total - admission->evicting >= limits.total) {
        if (mine.open == 0) admission->by_address.erase(address);
        return nullptr;
    }
    return std::make_unique<Permit>(admission, address);
}

std::vector<std::shared_ptr<Connection>> open_connections(Admission& admission) {
    std::vector<std::shared_ptr<Connection>> open;
    std::lock_guard lock(admission.mutex);
    for (auto& entry : admission.open)
        if (auto connection = entry.connection.lock()) open.push_back(std::move(connection));
    return open;
}

Permit::Permit(std::shared_ptr<Admission> admission, std::string address)
    : admission_(std::move(admission)), address_(std::move(address)) {
    // Counted here, with the admission's lock held by `admit`, and given back by the destructor alone.
    ++admission_->by_address[address_].open;
    ++admission_->total;
}

Permit::~Permit() {
    std::lock_guard lock(admission_->mutex);
    --admission_->total;
    bool evicted = entry_ && (*entry_)->evicted;
    if (evicted) --admission_->evicting;
    if (auto found = admission_->by_address.find(address_); found != admission_->by_address.end()) {
        if (evicted) --found->second.evicting;
        if (--found->second.open == 0) admission_->by_address.erase(found);
    }
    if (entry_) admission_->open.erase(*entry_);
}

void Permit::attach(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(admission_->mutex);
    entry_ = admission_->open.insert(admission_->open.end(),
                                     Admission::Entry{connection.get(), connection, address_});
}

struct BodyTurns::State {
    struct Address {
        std::size_t reading = 0;
        std::deque<Turn*> waiting;
    };
    std::mutex mutex;
    std::size_t per_address;
    std::unordered_map<std::string, Address> by_address;
};

BodyTurns::BodyTurns(std::size_t per_address) : state_(std::make_shared<State>()) {
    state_->per_address = std::max<std::size_t>(1, per_address);
}

std::unique_ptr<BodyTurns::Turn> BodyTurns::ask(const std::string& address, std::function<void()> wake) {
    auto turn = std::make_unique<Turn>(state_, address, std::move(wake));
    std::lock_guard lock(state_->mutex);
    auto& mine = state_->by_address[address];
    if (mine.reading < state_->per_address && mine.waiting.empty()) {
        ++mine.reading;
        turn->granted_ = true;
        turn->wake_ = nullptr;
    } else {
        mine.waiting.push_back(turn.get());
    }
    return turn;
}

BodyTurns::Turn::Turn(std::shared_ptr<State> state, std::string address, std::function<void()> wake)
    : state_(std::move(state)), address_(std::move(address)), wake_(std::move(wake)) {}

BodyTurns::Turn::~Turn() {
    std::function<void()> wake_next;
    {
        std::lock_guard lock(state_->mutex);
        auto found = state_->by_address.find(address_);
        if (found == state_->by_address.end()) return;
        auto& mine = found->second;
        if (!granted_) {
            std::erase(mine.waiting, this);
        } else if (!mine.waiting.empty()) {
            // Handed on whole: the address reads as many bodies as before.
            auto* next = mine.waiting.front();
            mine.waiting.pop_front();
            next->granted_ = true;
            wake_next = std::exchange(next->wake_, nullptr);
        } else {
            --mine.reading;
        }
        if (mine.reading == 0 && mine.waiting.empty()) state_->by_address.erase(found);
    }
    if (wake_next) wake_next();
}

bool BodyTurns::Turn::granted() const {
    std::lock_guard lock(state_->mutex);
    return granted_;
}

}  // namespace quorvanel::http::serving
