#include "draw/pattern_file.hpp"

#include <cstring>

namespace draw {
namespace {

// Writes little-endian fields into a buffer of known size.
class LeWriter {
 public:
  explicit LeWriter(std::vector<std::byte> & out) : m_out(out) {}
  void Put(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) m_out[m_pos++] = static_cast<std::byte>(v >> (8 * i));
  }
  void Put(std::span<std::uint8_t const> bytes) {
    std::memcpy(m_out.data() + m_pos, bytes.data(), bytes.size());
    m_pos += bytes.size();
  }

 private:
  std::vector<std::byte> & m_out;
  std::size_t m_pos = 0;
};

constexpr int kSide = 64;

// Pattern n is the one the map's feature classes ask for with fill pattern n: 1 forest, 2 grass,
// 3 parks and green areas, 4 housing estates, 5 cemeteries, 6 and 7 industry, 8 water.
constexpr std::string_view kNames[] = {"forest",   "grass",      "park",     "residential",
                                       "cemetery", "industrial", "farmland", "water",
                                       "wetland",  "sand"};

// Palette indexes: a background and a figure colour per pattern.
struct Colours {
  std::uint32_t ground;
  std::uint32_t figure;
};
constexpr Colours kColours[] = {
    {0x8CC88C, 0x4E8F4E},  // forest: dark tree crowns
    {0xCDEBB0, 0x9CC27A},  // grass: short strokes
    {0xC8F0B4, 0x6FB26F},  // park: sparse trees
    {0xE0DFDF, 0xC8BEBE},  // residential: diagonal hatching
    {0xAACBAF, 0x5A7A5F},  // cemetery: small crosses
    {0xEBDBE8, 0xC9A9C4},  // industrial: cross-hatching
    {0xEEF0D5, 0xD2D6A8},  // farmland: furrows
    {0x31A2FF, 0x6CC0FF},  // water: ripples
    {0xB5D0D0, 0x5F8FBF},  // wetland: reed dashes
    {0xF5E9C6, 0xD4BE84},  // sand: stipple
};
static_assert(std::size(kNames) == std::size(kColours));

bool Disc(int x, int y, int cx, int cy, int r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// True where pattern p shows its figure colour. Every figure repeats within 64 pixels so the
// tiles join seamlessly.
bool Figure(int p, int x, int y) {
  switch (p) {
    case 0:  // forest: crowns on a staggered 16-pixel grid
      return Disc((x + (y / 16 % 2) * 8) % 16, y % 16, 8, 8, 5);
    case 1:  // grass: short vertical strokes
      return x % 8 == 3 && (y + (x / 8) * 5) % 16 < 4;
    case 2:  // park: a few single trees
      return Disc(x, y, 16, 16, 4) || Disc(x, y, 48, 44, 4);
    case 3: return (x + y) % 8 == 0;                           // residential
    case 4: {  // cemetery: crosses on a 16-pixel grid
      int const cx = x % 16, cy = y % 16;
      return (cx == 8 && cy >= 4 && cy <= 12) || (cy == 7 && cx >= 5 && cx <= 11);
    }
    case 5: return (x + y) % 8 == 0 || (x - y + 64) % 8 == 0;  // industrial
    case 6: return y % 6 < 2;                                  // farmland
    case 7: return y % 8 == 3 && (x + 8 * (y / 8)) % 16 < 8;   // water: ripples
    case 8: return y % 8 == 2 && (x + 4 * (y / 8)) % 12 < 6;   // wetland
    case 9: return (x * 7 + y * 13) % 11 == 0;                 // sand
    default: return false;
  }
}

}  // namespace

std::vector<std::byte> EncodeBmp8(int width, int height, std::span<std::uint8_t const> pixels,
                                  std::array<std::uint32_t, 256> const & palette) {
  if (width <= 0 || height <= 0 || width % 4 != 0 ||
      pixels.size() != static_cast<std::size_t>(width) * height)
    return {};
  std::uint32_t const offset = 14 + 40 + 256 * 4;
  std::uint32_t const imageBytes = static_cast<std::uint32_t>(pixels.size());
  std::vector<std::byte> out(offset + imageBytes);
  LeWriter w(out);
  w.Put('B', 1);
  w.Put('M', 1);
  w.Put(offset + imageBytes, 4);
  w.Put(0, 4);
  w.Put(offset, 4);
  w.Put(40, 4);
  w.Put(static_cast<std::uint32_t>(width), 4);
  w.Put(static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
  w.Put(1, 2);
  w.Put(8, 2);
  w.Put(0, 4);  // uncompressed
  w.Put(imageBytes, 4);
  w.Put(2835, 4);  // 72 dpi
  w.Put(2835, 4);
  w.Put(256, 4);
  w.Put(0, 4);
  for (std::uint32_t c : palette) w.Put(c & 0xFFFFFF, 4);  // blue, green, red, 0
  for (int y = height - 1; y >= 0; --y)
    w.Put(pixels.subspan(static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width)));
  return out;
}

std::span<std::string_view const> DefaultPatternNames() {
  return kNames;
}

std::vector<std::byte> MakeDefaultPatternFile() {
  constexpr int kCount = static_cast<int>(std::size(kNames));
  std::array<std::uint32_t, 256> palette{};
  for (int p = 0; p < kCount; ++p) {
    palette[2 * p] = kColours[p].ground;
    palette[2 * p + 1] = kColours[p].figure;
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSide) * kSide * kCount);
  for (int p = 0; p < kCount; ++p)
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        pixels[(static_cast<std::size_t>(p) * kSide + y) * kSide + x] =
            static_cast<std::uint8_t>(2 * p + (Figure(p, x, y) ? 1 : 0));
  return EncodeBmp8(kSide, kSide * kCount, pixels, palette);
}

}  // namespace draw
