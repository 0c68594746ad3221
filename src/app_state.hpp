#pragma once
// The application state every command reaches is the venue's (venue/app_state.hpp); the commands name
// it and its parts without a qualifier, as they always have.

#include "venue/app_state.hpp"

namespace quorvanel::app {

using venue::AppState;
using venue::DbLock;
using venue::Feeds;
using venue::FollowedStore;
using venue::JuryMessage;
using venue::make_app_state;
using venue::make_feeds;
using venue::PanelMessage;

}  // namespace quorvanel::app
