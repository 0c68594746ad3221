#pragma once
// The application state every command reaches is the venue's (venue/app_state.hpp); the commands name
// it and its parts without a qualifier, as they always have. Building it is the start-up's.

#include "models/db/sqlite.hpp"
#include "runtime/tasks.hpp"
#include "venue/app_state.hpp"

namespace quorvanel::app {

using venue::AppState;
using venue::DbLock;
using venue::Feeds;
using venue::FollowedStore;
using venue::JuryMessage;
using venue::make_feeds;
using venue::PanelMessage;

// The state as registered: the connection moved behind the lock, copies of the outgoing senders, no
// followed store, a fresh jury key.
[[nodiscard]] AppState make_app_state(models::Connection db, const Feeds& feeds, runtime::WorkerPool& pool);

}  // namespace quorvanel::app
