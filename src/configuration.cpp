#include "src/configuration.hpp"

#include "build_settings.hpp"

namespace quorvanel::app {

namespace {

// The windows' default icon: the product's mark, a light ring on the brand's red, drawn here rather
// than read from a file so that the configuration stays inside the executable.
std::vector<std::uint8_t> draw_icon() {
    std::vector<std::uint8_t> pixels(ICON_SIDE * ICON_SIDE * 4);
    const double centre = (ICON_SIDE - 1) / 2.0;
    for (std::size_t y = 0; y < ICON_SIDE; ++y) {
        for (std::size_t x = 0; x < ICON_SIDE; ++x) {
            double dx = static_cast<double>(x) - centre, dy = static_cast<double>(y) - centre;
            double r2 = dx * dx + dy * dy;
            auto* p = &pixels[(y * ICON_SIDE + x) * 4];
            bool inside = r2 <= 62.0 * 62.0;
            bool ring = r2 >= 34.0 * 34.0 && r2 <= 46.0 * 46.0;
            p[0] = ring ? 0xF5 : 0xC6;
            p[1] = ring ? 0xF5 : 0x28;
            p[2] = ring ? 0xF5 : 0x28;
            p[3] = inside ? 0xFF : 0x00;
        }
    }
    return pixels;
}

}  // namespace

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
