#pragma once
// CNavApp: the navigator's start and end. Resolves the home directory and the settings file,
// creates the main frame (and with it the view), runs the message loop, and writes the
// deferred settings file at exit.

#include <string>
#include <vector>

namespace app {

class CNavApp {
 public:
  // Options: --device-root DIR, --size WxH, --fullscreen, --script FILE, --timing.
  // Returns the process exit code (2 for a usage error).
  int Run(std::vector<std::string> const & arguments);
};

// "480x640" to 480, 640; false unless both are 120..4096.
bool ParseSize(std::string const & text, int & width, int & height);

}  // namespace app
