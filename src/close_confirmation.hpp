#pragma once
// The guard of the start window: closing "main" asks first, and once it is gone the application
// exits with code 0. Every other window and event passes untouched.

#include "shell/core/app.hpp"

namespace quorvanel::app {

// The window-event hook.
void confirm_close(shell::App& app, shell::Window& window, shell::WindowEvent& event);

}  // namespace quorvanel::app
