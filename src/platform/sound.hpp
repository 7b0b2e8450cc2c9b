#pragma once
// The device's default beep.

namespace platform {

// A short alert sound. On Linux: the terminal bell on standard error when that is a terminal
// (nothing otherwise, so tools and tests stay quiet).
void DefaultBeep();

}  // namespace platform
