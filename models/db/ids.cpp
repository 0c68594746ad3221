#include "models/db/ids.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace quorvanel::models {

// ---- random source ----

void RandomGenerator::refill() {
    std::size_t filled = 0;
    while (filled < buffer_.size()) {
        ssize_t got = getrandom(buffer_.data() + filled, buffer_.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without the system's random source no identifier or checksum can be trusted.
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    next_ = 0;
}

std::uint8_t RandomGenerator::next_byte() {
    if (next_ == buffer_.size()) refill();
    return buffer_[next_++];
}

void RandomGenerator::fill(std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = next_byte();
}

RandomGenerator& thread_random() {
    thread_local RandomGenerator generator;
    return generator;
}

std::string generate_checksum(RandomGenerator& generator) {
    static_assert(CHECKSUM_ALPHABET.size() == 62);
    // 248 = 4 x 62: a byte below it maps onto the alphabet evenly; the ones above are drawn again.
    constexpr unsigned LIMIT = 248;
    std::string out;
    out.reserve(CHECKSUM_LENGTH);
    while (out.size() < CHECKSUM_LENGTH) {
        unsigned b = generator.next_byte();
        if (b < LIMIT) out.push_back(CHECKSUM_ALPHABET[b % CHECKSUM_ALPHABET.size()]);
    }
    return out;
}

// ---- identifiers ----

namespace {

// One context for the process: the last millisecond used and a 42-bit counter within it.
struct UuidContext {
    std::mutex lock;
    std::uint64_t last_ms = 0;
    std::uint64_t counter = 0;
};

UuidContext& uuid_context() {
    static UuidContext context;
    return context;
}

constexpr std::uint64_t COUNTER_BITS = 42;
constexpr std::uint64_t COUNTER_MAX = (std::uint64_t{1} << COUNTER_BITS) - 1;

std::uint64_t random_bits(RandomGenerator& g, unsigned bits) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < 8; ++i) v = (v << 8) | g.next_byte();
    return bits >= 64 ? v : v & ((std::uint64_t{1} << bits) - 1);
}

}  // namespace

Uuid new_uuid_v7() {
    auto& g = thread_random();
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::uint64_t ms = 0;
    std::uint64_t counter = 0;
    {
        auto& ctx = uuid_context();
        std::lock_guard guard(ctx.lock);
        if (static_cast<std::uint64_t>(now) > ctx.last_ms) {
            ctx.last_ms = static_cast<std::uint64_t>(now);
            // A fresh random start with its top bit clear leaves room to count within the millisecond.
            ctx.counter = random_bits(g, COUNTER_BITS - 1);
        } else if (ctx.counter == COUNTER_MAX) {
            // Counter spent (or the clock went back): borrow the next millisecond.
            ++ctx.last_ms;
            ctx.counter = random_bits(g, COUNTER_BITS - 1);
        } else {
            ++ctx.counter;
        }
        ms = ctx.last_ms;
        counter = ctx.counter;
    }
    Uuid id;
    auto& b = id.bytes;
    for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(ms >> (40 - 8 * i));
    // Version 7 and the top 4 of the counter's 12 bits in rand_a.
    b[6] = static_cast<std::uint8_t>(0x70 | ((counter >> 38) & 0x0F));
    b[7] = static_cast<std::uint8_t>(counter >> 30);
    // The RFC 9562 variant (binary 10), then the counter's low 30 bits, then 32 random bits.
    b[8] = static_cast<std::uint8_t>(0x80 | ((counter >> 24) & 0x3F));
    b[9] = static_cast<std::uint8_t>(counter >> 16);
    b[10] = static_cast<std::uint8_t>(counter >> 8);
    b[11] = static_cast<std::uint8_t>(counter);
    g.fill(b.data() + 12, 4);
    return id;
}

std::string uuid_to_string(const Uuid& id) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < id.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(HEX[id.bytes[i] >> 4]);
        out.push_back(HEX[id.bytes[i] & 0x0F]);
    }
    return out;
}

std::string new_row_id() {
    return uuid_to_string(new_uuid_v7());
}

}  // namespace quorvanel::models
