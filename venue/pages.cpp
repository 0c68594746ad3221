/*
 * Maps a requested path to a file below a root folder, reads that file whole and picks its media
 * type from the extension. A path is checked twice: first as text, segment by segment, then on
 * disk once symbolic links are resolved. Lookup answers a refused or missing path with an empty
 * optional, while reading reports a status and a message.
 */
#include "venue/pages.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace quorvanel::venue {

namespace fs = std::filesystem;

namespace {

// A missing file, or a path running through something that is not a folder, is 404; other errors
// are 500.
ReadFailure os_failure(int number) {
    return ReadFailure{number == ENOENT || number == ENOTDIR ? 404 : 500,
                       fmt::format("{} (os error {})", std::generic_category().message(number), number)};
}

// Compares text only, so both paths must already be canonical. For root /srv/www, /srv/www2/a
// becomes ../www2/a and is refused, where a plain prefix test would accept it. The root itself
// yields "." and counts as inside.
bool inside(const fs::path& path, const fs::path& root) {
    auto rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

std::optional<fs::path> real_regular_file(const fs::path& candidate, const fs::path& real_root) {
    std::error_code ec;
    // Resolving links first means a link below the root that leads elsewhere is judged by its
    // target. A path that does not exist fails here.
    auto real = fs::canonical(candidate, ec);
    if (ec || !inside(real, real_root)) return std::nullopt;
    // A folder stands for its index page, which goes through the same checks again, since
    // index.html may itself be a link.
    if (fs::is_directory(real, ec)) return real_regular_file(real / "index.html", real_root);
    if (!fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

}  // namespace

std::expected<std::string, ReadFailure> read_file(const fs::path& file, Content content) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_failure(errno));
    std::string text;
    std::array<char, 16384> buffer;
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            int number = errno;
            ::close(fd);
            return std::unexpected(os_failure(number));
        }
        if (n == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (content == Content::text && !valid_utf8(text))
        return std::unexpected(ReadFailure{500, "stream did not contain valid UTF-8"});
    return text;
}

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t point;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie within the text: E2 82 alone has size 2 and needs
        // index 2, so it is refused.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        static constexpr std::array<std::uint32_t, 4> smallest = {0, 0x80, 0x800, 0x10000};
        // Indexed by the number of continuation bytes, so slot 0 is only filler. C0 80 decodes to
        // 0, below 0x80, and fails.
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<fs::path> resolve_asset(const fs::path& root, std::string_view relative) {
    // A NUL would cut the name short once it is passed to the system as a C string.
    if (relative.find('\0') != std::string_view::npos || relative.find('\\') != std::string_view::npos)
        return std::nullopt;
    // Only one slash is dropped, so "//a" still begins with an empty segment and is refused below.
    if (relative.starts_with('/')) relative.remove_prefix(1);
    // A trailing "/" names a folder; any other empty segment is refused.
    if (relative.ends_with('/')) relative.remove_suffix(1);
    fs::path candidate = root;
    if (!relative.empty()) {
        std::size_t start = 0;
        // The bound includes the size so that an empty last segment is seen: "a//" has become
        // "a/", whose second segment starts at 2, the size, and is refused.
        while (start <= relative.size()) {
            auto end = relative.find('/', start);
            if (end == std::string_view::npos) end = relative.size();
            auto segment = relative.substr(start, end - start);
            if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
            candidate /= std::string(segment);
            start = end + 1;
        }
    }
    std::error_code ec;
    auto real_root = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    // No segment was added, so the request was for the root and gets its index page.
    if (candidate == root) return real_regular_file(real_root / "index.html", real_root);
    return real_regular_file(candidate, real_root);
}

std::string_view content_type_of(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types = {{
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".wav", "audio/wav"},
    }};
    auto extension = file.extension().string();
    // Lets "LOGO.PNG" match ".png"; the cast matters because tolower is undefined for negative
    // char values.
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [ext, type] : types)
        if (ext == extension) return type;
    return "application/octet-stream";
}

}  // namespace quorvanel::venue
