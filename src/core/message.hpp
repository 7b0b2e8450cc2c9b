#pragma once
// The two message functions every subsystem reports through.

#include <string_view>

namespace core {

inline constexpr unsigned kIconInformation = 0x40;

// A modal box without owner; returns the button pressed.
int Warning(std::string_view text, std::string_view caption = "warning:",
            unsigned style = kIconInformation);
// The same box with caption "Fatal error:", then the process ends with exit status 1.
[[noreturn]] void FatalError(std::string_view text, std::string_view caption = "Fatal error:");

}  // namespace core
