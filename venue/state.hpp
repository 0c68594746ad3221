#pragma once
// The venue's state: the four feeds between the venue server, its relays and the commands, the jury
// panels every "InitJuryPanel" is numbered by, the match store the stream pages follow, and the one
// database connection behind its lock. The server holds the feeds and the lock (`VenueServerState`),
// the relays the feeds and the followed store; the application's state (`AppState`, the program's)
// is made of these same parts, so a command and the server send on the very same channels.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "models/db/sqlite.hpp"
#include "runtime/broadcast.hpp"
#include "runtime/tasks.hpp"
#include "venue/jury_panels.hpp"
#include "venue/messages.hpp"

namespace quorvanel::venue {

using DbLock = runtime::AsyncMutex<models::Connection>;

// The four feeds, each of FEED_CAPACITY messages: `*_in` carries what the devices send to the relays,
// `*_out` what the program sends to the devices.
struct Feeds {
    runtime::Sender<JuryMessage> jury_in;
    runtime::Sender<JuryMessage> jury_out;
    runtime::Sender<PanelMessage> panel_in;
    runtime::Sender<PanelMessage> panel_out;
    // The panels the jury devices are shown, shared with every sender of "InitJuryPanel"; a score
    // is checked against it.
    std::shared_ptr<JuryPanels> jury_panels = std::make_shared<JuryPanels>();
};

// New feeds with no receiver yet.
[[nodiscard]] Feeds make_feeds();

// What every route of the venue server reaches: the feeds and the database connection shared with
// the commands.
struct VenueServerState : Feeds {
    std::shared_ptr<DbLock> db;
};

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

}  // namespace quorvanel::venue
