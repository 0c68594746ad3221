#pragma once
// The desktop backend (shell/windows/desktop/) is a module of its own, loaded only when windows are
// shown: a headless program then maps none of GTK, WebKitGTK and the libraries they pull in, whose
// loading and constructors took most of its start. The module is carried inside the executable and
// loaded from a sealed memory file, so it is always the one built with the program (an update
// replaces the one executable in one rename), and no folder, working directory or environment
// variable can put another in its place. The module takes the program's own functions from the
// executable, which exports them.

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "shell/windows/desktop/desktop.hpp"

namespace quorvanel::shell {

// Loads a module from its image (the bytes of a shared object) and gives its entry, or what the
// dynamic loader said. A loaded module stays for the rest of the process: GTK cannot be unloaded.
[[nodiscard]] std::expected<DesktopModuleEntry, std::string> load_desktop_module(
    std::span<const std::byte> image);

// Loads the module the executable carries (once in the process) and opens the display through it.
// Fails with the reason when the module cannot be loaded (a library it needs is missing, say) or no
// display can be opened.
[[nodiscard]] std::expected<std::unique_ptr<Desktop>, std::string> open_desktop(App& app, Bridge& bridge,
                                                                                DesktopOptions options);

}  // namespace quorvanel::shell
