// A build tool: writes the program's icon (draw_icon) as the PNG file given on its command line, the
// icon the desktop entry names. A PNG of one IDAT chunk, 8-bit RGBA, no filter on any row.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "src/icon.hpp"

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const auto crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <icon.png>\n";
        return 2;
    }
    using quorvanel::app::ICON_SIDE;
    const auto pixels = quorvanel::app::draw_icon();
    std::vector<std::uint8_t> rows;
    for (std::size_t y = 0; y < ICON_SIDE; ++y) {
        rows.push_back(0);  // filter type: none
        const auto* row = pixels.data() + y * ICON_SIDE * 4;
        rows.insert(rows.end(), row, row + ICON_SIDE * 4);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK) {
        std::cerr << "cannot compress the icon\n";
        return 1;
    }
    packed.resize(packed_size);
    std::vector<std::uint8_t> header;
    put_u32(header, ICON_SIDE);
    put_u32(header, ICON_SIDE);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per sample, RGBA, deflate, no interlace
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file.flush()) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
