#pragma once
// The application state every command reaches, made of the venue's parts (venue/state.hpp): the one
// database connection behind its lock, the sending ends of the jury and panel feeds, the jury panels
// and the match store the stream pages follow. Built and registered with the shell by the program's
// start-up; commands that need it fail until then. The commands name the venue's parts without a
// qualifier.

#include <filesystem>
#include <memory>
#include <string>

#include "models/db/sqlite.hpp"
#include "runtime/tasks.hpp"
#include "venue/state.hpp"

namespace quorvanel::app {

using venue::DbLock;
using venue::Feeds;
using venue::FollowedStore;
using venue::JuryMessage;
using venue::JuryPanels;
using venue::make_feeds;
using venue::PanelMessage;

struct AppState {
    std::shared_ptr<DbLock> db;
    runtime::Sender<JuryMessage> jury_out;
    // Every "InitJuryPanel" goes out through it, numbered (the venue server checks scores with it).
    std::shared_ptr<JuryPanels> jury_panels;
    runtime::Sender<PanelMessage> panel_out;
    // Shared with the panel relay, which pushes what a switch asks for.
    std::shared_ptr<FollowedStore> followed_store;
    // The desk's jury secret (128 random bits in hex), kept in the program's data folder from one
    // start to the next: each jury's key is derived from it (`venue::jury_key`), the jury links
    // carry those, and the venue server refuses a jury post without the key of the jury it names.
    std::string jury_key;
};

// The state as registered: the connection moved behind the lock, copies of the outgoing senders, the
// followed store given (a new one, following nothing, when none is), and the jury key given (a fresh
// one when none is).
[[nodiscard]] AppState make_app_state(models::Connection db, const Feeds& feeds, runtime::WorkerPool& pool,
                                      std::string jury_key = {},
                                      std::shared_ptr<FollowedStore> followed_store = nullptr);

// The jury key kept in `folder` (the program's data folder) as the file "jury-key", readable by the
// user alone: the same key at every start, so the jury links the phones hold outlive a restart of
// the desk. The file is read as a private key is: a regular file only, never through a link, never
// waiting on a FIFO or a device, a few bytes at most; one that others may read is made the user's
// alone, with a warning. A new key is made and kept only when the file is gone, holds no key or
// cannot be read, with a warning that the phones need the new codes; with no folder, or one that
// cannot be written, the key lasts for this run alone, and the failure is logged.
[[nodiscard]] std::string kept_jury_key(const std::filesystem::path& folder);

}  // namespace quorvanel::app
