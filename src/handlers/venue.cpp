#include "src/handlers/venue.hpp"

#include "src/migration.hpp"
#include "src/relays.hpp"

namespace quorvanel::app {

std::expected<void, AppError> backup_db(DbSession& session) {
    auto documents = session.app().documents_dir();
    if (!documents) return std::unexpected(AppError::shell(documents.error()));
    // VACUUM INTO cannot run inside a transaction; the held lock alone makes the copy a snapshot.
    auto copied = backup_database(session.db(), *documents);
    if (!copied) return std::unexpected(std::move(copied).error());
    return {};
}

std::expected<std::string, AppError> get_jury_key(const AppState& state) {
    return state.jury_key;
}

std::expected<void, AppError> update_panel_store_name(const AppState& state, shell::App& app,
                                                      std::string name) {
    auto stores = stores_of(app);
    state.panel_store_name->lock_blocking([&](std::optional<std::string>& followed) {
        followed = name;
        static_cast<void>(state.panel_tx.send(
            PanelMessage{webserver::panel::SetTimerData{timer_panel_or_default(stores.get())}}));
        push_followed_match(state, stores.get(), name);
    });
    return {};
}

void register_venue_commands(CommandTable& table) {
    table.add("backup_db", command(backup_db, database));
    table.add("get_jury_key", command(get_jury_key, state));
    table.add("update_panel_store_name",
              command(update_panel_store_name, state, handle, key<std::string>("name")));
}

}  // namespace quorvanel::app
