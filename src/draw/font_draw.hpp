#pragma once
// CFontDraw: text in a ".vmf" bitmap font drawn into a 16-bit RGB565 buffer, at any
// whole-degree angle, with an optional soft edge (halo) in a second colour, clipped to a
// rectangle. Text is 8-bit; the character-set mode picks the table that turns bytes into code
// points.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "draw/draw_surface.hpp"
#include "draw/font_charsets.hpp"
#include "draw/vmf_format.hpp"

namespace draw {

struct TextCorner {
  int x = 0;
  int y = 0;
  bool operator==(TextCorner const &) const = default;
};
using TextBox = std::array<TextCorner, 4>;

// A drawing object like the other drawers: bound to a 16-bit target buffer through the
// surface geometry (SetGeometry, or Bind to share another surface's pixels).
class CFontDraw : public DrawSurface {
public:
  static constexpr std::string_view kObjectName = "draw.font";
  static constexpr int kDefaultHaloStrength = 6;
  static constexpr int kClipReset = 9999;

  CFontDraw();

  // Loads a font file; false (with the load messages) when it is not a font or has no room.
  bool LoadFont(std::string_view path);
  bool LoadFont(FontInput & in);
  void Unload();
  bool IsLoaded() const { return m_loaded; }
  VmfTables const & Tables() const { return m_font; }

  // Draws into `target`'s pixels from now on (re-bind when they change). Nothing is drawn
  // until bound to a 16-bit buffer.
  bool Bind(DrawSurface const & target) {
    return SetGeometry(target.Width(), target.Height(), target.Data(), target.BitsPerPixel());
  }

  // Sum of advances (a blank counts as "I"); -1 when no font is loaded.
  int TextWidth(std::string_view text) const;
  // Largest glyph height + 1 (blanks as "I"; an empty text measures "aAÁg2"); -1 unloaded.
  int TextHeight(std::string_view text) const;
  int FixedWidth(std::string_view text) const {
    return static_cast<int>(text.size()) * m_digitWidth;
  }
  // Corners of the text drawn at (x, y) (left end of the baseline side) and `angle` degrees.
  TextBox GetTextBox(int x, int y, std::string_view text, int angle) const;

  // Draws `text` with its pen starting at (x, y). `maxWidth` > 0 stops before the glyph whose
  // advance would pass it.
  void DrawText(int x, int y, std::string_view text, int angle = 0, int maxWidth = 0);
  // Alignment 3 centres the text on x, 2 ends it at x; others draw nothing.
  void DrawAligned(int x, int y, std::string_view text, int alignment);
  // Every byte advances by the digit width; punctuation and blanks are moved right.
  void DrawFixed(int x, int y, std::string_view text, int angle = 0);

  void SetTextColor(std::uint32_t rgb);
  void SetEdgeColor(std::uint32_t rgb);
  void SetHalo(bool on) { m_halo = on; }
  // Strengths beyond 255 saturate like 255 (a covered neighbour then gives the edge colour).
  void SetHaloStrength(int strength) { m_haloStrength = strength < 0 ? 0 : strength > 255 ? 255 : strength; }
  // Right and bottom are exclusive.
  void SetClipRect(int left, int top, int right, int bottom);
  void ResetClipRect() { SetClipRect(0, 0, kClipReset, kClipReset); }
  void SetMode(int mode);
  int Mode() const { return m_mode; }

  int DigitWidth() const { return m_digitWidth; }
  int LineHeight() const { return m_lineHeight; }
  std::size_t MemoryUsed() const { return m_memoryUsed; }

private:
  struct Rgb {
    int r = 0, g = 0, b = 0;
  };
  struct Clip {
    int left = 0, top = 0, right = 0, bottom = 0;
  };

  // Glyph index of a code point at set offset 0; 0 when the font has none.
  std::uint32_t GlyphOf(std::uint16_t code) const {
    return code < m_font.codeMap.size() ? m_font.codeMap[code] : 0;
  }
  int AdvanceOf(std::uint8_t byte, std::uint16_t code, bool & drawn) const;
  Clip EffectiveClip() const;
  void DrawPass(std::int64_t x256, std::int64_t y256, std::string_view text,
                RotationRecord const & rot, int maxWidth, bool halo, Clip const & clip);
  void DrawGlyph(std::uint32_t index, RotationRecord const & rot, int x, int y, bool halo,
                 Clip const & clip);
  void BlendBody(GlyphRecord const & g, int q, int x, int y, Clip const & clip);
  void BlendHalo(GlyphRecord const & g, int q, int x, int y, Clip const & clip);
  bool CanDraw() const { return m_loaded && m_data != nullptr && m_bitsPerPixel == 16; }
  std::uint16_t & Pixel(int x, int y) { return Row16(y)[x]; }

  VmfTables m_font;
  bool m_loaded = false;
  FontCharset const * m_charset;
  int m_mode = kDefaultFontMode;

  Rgb m_text{};
  Rgb m_edge{255, 255, 255};
  bool m_halo = true;
  int m_haloStrength = kDefaultHaloStrength;
  Clip m_clip{0, 0, kClipReset, kClipReset};

  std::vector<std::uint8_t> m_haloMask;
  int m_maskWidth = 0;
  int m_maskHeight = 0;
  int m_digitWidth = 0;
  int m_lineHeight = 0;
  std::size_t m_memoryUsed = 0;
};

// Angle in whole degrees normalised into 0..359.
int NormaliseAngle(int angle);

}  // namespace draw
