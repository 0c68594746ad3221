#pragma once
// The program's icon: the product's mark, a light ring on the brand's red. Drawn here rather than
// read from a file, so that the windows' icon stays inside the executable; the build writes the same
// pixels as the PNG file the desktop entry names (write_icon.cpp).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvanel::app {

inline constexpr std::size_t ICON_SIDE = 128;

// ICON_SIDE by ICON_SIDE pixels, 8-bit RGBA, row by row from the top.
[[nodiscard]] std::vector<std::uint8_t> draw_icon();

}  // namespace quorvanel::app
