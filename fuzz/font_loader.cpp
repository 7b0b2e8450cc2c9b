// The font loader on arbitrary bytes: load, then measure and draw at several angles with and
// without halo into a small 16-bit surface.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/font_draw.hpp"
#include "platform/message_box.hpp"

namespace {

struct Silent final : platform::MessageBoxService {
  int Show(platform::MessageBoxRecord const &) override { return platform::kIdOk; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const * data, std::size_t size) {
  static Silent silent;
  static platform::ScopedMessageBoxService const scope(silent);
  draw::CFontDraw font;
  draw::MemoryFontInput in(std::span(reinterpret_cast<std::byte const *>(data), size));
  if (!font.LoadFont(in)) return 0;
  std::vector<std::uint16_t> pixels(48 * 32, 0xFFFF);
  font.SetGeometry(48, 32, pixels.data(), 16);
  char const text[] = "Ag \xF5\xC1q7.:";
  (void)font.TextWidth(text);
  (void)font.TextHeight("");
  (void)font.GetTextBox(3, 20, text, 77);
  for (int angle : {0, 33, 90, 181, -90, 359}) {
    font.SetHalo(angle % 2 == 0);
    font.DrawText(4, 24, text, angle);
  }
  font.SetMode(7);
  font.DrawFixed(-5, 40, "\xC1\xD9 1:2", 270);
  font.DrawAligned(24, 16, text, 3);
  return 0;
}
