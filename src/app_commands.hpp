#pragma once
// The application's own commands (not about the competition), and the table of every command the
// dispatcher knows. Each domain module adds its commands to the table as it lands.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "src/app_error.hpp"
#include "src/configuration.hpp"
#include "src/dispatcher.hpp"
#include "src/sound.hpp"

namespace quorvanel::app {

// The machine's IPv4 addresses in dotted-decimal form, in the order the system lists its adapters
// (loopback included when listed).
[[nodiscard]] std::expected<std::vector<std::string>, AppError> get_ips();

// `play_audio` plays the sounds of `sounds`, the program's sound folder.
void register_application_commands(CommandTable& table, std::filesystem::path sounds);

// Every command the interface may call that is built so far; the sounds are read from `sounds`.
[[nodiscard]] std::shared_ptr<const CommandTable> command_table(
    std::string service_base = std::string(default_service_base()),
    std::filesystem::path sounds = std::filesystem::path(SOUND_FOLDER));

}  // namespace quorvanel::app
