#include "src/configuration.hpp"

#include "build_settings.hpp"
#include "src/icon.hpp"

namespace quorvanel::app {

std::string_view default_service_base() {
    return QUORVANEL_SERVICE_BASE;
}

std::string_view updater_public_key() {
    return QUORVANEL_UPDATER_PUBKEY;
}

GeneratedContext build_generated_context(std::string_view service_base) {
    GeneratedContext context;
    context.product_name = PRODUCT_NAME;
    context.version = VERSION;
    context.identifier = IDENTIFIER;
    context.service_base = service_base;
    context.windows = {WindowConfig{"main", "index.html", std::string(PRODUCT_NAME), 800, 600, true}};
    context.start_windows = {"main"};
    context.asset_scope = ASSET_SCOPE;
    std::string base(service_base);
    while (base.ends_with('/')) base.pop_back();
    context.updater = {{base + "/app/release/{{target}}/{{current_version}}"}, std::string(updater_public_key())};
    context.window_icon = draw_icon();
    context.permissions = std::make_shared<const shell::PermissionSet>(build_permissions(service_base));
    context.assets = &embedded_interface();
    return context;
}

}  // namespace quorvanel::app
