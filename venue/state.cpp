#include "venue/state.hpp"

#include <utility>

namespace quorvanel::venue {

namespace {

// The receiver that comes with a new channel is dropped at once: a feed has receivers only while a
// relay or an event stream really listens, so a send with nobody there fails instead of piling up.
template <class T>
runtime::Sender<T> feed() {
    return runtime::broadcast<T>(runtime::FEED_CAPACITY).first;
}

}  // namespace

void FollowedStore::switch_to(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    push_requested_ = true;
}

void FollowedStore::follow(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::string FollowedStore::name() const {
    std::lock_guard lock(mutex_);
    return name_.value_or("");
}

bool FollowedStore::take_push_request() {
    std::lock_guard lock(mutex_);
    return std::exchange(push_requested_, false);
}

Feeds make_feeds() {
    auto jury_in = feed<JuryMessage>();
    auto jury_out = feed<JuryMessage>();
    auto panel_in = feed<PanelMessage>();
    auto panel_out = feed<PanelMessage>();
    return Feeds{std::move(jury_in), std::move(jury_out), std::move(panel_in), std::move(panel_out),
                 std::make_shared<JuryPanels>()};
}

}  // namespace quorvanel::venue
