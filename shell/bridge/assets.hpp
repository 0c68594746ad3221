#pragma once
// The embedded interface: a table generated at build time by the packer (shell/packer/) from every
// file of the built interface, keyed "/<path>", each file brotli-compressed, identical files sharing
// one block. The keys are sorted, so a look-up is one binary search and nothing is built at start.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvanel::shell {

struct AssetBlock {
    const unsigned char* data;
    std::size_t size;
};

struct AssetEntry {
    std::string_view key;
    std::uint32_t block;
};

struct AssetTable {
    std::span<const AssetEntry> entries;  // sorted by key
    std::span<const AssetBlock> blocks;

    // The compressed block of a key, matched exactly and case-sensitively.
    [[nodiscard]] const AssetBlock* find(std::string_view key) const;
};

}  // namespace quorvanel::shell
