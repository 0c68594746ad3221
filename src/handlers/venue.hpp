#pragma once
// The commands of the venue: each jury's key for its link, and the match store the stream pages
// follow.

#include <expected>
#include <string>

#include "shell/core/app.hpp"
#include "src/app_error.hpp"
#include "src/app_state.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// Jury `jury`'s key, derived from the desk's secret, for its link `/jury?jury=<n>&key=<key>`: it
// admits that jury alone.
[[nodiscard]] std::expected<std::string, AppError> get_jury_key(const AppState& state, std::int32_t jury);
// The longest name of a followed store, as of any store; every real one is a few letters.
inline constexpr std::size_t MAX_STORE_NAME = 64;

// Stores the followed match store's name; the panel relay then pushes the timer and that match to
// the stream pages.
[[nodiscard]] std::expected<void, AppError> update_panel_store_name(const AppState& state, std::string name);

void register_venue_commands(CommandTable& table);

}  // namespace quorvanel::app
