#pragma once
// The application's own commands (not about the competition), and the table of every command the
// dispatcher knows. Each domain module adds its commands to the table as it lands.

#include <memory>
#include <string>
#include <vector>

#include "src/app_error.hpp"
#include "src/configuration.hpp"
#include "src/dispatcher.hpp"

namespace quorvanel::app {

// The machine's IPv4 addresses in dotted-decimal form, in the order the system lists its adapters
// (loopback included when listed).
[[nodiscard]] std::expected<std::vector<std::string>, AppError> get_ips();

void register_application_commands(CommandTable& table);

// Every command the interface may call that is built so far.
[[nodiscard]] std::shared_ptr<const CommandTable> command_table(std::string service_base = std::string(default_service_base()));

}  // namespace quorvanel::app
