#pragma once
// A broadcast channel: any number of senders and receivers; a message reaches every receiver that was
// subscribed when it was sent, in sending order. Sending never waits: the channel holds the last
// `capacity` messages, and a receiver that falls further behind is told once that it lagged and then
// goes on with the oldest message still held. Nothing is kept for receivers that subscribe later.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace quorvanel::runtime {

// Why a receive gave no message.
struct RecvError {
    enum class Kind {
        Lagged,  // `skipped` messages were lost; the next receive continues with the oldest held
        Closed,  // every sender is gone and everything sent has been received
        Empty,   // nothing arrived in time (timed and non-waiting receives only)
    };
    Kind kind;
    std::uint64_t skipped = 0;
};

template <class T>
class Receiver;

namespace detail {

template <class T>
struct BroadcastCore {
    explicit BroadcastCore(std::size_t cap) : capacity(cap) {}

    std::mutex mutex;
    std::condition_variable arrived;
    std::size_t capacity;
    std::deque<T> held;       // held.front() has sequence number `first`
    std::uint64_t first = 0;  // sequence number of the oldest held message
    std::uint64_t next = 0;   // sequence number the next send gets
    std::size_t senders = 0;
    std::size_t receivers = 0;
    // The receivers waiting to be told that they are ready, by receiver number; each is told once.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> waiting;
    std::uint64_t next_receiver = 0;

    // Takes the wakers with the lock held, to call them once it is released: a waker may take the
    // lock itself.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> take_waiting() {
        return std::exchange(waiting, {});
    }
};

inline void wake_all(std::vector<std::pair<std::uint64_t, std::function<void()>>> wakers) {
    for (auto& [receiver, wake] : wakers) wake();
}

}  // namespace detail

template <class T>
class Sender {
  public:
    Sender(const Sender& other) : core_(other.core_) { add(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) {
        drop();
        core_ = std::move(other.core_);
        return *this;
    }
    ~Sender() { drop(); }

    // Delivers to every receiver subscribed now and answers how many there are. With none the message
    // is lost and the send fails (giving the message back); callers that do not care ignore that.
    [[nodiscard]] std::expected<std::size_t, T> send(T message) const {
        std::size_t count;
        std::vector<std::pair<std::uint64_t, std::function<void()>>> wakers;
        {
            std::lock_guard lock(core_->mutex);
            count = core_->receivers;
            if (count == 0) return std::unexpected(std::move(message));
            core_->held.push_back(std::move(message));
            ++core_->next;
            if (core_->held.size() > core_->capacity) {
                core_->held.pop_front();
                ++core_->first;
            }
            wakers = core_->take_waiting();
        }
        core_->arrived.notify_all();
        detail::wake_all(std::move(wakers));
        return count;
    }

    [[nodiscard]] Receiver<T> subscribe() const { return Receiver<T>(core_); }

    [[nodiscard]] std::size_t receiver_count() const {
        std::lock_guard lock(core_->mutex);
        return core_->receivers;
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> broadcast(std::size_t);

    explicit Sender(std::shared_ptr<detail::BroadcastCore<T>> core) : core_(std::move(core)) { add(); }
    void add() {
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    void drop() {
        if (!core_) return;
        std::vector<std::pair<std::uint64_t, std::function<void()>>> wakers;
        {
            std::lock_guard lock(core_->mutex);
            // The last sender gone closes the channel, which every waiting receiver must hear.
            if (--core_->senders == 0) wakers = core_->take_waiting();
        }
        core_->arrived.notify_all();
        detail::wake_all(std::move(wakers));
        core_.reset();
    }

    std::shared_ptr<detail::BroadcastCore<T>> core_;
};

template <class T>
class Receiver {
  public:
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept
        : core_(std::move(other.core_)), position_(other.position_), number_(other.number_) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            drop();
            core_ = std::move(other.core_);
            position_ = other.position_;
            number_ = other.number_;
        }
        return *this;
    }
    ~Receiver() { drop(); }

    // Waits for the next message.
    [[nodiscard]] std::expected<T, RecvError> recv() {
        std::unique_lock lock(core_->mutex);
        core_->arrived.wait(lock, [&] { return ready(); });
        return take();
    }

    // Waits at most `timeout`; RecvError::Empty when nothing came.
    template <class Rep, class Period>
    [[nodiscard]] std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(core_->mutex);
        if (!core_->arrived.wait_for(lock, timeout, [&] { return ready(); }))
            return std::unexpected(RecvError{RecvError::Kind::Empty});
        return take();
    }

    [[nodiscard]] std::expected<T, RecvError> try_recv() {
        std::unique_lock lock(core_->mutex);
        if (!ready()) return std::unexpected(RecvError{RecvError::Kind::Empty});
        return take();
    }

    // Calls `wake` once, when a receive would give something (a message, a lag or the close): at once
    // when it would now, else from the thread that sends or drops the last sender. For waiters that
    // must not block a thread (an event stream on the network); a newer call replaces a waiting one.
    void on_ready(std::function<void()> wake) {
        {
            std::lock_guard lock(core_->mutex);
            std::erase_if(core_->waiting, [&](const auto& w) { return w.first == number_; });
            if (!ready()) {
                core_->waiting.emplace_back(number_, std::move(wake));
                return;
            }
        }
        wake();
    }

  private:
    friend class Sender<T>;
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> broadcast(std::size_t);

    explicit Receiver(std::shared_ptr<detail::BroadcastCore<T>> core) : core_(std::move(core)) {
        std::lock_guard lock(core_->mutex);
        ++core_->receivers;
        position_ = core_->next;
        number_ = core_->next_receiver++;
    }
    void drop() {
        if (!core_) return;
        // Held past the lock: the last receiver of a feed whose senders have gone frees the core, and
        // with it the mutex, which must not be freed while it is locked.
        auto core = std::move(core_);
        std::lock_guard lock(core->mutex);
        --core->receivers;
        std::erase_if(core->waiting, [&](const auto& w) { return w.first == number_; });
    }
    bool ready() const { return position_ < core_->next || core_->senders == 0; }

    // With the lock held and ready() true.
    [[nodiscard]] std::expected<T, RecvError> take() {
        if (position_ < core_->first) {
            std::uint64_t skipped = core_->first - position_;
            position_ = core_->first;
            return std::unexpected(RecvError{RecvError::Kind::Lagged, skipped});
        }
        if (position_ == core_->next) return std::unexpected(RecvError{RecvError::Kind::Closed});
        return core_->held[static_cast<std::size_t>(position_++ - core_->first)];
    }

    std::shared_ptr<detail::BroadcastCore<T>> core_;
    std::uint64_t position_ = 0;
    std::uint64_t number_ = 0;  // this receiver's place among the waiting
};

// A new channel of the given capacity with its first receiver. Callers that only want senders drop
// the receiver at once, so the channel has receivers only while someone really listens.
template <class T>
std::pair<Sender<T>, Receiver<T>> broadcast(std::size_t capacity) {
    auto core = std::make_shared<detail::BroadcastCore<T>>(capacity);
    Sender<T> tx(core);
    Receiver<T> rx(core);
    return {std::move(tx), std::move(rx)};
}

// The capacity of every feed of the program.
inline constexpr std::size_t FEED_CAPACITY = 1000;

}  // namespace quorvanel::runtime
