#pragma once
// The application state every command reaches is the venue's (venue/app_state.hpp); the commands name
// it and its parts without a qualifier, as they always have. Building it is the start-up's.

#include <filesystem>
#include <string>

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
// followed store, and the jury key given (a fresh one when none is).
[[nodiscard]] AppState make_app_state(models::Connection db, const Feeds& feeds, runtime::WorkerPool& pool,
                                      std::string jury_key = {});

// The jury key kept in `folder` (the program's data folder) as the file "jury-key", readable by the
// user alone: the same key at every start, so the jury links the phones hold outlive a restart of
// the desk. A new key is made and kept only when the file is gone (or holds no key); with no folder,
// or one that cannot be written, the key lasts for this run alone, and the failure is logged.
[[nodiscard]] std::string kept_jury_key(const std::filesystem::path& folder);

}  // namespace quorvanel::app
