#pragma once
// Admission: the connections open, in all and by address, and the room made at a cap. Each
// connection holds a permit, whose end gives its place back, and is listed so that an idle one can make
// room and the stop can end them all.

#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvanel::http {

struct Limits;

namespace serving {

struct Connection;

struct Admission {
    struct Entry {
        // Read under the lock only: the connection's permit takes the entry out, under the lock, before
        // anything else of the connection goes.
        const Connection* raw;
        std::weak_ptr<Connection> connection;
        std::string address;
        bool evicted = false;
    };
    struct Held {
        std::size_t open = 0;
        std::size_t evicting = 0;
    };

    std::mutex mutex;
    std::size_t total = 0;
    // Connections told to make room that have not yet gone: they no longer count against the cap.
    std::size_t evicting = 0;
    std::unordered_map<std::string, Held> by_address;
    std::list<Entry> open;
};

class Permit;

// A permit for a new connection from `address`, or none when a cap refuses it. At a cap the connection
// idle longest makes room first.
[[nodiscard]] std::unique_ptr<Permit> admit(const std::shared_ptr<Admission>& admission,
                                          const std::string& address, const Limits& limits);
// Every connection still open, for the stop to end.
[[nodiscard]] std::vector<std::shared_ptr<Connection>> open_connections(Admission& admission);

// A connection's place under the caps, held for as long as the connection lives: its end gives the
// place back, on every path.
class Permit {
  public:
    // Takes a place; the admission's lock is held.
    Permit(std::shared_ptr<Admission> admission, std::string address);
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();
    // Lists the permit's connection among the open ones.
    void attach(const std::shared_ptr<Connection>& connection);
    [[nodiscard]] const std::string& address() const { return address_; }

  private:
    std::shared_ptr<Admission> admission_;
    std::string address_;
    std::optional<std::list<Admission::Entry>::iterator> entry_;
};

// Turns to read a request body, shared by address: at most `per_address` bodies of one address
// are read at once, and a connection past that waits, first come first served, until one of its
// address's turns is handed on to it. A turn goes back (or on to the next waiting) with its holder,
// on every path out of it; a connection that ends while waiting leaves the line.
class BodyTurns {
  public:
    class Turn;

    explicit BodyTurns(std::size_t per_address);
    // A turn for a body of `address`: granted at once when the address has one free, else waiting,
    // and `wake` is called (under no lock of ours) once it is granted.
    [[nodiscard]] std::unique_ptr<Turn> ask(const std::string& address, std::function<void()> wake);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

class BodyTurns::Turn {
  public:
    Turn(std::shared_ptr<State> state, std::string address, std::function<void()> wake);
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();
    [[nodiscard]] bool granted() const;

  private:
    friend class BodyTurns;
    std::shared_ptr<State> state_;
    std::string address_;
    // Both under the state's lock.
    std::function<void()> wake_;
    bool granted_ = false;
};

}  // namespace serving

}  // namespace quorvanel::http
