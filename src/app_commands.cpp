#include "src/app_commands.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "src/handlers/database.hpp"
#include "src/handlers/events.hpp"
#include "src/handlers/kata.hpp"
#include "src/handlers/kata_tournaments.hpp"
#include "src/handlers/kumite.hpp"
#include "src/handlers/kumite_group.hpp"
#include "src/handlers/kumite_group_tournaments.hpp"
#include "src/handlers/medals.hpp"
#include "src/handlers/venue.hpp"
#include "src/sound.hpp"

namespace quorvanel::app {

std::expected<std::vector<std::string>, AppError> get_ips() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::unexpected(AppError::local_ip_address(
            fmt::format("failed to query the network interfaces: {}", std::strerror(errno))));
    }
    std::vector<std::string> addresses;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

void register_application_commands(CommandTable& table, std::filesystem::path sounds) {
    table.add("play_audio", command(
                                answered_later,
                                [sounds = std::move(sounds)](SoundDone done, const std::string& filename) {
                                    play_audio(sounds, std::move(done), filename);
                                },
                                key<std::string>("filename")));
    table.add("get_ips", command(get_ips));
}

std::shared_ptr<const CommandTable> command_table(std::string service_base, std::filesystem::path sounds) {
    auto table = std::make_shared<CommandTable>();
    register_application_commands(*table, std::move(sounds));
    // The pages build the online service's addresses from the same base that the HTTP scope admits,
    // so a build or a test that moves the service moves both together.
    table->add(
        "get_service_base",
        command([base = std::move(service_base)]() -> std::expected<std::string, AppError> { return base; }));
    register_kumite_commands(*table);
    register_medal_commands(*table);
    register_database_commands(*table);
    register_venue_commands(*table);
    register_event_commands(*table);
    register_kata_commands(*table);
    register_kata_tournament_commands(*table);
    register_kumite_group_commands(*table);
    register_kumite_group_tournament_commands(*table);
    return table;
}

}  // namespace quorvanel::app
