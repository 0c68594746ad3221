/*
 * Copies the shared object embedded in the executable into a sealed memory file, lets the dynamic
 * loader map it from there, and calls the entry it finds to open the desktop. The load runs once
 * per process and its outcome is kept, good or bad, so a failed load is not tried again, while
 * opening the desktop runs on each call. A separate check tells whether an address belongs to an
 * origin.
 */
#include "shell/windows/desktop_module.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The module's image, linked into the executable as data by the build.
extern "C" const std::byte _binary_quorvanel_desktop_so_start[];
extern "C" const std::byte _binary_quorvanel_desktop_so_end[];

namespace quorvanel::shell {

namespace {

std::string system_error(std::string_view what) {
    return fmt::format("{}: {}", what, std::strerror(errno));
}

}  // namespace

bool on_origin(std::string_view uri, std::string_view origin) {
    if (!uri.starts_with(origin)) return false;
    auto rest = uri.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::expected<DesktopModuleEntry, std::string> load_desktop_module(std::span<const std::byte> image) {
    int fd = memfd_create("quorvanel-desktop", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return std::unexpected(system_error("no memory file for the desktop module"));
    // A write may take fewer bytes than asked, so the loop goes on from the count reached; an
    // interrupted one is repeated.
    for (std::size_t written = 0; written < image.size();) {
        auto n = ::write(fd, image.data() + written, image.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The text is built before the close, which may change errno.
            auto error = system_error("the desktop module could not be written to its memory file");
            ::close(fd);
            return std::unexpected(error);
        }
        written += static_cast<std::size_t>(n);
    }
    // Nothing can change the bytes between here and the loader's reading them.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    // RTLD_NOW resolves the module's functions here, so a missing one is an error to report
    // instead of the end of the process at its first call.
    void* handle = dlopen(fmt::format("/proc/self/fd/{}", fd).c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);  // a loaded module keeps its own mapping
    if (!handle) {
        const char* why = dlerror();
        return std::unexpected(
            fmt::format("the desktop module cannot be loaded: {}", why ? why : "unknown error"));
    }
    auto* entry = reinterpret_cast<DesktopModuleEntry>(dlsym(handle, DESKTOP_MODULE_ENTRY));
    if (!entry)
        return std::unexpected(fmt::format("the desktop module has no entry {}", DESKTOP_MODULE_ENTRY));
    return entry;
}

std::expected<std::unique_ptr<Desktop>, std::string> open_desktop(App& app, Bridge& bridge,
                                                                  DesktopOptions options) {
    static const auto entry = load_desktop_module(
        {_binary_quorvanel_desktop_so_start,
         static_cast<std::size_t>(_binary_quorvanel_desktop_so_end - _binary_quorvanel_desktop_so_start)});
    if (!entry)
        return std::unexpected(fmt::format(
            "the desktop windows cannot be shown ({}); --headless runs without them", entry.error()));
    // Starts as an error, so an entry that returns without setting a result still counts as a
    // failure.
    std::expected<std::unique_ptr<Desktop>, std::string> opened = std::unexpected(std::string("not opened"));
    (*entry)(app, bridge, options, opened);
    return opened;
}

}  // namespace quorvanel::shell
