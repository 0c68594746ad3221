#pragma once
// What every route of the venue server reaches: the senders of the four feeds and the one database
// connection behind its lock, shared with the commands.

#include <memory>

#include "models/db/sqlite.hpp"
#include "runtime/broadcast.hpp"
#include "runtime/tasks.hpp"
#include "venue/jury_panels.hpp"
#include "venue/messages.hpp"

namespace quorvanel::venue {

using DbLock = runtime::AsyncMutex<models::Connection>;

struct VenueServerState {
    runtime::Sender<JuryMessage> jury_in;
    runtime::Sender<JuryMessage> jury_out;
    runtime::Sender<PanelMessage> panel_in;
    runtime::Sender<PanelMessage> panel_out;
    std::shared_ptr<DbLock> db;
    // The panels the jury devices are shown, shared with every sender of "InitJuryPanel"; a score
    // is checked against it.
    std::shared_ptr<JuryPanels> jury_panels = std::make_shared<JuryPanels>();
};

}  // namespace quorvanel::venue
