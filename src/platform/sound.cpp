/*
 * Writes a bell character to standard error only when that is a terminal.
 */
#include "platform/sound.hpp"

#include <unistd.h>

namespace platform {

void DefaultBeep() {
  if (isatty(STDERR_FILENO) == 1) {
    [[maybe_unused]] ssize_t const written = write(STDERR_FILENO, "\a", 1);
  }
}

}  // namespace platform
