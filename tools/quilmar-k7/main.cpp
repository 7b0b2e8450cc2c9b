// quilmar-k7: the navigator.
#include <string>
#include <vector>

#include "app/nav_app.hpp"

// Passes the arguments after the program name to the app and returns its exit status.
int main(int argc, char ** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return app::CNavApp().Run(arguments);
}
