#include "shell/plugins/core_plugins.hpp"

#include <fmt/format.h>

#include "runtime/log.hpp"
#include "shell/core/paths.hpp"

namespace quorvanel::shell {

namespace fs = std::filesystem;

namespace {

// The longest page message written to the log; a page cannot fill the log file with one call.
constexpr std::size_t LOG_MESSAGE_LIMIT = 4000;

[[nodiscard]] std::expected<std::string, std::string> path_arg(const nlohmann::json& args) {
    return string_arg(args, "path");
}

}  // namespace

void add_app_commands(PluginRouter& router, AppFacts facts) {
    auto shared = std::make_shared<AppFacts>(std::move(facts));
    router.add("app", "name", [shared](PluginCall&) -> PluginResult { return shared->name; });
    router.add("app", "version", [shared](PluginCall&) -> PluginResult { return shared->version; });
    router.add("app", "identifier", [shared](PluginCall&) -> PluginResult { return shared->identifier; });
    router.add("app", "bundle_type", [shared](PluginCall&) -> PluginResult { return shared->bundle_type; });
    router.add("app", "shell_version", [](PluginCall&) -> PluginResult { return std::string(SHELL_VERSION); });
}

void add_path_commands(PluginRouter& router, fs::path app_data) {
    router.add("path", "resolve_directory", [app_data](PluginCall& call) -> PluginResult {
        auto directory = string_arg(call.args, "directory");
        if (!directory) return std::unexpected(directory.error());
        std::expected<fs::path, std::string> base = std::unexpected(std::string("unknown path"));
        if (*directory == "document") base = call.app.documents_dir();
        else if (*directory == "appData" || *directory == "appLocalData") base = app_data;
        else if (*directory == "appLog") base = app_data / "logs";
        else if (*directory == "data" || *directory == "localData") base = local_data_dir();
        else return std::unexpected(fmt::format("unknown directory `{}`", directory->substr(0, 64)));
        // Without a data folder there is none to name: never a path under the working folder.
        if (base && base->is_relative()) base = std::unexpected(std::string("unknown path"));
        if (!base) return std::unexpected(base.error());
        fs::path result = *base;
        if (auto extra = call.args.find("path"); extra != call.args.end() && extra->is_string())
            result /= extra->get<std::string>();
        return result.string();
    });
    router.add("path", "join", [](PluginCall& call) -> PluginResult {
        auto parts = call.args.find("paths");
        if (parts == call.args.end() || !parts->is_array())
            return std::unexpected(std::string("missing or invalid argument `paths`"));
        fs::path joined;
        for (const auto& part : *parts) {
            if (!part.is_string()) return std::unexpected(std::string("every path to join must be a string"));
            joined /= part.get<std::string>();
        }
        return joined.lexically_normal().string();
    });
    router.add("path", "normalize", [](PluginCall& call) -> PluginResult {
        auto path = path_arg(call.args);
        if (!path) return std::unexpected(path.error());
        return fs::path(*path).lexically_normal().string();
    });
    router.add("path", "resolve", [](PluginCall& call) -> PluginResult {
        auto parts = call.args.find("paths");
        if (parts == call.args.end() || !parts->is_array())
            return std::unexpected(std::string("missing or invalid argument `paths`"));
        std::error_code ec;
        fs::path resolved = fs::current_path(ec);
        for (const auto& part : *parts)
            if (part.is_string()) resolved /= part.get<std::string>();
        return resolved.lexically_normal().string();
    });
    router.add("path", "dirname", [](PluginCall& call) -> PluginResult {
        auto path = path_arg(call.args);
        if (!path) return std::unexpected(path.error());
        auto parent = fs::path(*path).parent_path();
        if (parent.empty()) return std::unexpected(std::string("Couldn't get the parent directory"));
        return parent.string();
    });
    router.add("path", "basename", [](PluginCall& call) -> PluginResult {
        auto path = path_arg(call.args);
        if (!path) return std::unexpected(path.error());
        auto name = fs::path(*path).filename().string();
        if (name.empty()) return std::unexpected(std::string("Couldn't get the basename"));
        if (auto ext = call.args.find("ext"); ext != call.args.end() && ext->is_string()) {
            auto suffix = ext->get<std::string>();
            if (name.ends_with(suffix)) name.resize(name.size() - suffix.size());
        }
        return name;
    });
    router.add("path", "extname", [](PluginCall& call) -> PluginResult {
        auto path = path_arg(call.args);
        if (!path) return std::unexpected(path.error());
        auto ext = fs::path(*path).extension().string();
        if (ext.empty()) return std::unexpected(std::string("Couldn't get the extension of the file"));
        return ext.substr(1);
    });
    router.add("path", "is_absolute", [](PluginCall& call) -> PluginResult {
        auto path = path_arg(call.args);
        if (!path) return std::unexpected(path.error());
        return fs::path(*path).is_absolute();
    });
}

void add_log_commands(PluginRouter& router) {
    router.add("log", "log", [](PluginCall& call) -> PluginResult {
        auto level = call.args.find("level");
        if (level == call.args.end() || !level->is_number_integer() || *level < 1 || *level > 5)
            return std::unexpected(std::string("the log level must be a whole number from 1 to 5"));
        auto message = string_arg(call.args, "message");
        if (!message) return std::unexpected(message.error());
        std::string line = message->substr(0, LOG_MESSAGE_LIMIT);
        // One call, one line: a page cannot forge further lines of the log.
        for (auto& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        static constexpr spdlog::level::level_enum levels[] = {spdlog::level::trace, spdlog::level::debug,
                                                               spdlog::level::info, spdlog::level::warn,
                                                               spdlog::level::err};
        runtime::logger(fmt::format("webview:{}", call.window->label()))
            ->log(levels[level->get<int>() - 1], "{}", line);
        return nullptr;
    });
}

void add_process_commands(PluginRouter& router, std::function<void()> restart) {
    router.add("process", "restart", [restart = std::move(restart)](PluginCall&) -> PluginResult {
        if (!restart) return std::unexpected(std::string("restart is not available"));
        restart();
        return nullptr;
    });
}

}  // namespace quorvanel::shell
