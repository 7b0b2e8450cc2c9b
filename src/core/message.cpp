/*
 * Both functions forward to the platform message box, substituting the default caption when an
 * empty one is passed; FatalError then calls std::exit(1).
 */
#include "core/message.hpp"

#include <cstdlib>

#include "platform/message_box.hpp"

namespace core {

int Warning(std::string_view text, std::string_view caption, unsigned style) {
  return platform::ShowMessageBox(text, caption.empty() ? "warning:" : caption, style);
}

void FatalError(std::string_view text, std::string_view caption) {
  platform::ShowMessageBox(text, caption.empty() ? "Fatal error:" : caption, kIconInformation);
  std::exit(1);
}

}  // namespace core
