#pragma once
// Small hand-made fonts for the font tests: every glyph is a rectangle of one nibble value in
// its own atlas column range, so drawn pixels can be predicted exactly.

#include <cmath>
#include <cstdint>
#include <vector>

#include "draw/vmf_format.hpp"

namespace font_fixture {

struct GlyphSpec {
  std::uint16_t code;
  std::uint8_t advance;
  std::uint8_t width;
  std::uint8_t height;
  std::int8_t offsetX;
  std::int8_t offsetY;
  std::uint8_t nibble = 0;  // every pixel of the glyph
};

// The glyphs every test font has: distinct advances so a measured width names its glyphs.
inline std::vector<GlyphSpec> DefaultGlyphs() {
  return {
      {'I', 3, 1, 7, 1, -7},     {'A', 7, 6, 7, 0, -7},     {'7', 6, 5, 7, 0, -7},
      {'1', 5, 3, 7, 1, -7},     {'q', 6, 5, 8, 0, -5},     {'a', 5, 4, 5, 0, -5},
      {'g', 6, 5, 7, 0, -5},     {'2', 6, 5, 7, 0, -7},     {0xC1, 7, 6, 9, 0, -9},
      {0x151, 9, 5, 8, 0, -8},   {0xF5, 11, 5, 8, 0, -8},   {'.', 2, 1, 1, 0, -1},
      {'x', 4, 2, 2, 1, -2, 5},  {'y', 4, 2, 2, 1, -2, 12}, {'z', 4, 2, 2, 1, -2, 15}, {0x3A9, 8, 6, 7, 0, -7},
  };
}

// A font with `sets` glyph sets interleaved (glyph k of set s at index 1 + k * sets + s);
// set s > 0 copies set 0 with width and height 1 so a test can tell which set was drawn.
// Rotation: degree d uses quarter turn d / 90 and, for d % 90 == 45, set 1 when there is one.
inline draw::VmfTables MakeFont(std::vector<GlyphSpec> const & specs = DefaultGlyphs(),
                                int sets = 1, bool v4 = false) {
  draw::VmfTables t;
  t.isV4 = v4;
  for (std::size_t i = 0; i < t.v4Block.size(); ++i) t.v4Block[i] = std::byte(i * 3 + 1);
  std::uint16_t maxCode = 0;
  for (auto const & s : specs) maxCode = std::max(maxCode, s.code);
  t.codeMap.assign(maxCode + 1u, 0);
  t.glyphs.assign(1 + specs.size() * sets, draw::GlyphRecord{});
  int x = 0;
  int rows = 0;
  for (std::size_t k = 0; k < specs.size(); ++k) {
    auto const & s = specs[k];
    t.codeMap[s.code] = static_cast<std::uint16_t>(1 + k * sets);
    for (int set = 0; set < sets; ++set) {
      draw::GlyphRecord & g = t.glyphs[1 + k * sets + set];
      g = {static_cast<std::uint8_t>(x), s.advance, 0, s.width, s.height, s.offsetX, s.offsetY};
      if (set > 0) g.width = g.height = 1;
    }
    x += s.width;
    rows = std::max<int>(rows, s.height);
  }
  t.atlasStride = static_cast<std::uint32_t>((x + 1) / 2 + 1);
  t.atlasRows = static_cast<std::uint32_t>(rows);
  t.atlas.reset(new std::uint8_t[std::size_t{t.atlasStride} * t.atlasRows]);
  std::fill_n(t.atlas.get(), std::size_t{t.atlasStride} * t.atlasRows, 0xFF);
  x = 0;
  for (auto const & s : specs) {
    for (int i = 0; i < s.height; ++i)
      for (int j = 0; j < s.width; ++j) {
        std::uint8_t & b = t.atlas[std::size_t(i) * t.atlasStride + (x + j) / 2];
        b = ((x + j) & 1) ? std::uint8_t((b & 0xF0) | s.nibble)
                          : std::uint8_t((b & 0x0F) | s.nibble << 4);
      }
    x += s.width;
  }
  for (int d = 0; d < draw::kRotationCount; ++d) {
    double const a = d * M_PI / 180.0;
    t.rotations[d] = {static_cast<std::uint8_t>(sets > 1 && d % 90 == 45 ? 1 : 0),
                      static_cast<std::uint8_t>(d / 90),
                      static_cast<std::int16_t>(std::lround(256 * std::cos(a))),
                      static_cast<std::int16_t>(std::lround(-256 * std::sin(a)))};
  }
  return t;
}

}  // namespace font_fixture
