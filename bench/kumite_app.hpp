#pragma once
// What the kumite benchmarks share: an application over a database file migrated by our own
// migrations, with "main" open, its commands run in a session under the database lock, and pools of
// numbered athletes drawn as trees.

#include <memory>
#include <string>
#include <vector>

#include "models/brackets/pool_builders.hpp"
#include "src/app_state.hpp"
#include "src/db_session.hpp"
#include "tests/support.hpp"

namespace quorvanel::bench {

struct KumiteApp {
    test::TempDir documents;
    shell::App app{shell::AppOptions{.workers = 1, .documents = {}}};
    std::shared_ptr<shell::Window> main = app.open_window("main");
    std::string error;

    // Hands the connection to the application's state, where the commands find it.
    void manage(models::Connection db) {
        if (!app.manage(app::make_app_state(std::move(db), app::make_feeds(), app.runtime())))
            error = "no state";
    }

    template <class F>
    void with_session(F&& f) {
        const auto state = app.try_state<app::AppState>();
        state->db->lock_blocking([&](models::Connection& db) {
            app::DbSession session(db, *state, app);
            f(session);
            session.run_effects();
        });
    }
};

// A pool `id` of class `event_class` over `entrants` athletes numbered from `first`, "Athlete <n>".
[[nodiscard]] inline bool draw_kumite_pool(models::Connection& db, std::string id, std::int64_t event_class,
                                           int entrants, int first = 1) {
    std::vector<models::KumiteBracket> athletes(static_cast<std::size_t>(entrants));
    for (int i = 0; i < entrants; ++i) {
        athletes[i].athlete_id = first + i;
        athletes[i].athlete_name = "Athlete " + std::to_string(i + 1);
    }
    models::KumiteTournament pool;
    pool.id = std::move(id);
    pool.event_class_id = event_class;
    pool.checksum = "c";
    return models::create_kumite_pool_tree(db, pool, athletes).has_value();
}

}  // namespace quorvanel::bench
