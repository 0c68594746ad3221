#pragma once
// What every route of the venue server reaches: the senders of the four feeds and the one database
// connection behind its lock, shared with the commands.

#include <memory>

#include "models/sqlite.hpp"
#include "shell/broadcast.hpp"
#include "shell/tasks.hpp"
#include "webserver/messages.hpp"

namespace quorvanel::webserver {

using DbLock = shell::AsyncMutex<models::Connection>;

struct WebServerState {
    shell::Sender<JuryMessage> jury_in;
    shell::Sender<JuryMessage> jury_out;
    shell::Sender<PanelMessage> panel_in;
    shell::Sender<PanelMessage> panel_out;
    std::shared_ptr<DbLock> db;
};

}  // namespace quorvanel::webserver
