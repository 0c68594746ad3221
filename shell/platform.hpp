#pragma once
// The shell's platform services for the interface's pages, put together: the plugin commands behind
// the permission check (app, event, window, webview, path, log, process, dialog, fs, opener, http,
// updater), the window announcements, web storage, credentials, the application protocol and the
// asset protocol, all on the bridge's origin. The calls are listed in shell/README.md.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/bridge/assets.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/core/app.hpp"
#include "shell/plugins/credentials.hpp"
#include "shell/plugins/permissions.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/updater/updater.hpp"
#include "shell/windows/page_dialogs.hpp"
#include "shell/windows/windows.hpp"

namespace quorvanel::shell {

struct PlatformConfig {
    std::string product_name = {};
    std::string version = {};
    std::string identifier = {};
    std::string bundle_type = {};
    std::shared_ptr<const PermissionSet> permissions = {};
    // The interface, served by the application protocol.
    const AssetTable* assets = nullptr;
    // The application's own data folder (<local data>/<identifier>): web storage, cookie jar.
    std::filesystem::path app_data = {};
    // The certificates the HTTP client checks the service's against; the system's when empty.
    std::filesystem::path service_ca = {};
    // The secret store of the sign-in token; the Secret Service (or memory) when empty.
    std::shared_ptr<CredentialBackend> credentials = {};
    // Carries out a restart request that passed the check (the program starts itself anew).
    std::function<void()> restart = {};
    // The release feed, the key updates are checked against, and the executable they replace.
    UpdaterConfig updater = {};
    // The program `open_url` and `reveal_item_in_dir` run, found on PATH.
    std::string opener_program = "xdg-open";
    // The windows' backend; the headless pages when empty.
    std::shared_ptr<WindowBackend> window_backend = {};
    // How long a headless window's page may be gone before its window counts as destroyed.
    std::chrono::milliseconds page_gone_after = std::chrono::seconds(3);
};

class Platform;

// Registers every plugin command and route of the platform on the bridge's server and makes
// `app`'s plugin calls pass the permission check. The application's own invoke handler must be set
// before; it keeps taking every command that is not a plugin key. Stop the platform, then the
// bridge, before the platform goes.
[[nodiscard]] std::unique_ptr<Platform> install_platform(App& app, Bridge& bridge, PlatformConfig config);

class Platform {
  public:
    ~Platform();
    // Ends the platform's event streams and open questions; call before the bridge stops.
    void stop();
    [[nodiscard]] WindowServices& windows();
    // The dialogs shown by the windows' pages, also the native dialogs of the headless backend.
    [[nodiscard]] std::shared_ptr<PageDialogs> dialogs();
    [[nodiscard]] HeadlessWindows& headless();
    [[nodiscard]] PluginRouter& router();

    struct Parts;
    explicit Platform(std::unique_ptr<Parts> parts);

  private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace quorvanel::shell

namespace quorvanel::shell {

// The name under which the state stores' calls are checked: "plugin:store|<command>".
inline constexpr std::string_view STORE_PLUGIN = "store";

// The bridge's check of the store calls: "load" and "patch" as themselves, "get" as the store
// plugin's "get_store_state", "set" as "patch".
[[nodiscard]] std::function<std::optional<std::string>(const Window&, std::string_view)> store_permission_check(
    std::shared_ptr<const PermissionSet> permissions);

}  // namespace quorvanel::shell
