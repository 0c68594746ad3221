#include "src/icon.hpp"

namespace quorvanel::app {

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

}  // namespace quorvanel::app
