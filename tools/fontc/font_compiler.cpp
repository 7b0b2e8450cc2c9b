/*
 * Turns a TrueType face into draw::VmfTables with FreeType. Each printable code point of the font
 * modes' character tables is looked up in the face, rendered to 4-bit nibbles by Renderer, and
 * shelf-packed into one nibble atlas by Pack. The result is written out as glyph records, a code
 * map and a per-degree rotation table. CompileFont tries glyph-set counts from most to fewest and
 * renders every glyph at every set angle; the first count whose atlas tops fit the 16-bit row
 * range is kept. Glyph 0 stays an empty record, and unmapped code points point to it.
 */
#include "tools/fontc/font_compiler.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <vector>

#include "draw/font_charsets.hpp"

namespace fontc {
namespace {

// Horizontal scale for narrow fonts. Render applies it along the glyph's own baseline before the
// rotation, so a narrow rotated glyph is condensed first and then turned.
constexpr double kNarrowScale = 0.82;
// Pack starts a new shelf only once x has passed this column, so a glyph may begin at column 255
// and run past it. The atlas is widened by the widest glyph to hold that.
constexpr int kMaxAtlasX = 255;         // a glyph's left edge is an 8-bit column
constexpr int kMaxAtlasRows = 32767;    // and its top a 16-bit row
// Sets per quarter turn, tried in this order: 18 gives a set every 5 degrees, 9 every 10, 6 every
// 15, 3 every 30, and 1 only the quarter turns themselves.
constexpr std::array<int, 5> kSetChoices = {18, 9, 6, 3, 1};

struct FreeTypeLibrary {
  FT_Library lib = nullptr;
  FreeTypeLibrary() { if (FT_Init_FreeType(&lib) != 0) lib = nullptr; }
  ~FreeTypeLibrary() { if (lib) FT_Done_FreeType(lib); }
};

// Owns one face. The face must be destroyed before the library, and declaring it after the library
// in CompileFont makes that happen.
struct FreeTypeFace {
  FT_Face face = nullptr;
  ~FreeTypeFace() { if (face) FT_Done_Face(face); }
};

// One rendered glyph of one set, as nibbles row by row.
struct Rendered {
  int width = 0;
  int height = 0;
  // Position of the bitmap relative to the pen on the baseline, with y growing downwards; both
  // values must fit int8.
  int offsetX = 0;
  int offsetY = 0;
  std::vector<std::uint8_t> nibbles;
  int atlasX = 0;
  int atlasY = 0;
};

// Coverage 0..255 to the nibble whose ramp weight best matches 255 - coverage; little coverage
// becomes the empty nibble, which neither the body nor the halo draws.
std::array<std::uint8_t, 256> NibbleTable() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int const weight = 255 - c;
    // The empty nibble competes with bestDiff equal to the coverage itself, as if it had full
    // weight 255. Coverage 0 therefore always stays empty, and a ramp nibble wins only when it is
    // strictly closer than that.
    int best = draw::kEmptyNibble;
    int bestDiff = 255 - weight;
    for (int n = 0; n < 12; ++n) {
      int const diff = std::abs(draw::kGlyphRamp[n] - weight);
      if (diff < bestDiff) best = n, bestDiff = diff;
    }
    t[c] = static_cast<std::uint8_t>(best);
  }
  return t;
}

// The set removes code points shared by several tables and keeps them sorted. CompileFont relies
// on that order when it sizes the code map from the last entry.
std::vector<std::uint16_t> TableCodePoints() {
  std::set<std::uint16_t> codes;
  for (int mode : draw::kFontModes)
    for (std::uint16_t c : draw::FontCharsetForMode(mode))
      if (c >= 0x20 && c != 0x7F) codes.insert(c);
  return {codes.begin(), codes.end()};
}

class Renderer {
public:
  Renderer(FT_Face face, FontOptions const & options) : m_face(face), m_options(options) {
    m_embolden = options.bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  }

  bool Render(FT_UInt glyph, double degrees, Rendered & out, int & advance, std::string & error) {
    double const a = degrees * M_PI / 180.0;
    double const sx = m_options.narrow ? kNarrowScale : 1.0;
    // A FreeType 16.16 matrix for a counter-clockwise turn, with the narrow scale in xx and yx
    // only. At 90 degrees with narrow, xx = 0, xy = -65536, yx = 53740 and yy = 0.
    FT_Matrix m;
    m.xx = static_cast<FT_Fixed>(std::lround(std::cos(a) * sx * 65536));
    m.xy = static_cast<FT_Fixed>(std::lround(-std::sin(a) * 65536));
    m.yx = static_cast<FT_Fixed>(std::lround(std::sin(a) * sx * 65536));
    m.yy = static_cast<FT_Fixed>(std::lround(std::cos(a) * 65536));
    FT_Set_Transform(m_face, &m, nullptr);
    // Hinting snaps outlines to the pixel grid axes, which rotated outlines no longer follow, so
    // only upright glyphs are hinted.
    FT_Int32 const flags = degrees == 0 ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(m_face, glyph, flags) != 0) return Fail(error, "cannot load glyph", glyph);
    FT_GlyphSlot slot = m_face->glyph;
    if (m_embolden) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return Fail(error, "cannot render glyph", glyph);
    // The advance is in 26.6 fixed point, and adding 32 before the shift rounds it. For example
    // 448 (7.0) gives 7, and 480 (7.5) gives 512 >> 6 = 8.
    advance = static_cast<int>((slot->advance.x + 32) >> 6);
    FT_Bitmap const & bm = slot->bitmap;
    out = Rendered{};
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.offsetX = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline, so negating it gives the downward screen offset
    // of the top row.
    out.offsetY = -slot->bitmap_top;
    // Width and height fill 8-bit record fields and the offsets signed 8-bit ones, so values
    // outside those ranges are rejected instead of wrapping.
    if (out.width > 255 || out.height > 255 || out.offsetX < -128 || out.offsetX > 127 ||
        out.offsetY < -128 || out.offsetY > 127)
      return Fail(error, "glyph too large for the font format", glyph);
    out.nibbles.resize(std::size_t(out.width) * out.height);
    // Rows are read with the bitmap pitch, which can be longer than the width. Each coverage byte
    // goes through the nibble table.
    for (int i = 0; i < out.height; ++i)
      for (int j = 0; j < out.width; ++j)
        out.nibbles[std::size_t(i) * out.width + j] = m_nibble[bm.buffer[i * bm.pitch + j]];
    return true;
  }

private:
  static bool Fail(std::string & error, char const * what, FT_UInt glyph) {
    error = std::string(what) + " " + std::to_string(glyph);
    return false;
  }

  FT_Face m_face;
  FontOptions m_options;
  bool m_embolden = false;
  std::array<std::uint8_t, 256> m_nibble = NibbleTable();
};

// Shelf packing, tallest first; every left edge stays within the 8-bit column range.
// Returns the atlas row count, or -1 when a top would pass the 16-bit row range.
int Pack(std::vector<Rendered> & glyphs, int & atlasWidth) {
  int maxWidth = 0;
  for (auto const & g : glyphs) maxWidth = std::max(maxWidth, g.width);
  // This is the smallest even width that holds the widest glyph starting at column 256; it must be
  // even because two pixels share a byte. With a widest glyph of 13, (256 + 13 + 1) & ~1 = 270.
  atlasWidth = (kMaxAtlasX + 1 + maxWidth + 1) & ~1;
  std::vector<std::size_t> order(glyphs.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps glyphs of equal height in index order, so the layout is the same on
  // every run.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return glyphs[a].height > glyphs[b].height; });
  int x = 0;
  int y = 0;
  int shelf = 0;
  for (std::size_t i : order) {
    Rendered & g = glyphs[i];
    // Empty bitmaps, such as the space, take no room and keep atlas position 0, 0.
    if (g.width == 0 || g.height == 0) continue;
    if (x > kMaxAtlasX) x = 0, y += shelf, shelf = 0;
    // Only the top is checked, matching the 16-bit row field; rows below it may run past 32767.
    if (y > kMaxAtlasRows) return -1;
    g.atlasX = x;
    g.atlasY = y;
    x += g.width;
    shelf = std::max(shelf, g.height);
  }
  return y + shelf;
}

}  // namespace

bool CompileFont(std::string const & ttfPath, FontOptions const & options, draw::VmfTables & out,
                 FontReport & report, std::string & error) {
  report = FontReport{};
  if (options.pixelSize < 4 || options.pixelSize > 120) {
    error = "pixel size must be 4 to 120";
    return false;
  }
  FreeTypeLibrary ft;
  FreeTypeFace face;
  if (!ft.lib || FT_New_Face(ft.lib, ttfPath.c_str(), 0, &face.face) != 0) {
    error = "cannot open font " + ttfPath;
    return false;
  }
  if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(options.pixelSize)) != 0) {
    error = "cannot set pixel size";
    return false;
  }
  std::vector<std::uint16_t> codes;
  std::vector<FT_UInt> glyphIds;
  for (std::uint16_t c : TableCodePoints()) {
    // Index 0 is FreeType's missing glyph. Such code points are counted and left out, so they
    // later map to the empty glyph 0.
    FT_UInt const id = FT_Get_Char_Index(face.face, c);
    if (id == 0) {
      ++report.missing;
      continue;
    }
    codes.push_back(c);
    glyphIds.push_back(id);
  }
  if (codes.empty()) {
    error = "the font has none of the characters";
    return false;
  }
  // An explicit set count is the only choice. Otherwise larger sizes start lower in the list: 24
  // px tries 9, 6, 3, 1 and 40 px tries 6, 3, 1.
  std::vector<int> choices(kSetChoices.begin(), kSetChoices.end());
  if (options.sets > 0) choices = {options.sets};
  else if (options.pixelSize > 30) choices.erase(choices.begin(), choices.begin() + 2);
  else if (options.pixelSize > 20) choices.erase(choices.begin());

  Renderer renderer(face.face, options);
  std::size_t const n = codes.size();
  for (int sets : choices) {
    // A glyph index 1 + k * sets + s must fit the 16-bit code map; 400 code points with 18 sets
    // need 7201 glyphs.
    if (sets > 90 || 1 + n * sets > 0xFFFF) continue;
    std::vector<Rendered> rendered(1 + n * sets);
    std::vector<int> advances(n);
    for (int s = 0; s < sets; ++s)
      for (std::size_t k = 0; k < n; ++k) {
        int advance = 0;
        // Set s is turned by 90 * s / sets degrees, so set 2 of 6 is turned by 30 degrees. A
        // render failure ends the whole compile rather than trying fewer sets.
        if (!renderer.Render(glyphIds[k], 90.0 * s / sets, rendered[1 + k * sets + s], advance,
                             error))
          return false;
        // Only the upright set's advance is kept, and it serves every set of the character.
        if (s == 0) advances[k] = std::clamp(advance, 0, 255);
      }
    int atlasWidth = 0;
    int const rows = Pack(rendered, atlasWidth);
    // Too many rows, so the next, smaller set count is tried.
    if (rows < 0) continue;

    out = draw::VmfTables{};
    out.isV4 = true;
    std::snprintf(reinterpret_cast<char *>(out.v4Block.data()), out.v4Block.size(),
                  "%s %s %dpx%s%s sets=%d", face.face->family_name ? face.face->family_name : "",
                  face.face->style_name ? face.face->style_name : "", options.pixelSize,
                  options.bold ? " bold" : "", options.narrow ? " narrow" : "", sets);
    out.glyphs.assign(rendered.size(), draw::GlyphRecord{});
    // The code map is indexed up to the largest code point, which is the last one because codes
    // are sorted. Entries left at 0 point to the empty glyph.
    out.codeMap.assign(codes.back() + 1u, 0);
    out.atlasStride = static_cast<std::uint32_t>(atlasWidth / 2);
    // The row count is at least one, so an atlas is allocated even when every glyph is empty.
    out.atlasRows = static_cast<std::uint32_t>(std::max(rows, 1));
    std::size_t const atlasBytes = std::size_t{out.atlasStride} * out.atlasRows;
    out.atlas.reset(new std::uint8_t[atlasBytes]);
    std::fill_n(out.atlas.get(), atlasBytes, std::uint8_t{0xFF});
    for (std::size_t k = 0; k < n; ++k) {
      // The code map points at set 0 of the character, and the other sets follow it directly.
      out.codeMap[codes[k]] = static_cast<std::uint16_t>(1 + k * sets);
      for (int s = 0; s < sets; ++s) {
        Rendered const & g = rendered[1 + k * sets + s];
        out.glyphs[1 + k * sets + s] = {
            static_cast<std::uint8_t>(g.atlasX), static_cast<std::uint8_t>(advances[k]),
            static_cast<std::int16_t>(g.atlasY), static_cast<std::uint8_t>(g.width),
            static_cast<std::uint8_t>(g.height), static_cast<std::int8_t>(g.offsetX),
            static_cast<std::int8_t>(g.offsetY)};
        for (int i = 0; i < g.height; ++i)
          for (int j = 0; j < g.width; ++j) {
            int const x = g.atlasX + j;
            std::uint8_t & b = out.atlas[std::size_t(g.atlasY + i) * out.atlasStride + x / 2];
            std::uint8_t const v = g.nibbles[std::size_t(i) * g.width + j];
            // Even columns go into the high nibble and odd ones into the low nibble, keeping the
            // neighbour's half. Column 7, for instance, lands in the low half of byte 3.
            b = (x & 1) ? std::uint8_t((b & 0xF0) | v) : std::uint8_t((b & 0x0F) | v << 4);
          }
      }
    }
    // Degree d: quarter turn d / 90, the nearest set for the rest (rounding up to the next
    // quarter turn), and the exact advance direction.
    for (int d = 0; d < draw::kRotationCount; ++d) {
      int q = d / 90;
      // With 6 sets, d = 50 gives s = round(3.33) = 3, which is 45 degrees. d = 88 gives
      // round(5.87) = 6, which wraps to set 0 of quarter turn 1.
      int s = static_cast<int>(std::lround((d % 90) * sets / 90.0));
      if (s == sets) s = 0, q = (q + 1) % 4;
      // The direction is a unit vector scaled by 256, with y negated for the downward screen axis;
      // d = 90 gives (0, -256).
      double const a = d * M_PI / 180.0;
      out.rotations[d] = {static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(q),
                          static_cast<std::int16_t>(std::lround(256 * std::cos(a))),
                          static_cast<std::int16_t>(std::lround(-256 * std::sin(a)))};
    }
    report.glyphs = static_cast<int>(n);
    report.sets = sets;
    report.atlasRows = out.atlasRows;
    return true;
  }
  error = "the glyphs do not fit the atlas; use fewer --sets";
  return false;
}

}  // namespace fontc
