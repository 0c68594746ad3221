#include "src/handlers/venue.hpp"

#include "src/handlers/kata.hpp"
#include "venue/jury_keys.hpp"

namespace quorvanel::app {

std::expected<std::string, AppError> get_jury_key(const AppState& state, std::int32_t jury) {
    return venue::jury_key(state.jury_key, jury);
}

std::expected<void, AppError> update_panel_store_name(const AppState& state, std::string name) {
    state.followed_store->switch_to(std::move(name));
    return {};
}

namespace {

// A store's name, as long as a store's name can be; a longer one would be kept and read back for the
// whole run.
[[nodiscard]] std::expected<std::string, std::string> read_store_name(const nlohmann::json& value) {
    auto name = read_arg<std::string>(value);
    if (!name || name->size() <= MAX_STORE_NAME) return name;
    return std::unexpected(
        models::invalid_length(name->size(), fmt::format("a store name of at most {} bytes", MAX_STORE_NAME))
            .message);
}

}  // namespace

void register_venue_commands(CommandTable& table) {
    table.add("get_jury_key", command(get_jury_key, state, key<std::int32_t>("jury", &read_jury)));
    table.add("update_panel_store_name",
              command(update_panel_store_name, state, key<std::string>("name", &read_store_name)));
}

}  // namespace quorvanel::app
