#pragma once
// Starting another program beside the navigator (the help viewer).

#include <string>
#include <vector>

namespace platform {

// Starts `arguments[0]` (searched in PATH) with the arguments as given, never through a shell,
// as a detached process: its standard input is /dev/null, it inherits no other descriptor of
// ours, it is not waited for and leaves no zombie. False with `error` when it could not be
// started (no arguments, program not found or not executable).
bool StartDetached(std::vector<std::string> const & arguments, std::string & error);

}  // namespace platform
