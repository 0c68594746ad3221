#pragma once
// Files the venue server answers from disk: the pages under view/ and the files under view/assets.
// Read anew at every request, so an edited page is served from the next request on.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanel::venue {

struct ReadFailure {
    int status;        // 404 when the file does not exist, 500 for any other failure
    std::string text;  // the system's message and " (os error N)", or the UTF-8 refusal
};

// Whether a file read must be valid UTF-8: the pages are text, the assets any bytes.
enum class Content { text, bytes };

// The whole file; `Content::text` refuses a file that is not valid UTF-8.
[[nodiscard]] std::expected<std::string, ReadFailure> read_file(const std::filesystem::path& file,
                                                                Content content);

[[nodiscard]] bool valid_utf8(std::string_view text);

// The file under `root` that "/assets" + `relative` names, or none: a path with an empty, "." or
// ".." segment, a NUL or a backslash, or one whose real path (symbolic links followed) leaves the
// real root, is refused; a folder stands for its index.html; only regular files are served.
[[nodiscard]] std::optional<std::filesystem::path> resolve_asset(const std::filesystem::path& root,
                                                                 std::string_view relative);

// The content type of a served file by its extension.
[[nodiscard]] std::string_view content_type_of(const std::filesystem::path& file);

}  // namespace quorvanel::venue
