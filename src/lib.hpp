#pragma once
// The application entry: start-up, then the life of the process.

namespace quorvanel::app {

// Returns the process exit code.
int run(int argc, char** argv);

}  // namespace quorvanel::app
