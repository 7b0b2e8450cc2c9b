#pragma once
// Small ".bmp" and ".tga" files built byte by byte for the loader tests.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/color.hpp"

namespace draw_test {

inline void PutLe(std::string & out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

struct BmpSpec {
  std::int32_t width = 4;
  std::int32_t height = 2;  // positive: rows stored bottom-up
  std::uint16_t bitCount = 8;
  std::uint32_t colorsUsed = 0;        // 0 = 256
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB; padded with black to the entry count
  std::vector<std::uint8_t> rows;      // as stored in the file, first stored row first
  std::int64_t pixelOffset = -1;       // -1: right after the palette
};

inline std::string MakeBmp(BmpSpec const & s) {
  std::size_t const entries = s.colorsUsed == 0 ? 256 : s.colorsUsed;
  std::uint32_t const offset =
      s.pixelOffset >= 0 ? static_cast<std::uint32_t>(s.pixelOffset) : 54 + 4 * entries;
  std::string out = "BM";
  PutLe(out, offset + static_cast<std::uint32_t>(s.rows.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<std::uint32_t>(s.width), 4);
  PutLe(out, static_cast<std::uint32_t>(s.height), 4);
  PutLe(out, 1, 2);
  PutLe(out, s.bitCount, 2);
  PutLe(out, 0, 4);
  PutLe(out, static_cast<std::uint32_t>(s.rows.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  PutLe(out, s.colorsUsed, 4);
  PutLe(out, 0, 4);
  for (std::size_t i = 0; i < entries && i < 256; ++i)
    PutLe(out, i < s.palette.size() ? s.palette[i] : 0, 4);
  if (offset <= (1u << 20)) out.resize(offset, '\0');  // a far offset is only written down
  out.append(s.rows.begin(), s.rows.end());
  return out;
}

inline std::string MakeTga(int width, int height, int depth, int descriptor,
                           std::vector<std::uint8_t> const & pixels) {
  std::string out(18, '\0');
  out[2] = 2;  // uncompressed true colour
  out[12] = static_cast<char>(width);
  out[13] = static_cast<char>(width >> 8);
  out[14] = static_cast<char>(height);
  out[15] = static_cast<char>(height >> 8);
  out[16] = static_cast<char>(depth);
  out[17] = static_cast<char>(descriptor);
  out.append(pixels.begin(), pixels.end());
  return out;
}

inline std::span<std::byte const> Bytes(std::string const & s) {
  return std::as_bytes(std::span(s));
}

// A zeroed 16-bit surface that owns its pixels.
inline void Make16(draw::CBitmapDraw & s, int width, int height, std::uint16_t fill = 0) {
  if (!s.Allocate(width, height, 16)) return;
  for (int y = 0; y < height; ++y) std::fill(s.Row16(y), s.Row16(y) + width, fill);
}

}  // namespace draw_test
