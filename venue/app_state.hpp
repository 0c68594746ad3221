#pragma once
// The application state every command reaches: the one database connection behind its lock, the
// sending ends of the jury and panel feeds, and the name of the match store the stream pages follow.
// Built and registered with the shell by the program's start-up; commands that need it fail until then.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/broadcast.hpp"
#include "venue/messages.hpp"
#include "venue/state.hpp"

namespace quorvanel::venue {

// The match store the stream pages follow. A switch only records the name and asks for a push; the
// panel relay alone pushes the followed match, reading the name as it pushes, so its pushes reach the
// pages in order and a switch is never overtaken by a push of the store followed before it. Nothing
// here waits for long: no worker is held.
class FollowedStore {
  public:
    // The followed name, with a push of the timer and that match asked of the relay.
    void switch_to(std::string name);
    // The name alone, with no push (set up before any page listens).
    void follow(std::string name);
    [[nodiscard]] std::string name() const;
    // For the relay: whether a push was asked since it last looked.
    [[nodiscard]] bool take_push_request();

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> name_;
    bool push_requested_ = false;
};

struct AppState {
    std::shared_ptr<DbLock> db;
    runtime::Sender<JuryMessage> jury_tx;
    // Every "InitJuryPanel" goes out through it, numbered (the venue server checks scores with it).
    std::shared_ptr<JuryPanels> jury_panels;
    runtime::Sender<PanelMessage> panel_tx;
    std::shared_ptr<FollowedStore> panel_store_name;
    // The jury key (128 random bits in hex), kept in the program's data folder from one start to the
    // next: the jury links carry it and the venue server refuses jury posts without it.
    std::string jury_key;
};

// The four feeds between the venue server, its relays and the commands, each of FEED_CAPACITY
// messages, with no receiver yet.
struct Feeds {
    runtime::Sender<JuryMessage> jury_in;
    runtime::Sender<JuryMessage> jury_out;
    runtime::Sender<PanelMessage> panel_in;
    runtime::Sender<PanelMessage> panel_out;
    std::shared_ptr<JuryPanels> jury_panels;
};

[[nodiscard]] Feeds make_feeds();

}  // namespace quorvanel::venue
