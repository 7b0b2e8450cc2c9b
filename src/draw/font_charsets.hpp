#pragma once
// The five ISO 8859 tables that turn a text byte into a Unicode code point for the fonts,
// chosen by the character-set group of the text (1, 2, 3, 5, 7). Bytes 0x80-0x9F and
// positions a table leaves undefined give 0 (no glyph); any other mode gives 0 for every byte.

#include <array>
#include <cstdint>

namespace draw {

inline constexpr int kDefaultFontMode = 2;  // ISO 8859-2

using FontCharset = std::array<std::uint16_t, 256>;

FontCharset const & FontCharsetForMode(int mode);

// The modes that have a table, in table order.
inline constexpr std::array<int, 5> kFontModes = {1, 2, 3, 5, 7};

}  // namespace draw
