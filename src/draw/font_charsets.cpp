/*
 * Turns the platform's ISO 8859 byte tables into font charsets, each built once on its first call,
 * and returns one by mode; unknown modes get an all-zero table.
 */
#include "draw/font_charsets.hpp"

#include "platform/codepage.hpp"

namespace draw {
namespace {

FontCharset Build(std::array<char16_t, 256> const & iso) {
  FontCharset t{};
  for (int b = 0; b < 256; ++b) {
    char16_t const c = iso[b];
    // C1 control bytes 0x80–0x9F and 0xFFFD entries become 0, which drawing skips.
    t[b] = (b >= 0x80 && b <= 0x9F) || c == 0xFFFD ? 0 : c;
  }
  return t;
}

}  // namespace

FontCharset const & FontCharsetForMode(int mode) {
  static FontCharset const kNone{};
  static FontCharset const k1 = Build(platform::detail::kIso8859_1ToUnicode);
  static FontCharset const k2 = Build(platform::detail::kIso8859_2ToUnicode);
  static FontCharset const k4 = Build(platform::detail::kIso8859_4ToUnicode);
  static FontCharset const k5 = Build(platform::detail::kIso8859_5ToUnicode);
  static FontCharset const k7 = Build(platform::detail::kIso8859_7ToUnicode);
  switch (mode) {
    case 1: return k1;
    case 2: return k2;
    // Mode 3 selects the 8859-4 table.
    case 3: return k4;
    case 5: return k5;
    case 7: return k7;
    default: return kNone;
  }
}

}  // namespace draw
