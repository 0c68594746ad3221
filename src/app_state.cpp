#include "src/app_state.hpp"

#include <memory>
#include <utility>

#include "shell/core/app.hpp"

namespace quorvanel::app {

AppState make_app_state(models::Connection db, const Feeds& feeds, runtime::WorkerPool& pool) {
    return AppState{
        std::make_shared<DbLock>(std::move(db), pool),
        feeds.jury_out,
        feeds.jury_panels,
        feeds.panel_out,
        std::make_shared<FollowedStore>(),
        shell::random_token(),
    };
}

}  // namespace quorvanel::app
