#pragma once
// A file the program cannot read (its own store of the interface's state, the pages' storage) is
// never overwritten: before the first write in its place it is moved aside, beside the original,
// so its bytes can still be mended by hand.

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanel::shell {

// Moves `file` to `<file>.damaged-<local time>` (with "-2", "-3"... when that name is taken, so no
// earlier copy is ever replaced) and gives the new path. Nothing there any more is no failure: it
// gives nothing to report, an empty path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_damaged_file(
    const std::filesystem::path& file);

}  // namespace quorvanel::shell
