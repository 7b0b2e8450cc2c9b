/*
 * Loads a VMF font and draws 8-bit text from it into a bound 16-bit buffer. LoadFont fills the
 * tables, sizes one shared halo mask for the largest glyph and caches the digit width and line
 * height. Each byte becomes a code point through the mode's charset, then a glyph index through
 * the font's code map, while the pen advances along the rotation's step in 1/256 pixels. DrawGlyph
 * shifts the index into the angle's glyph set and blends either the halo in the edge colour or the
 * body in the text colour.
 */
#include "draw/font_draw.hpp"

#include <algorithm>

#include "core/file_lib.hpp"
#include "core/message.hpp"

namespace draw {
namespace {

constexpr std::string_view kLoadCaption = "CFontDraw::LoadFont()";
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint16_t kCodeI = 'I';
// The empty text's sample "aAÁg2" (Á is 0xC1 in every Latin table).
constexpr std::string_view kHeightSample = "aA\xC1g2";
// Pen positions beyond this distance from the buffer cannot touch it (glyphs are < 256 px).
constexpr std::int64_t kFarPen = 1024;

// Truncates toward zero, so -300 gives -1, not -2: negative pen positions round toward the origin.
int Div256(std::int64_t v) { return static_cast<int>(v / 256); }

// Steps of the target position per glyph column j and per glyph row i for each quarter turn.
struct Turn {
  int jx, jy, ix, iy;
};
// Quarter turn 1 maps glyph columns upward (jy = -1) and rows rightward; turns 2 and 3 continue
// the same way.
constexpr std::array<Turn, 4> kTurns = {{{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}}};

// Target position of glyph pixel (0, 0) for pen (x, y) and glyph offsets (ox, oy).
void Origin(int q, int x, int y, int ox, int oy, int & tx, int & ty) {
  // Offsets are rotated exactly as kTurns rotates columns and rows, so (ox, oy) lands where column
  // ox, row oy would.
  switch (q) {
    case 0: tx = x + ox; ty = y + oy; break;
    case 1: tx = x + oy; ty = y - ox; break;
    case 2: tx = x - ox; ty = y - oy; break;
    default: tx = x - oy; ty = y + ox; break;
  }
}

// colour + (background - colour) * weight / 256 per component, background widened from RGB565.
std::uint16_t Blend(std::uint16_t bg, int r, int g, int b, int weight) {
  int const br = (bg >> 11) << 3;
  int const bgc = ((bg >> 5) & 0x3F) << 2;
  int const bb = (bg & 0x1F) << 3;
  // Weight 0 gives the colour and 256 the background: red 0 over white (248 after widening) at
  // weight 128 gives 124, stored as 15.
  int const nr = r + (br - r) * weight / 256;
  int const ng = g + (bgc - g) * weight / 256;
  int const nb = b + (bb - b) * weight / 256;
  return static_cast<std::uint16_t>((nr >> 3) << 11 | (ng >> 2) << 5 | (nb >> 3));
}

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
int RoundUp4(int v) { return (v + 3) & ~3; }

}  // namespace

int NormaliseAngle(int angle) {
  // % keeps the dividend's sign, so a negative remainder is lifted by kRotationCount; with 360,
  // -90 becomes 270.
  int const a = angle % kRotationCount;
  return a < 0 ? a + kRotationCount : a;
}

CFontDraw::CFontDraw() : DrawSurface(kObjectName), m_charset(&FontCharsetForMode(kDefaultFontMode)) {}

bool CFontDraw::LoadFont(std::string_view path) {
  // Unloading first leaves no font loaded if the open or the read fails.
  Unload();
  core::FileLib & file = Reader();  // the drawer's reader, named "draw.font" unless attached
  if (file.Open(path) < 0) return false;
  FileLibFontInput in(file);
  bool const ok = LoadFont(in);
  file.Close();
  return ok;
}

bool CFontDraw::LoadFont(FontInput & in) {
  // m_loaded stays false on either failure, so CanDraw and the measuring calls refuse the partly
  // read tables.
  Unload();
  switch (ReadVmf(in, m_font)) {
    case VmfLoadResult::InvalidFormat:
      core::Warning("Invalid font file format", kLoadCaption);
      return false;
    case VmfLoadResult::NoMemory:
      core::Warning("Not enough memory", kLoadCaption);
      return false;
    case VmfLoadResult::Ok: break;
  }
  int maxW = 0;
  int maxH = 0;
  for (GlyphRecord const & g : m_font.glyphs) {
    maxW = std::max<int>(maxW, g.width);
    maxH = std::max<int>(maxH, g.height);
  }
  // Rounded up, then 4 more: always room for the glyph plus its one-pixel border.
  m_maskWidth = RoundUp4(maxW) + 4;
  // With the widest glyph at 13 px, 16 + 4 = 20 covers BlendHalo's 13 + 2 = 15 mask columns; the
  // height works the same way.
  m_maskHeight = RoundUp4(maxH) + 4;
  m_haloMask.assign(std::size_t(m_maskWidth) * m_maskHeight, 0);
  // Set before measuring, because TextWidth and TextHeight return -1 while unloaded.
  m_loaded = true;
  m_digitWidth = std::max(TextWidth("7"), 0);
  m_lineHeight = std::max(TextHeight("1q"), TextHeight("Aq"));
  m_memoryUsed = m_font.MemoryBytes() + m_haloMask.size();
  return true;
}

void CFontDraw::Unload() {
  m_font = VmfTables{};
  m_haloMask = {};
  m_maskWidth = m_maskHeight = 0;
  m_loaded = false;
  m_digitWidth = m_lineHeight = 0;
  m_memoryUsed = 0;
  ResetClipRect();
}

void CFontDraw::SetTextColor(std::uint32_t rgb) {
  m_text = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
}

void CFontDraw::SetEdgeColor(std::uint32_t rgb) {
  m_edge = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
}

void CFontDraw::SetClipRect(int left, int top, int right, int bottom) {
  m_clip = {left, top, right, bottom};
}

void CFontDraw::SetMode(int mode) {
  m_mode = mode;
  m_charset = &FontCharsetForMode(mode);
}

int CFontDraw::AdvanceOf(std::uint8_t byte, std::uint16_t code, bool & drawn) const {
  // A blank is measured with the glyph of 'I' but never drawn; a missing glyph (index 0 or past
  // the table) gives -1.
  drawn = byte != kBlank;
  std::uint32_t const index = GlyphOf(drawn ? code : kCodeI);
  if (index == 0 || index >= m_font.glyphs.size()) {
    drawn = false;
    return -1;  // no glyph: skipped without advance
  }
  return m_font.glyphs[index].advance;
}

int CFontDraw::TextWidth(std::string_view text) const {
  if (!m_loaded) return -1;
  int width = 0;
  for (char c : text) {
    auto const byte = static_cast<std::uint8_t>(c);
    bool drawn = false;
    int const advance = AdvanceOf(byte, (*m_charset)[byte], drawn);
    if (advance > 0) width += advance;
  }
  return width;
}

int CFontDraw::TextHeight(std::string_view text) const {
  if (!m_loaded) return -1;
  if (text.empty()) text = kHeightSample;
  int height = 0;
  for (char c : text) {
    auto const byte = static_cast<std::uint8_t>(c);
    std::uint32_t const index = GlyphOf(byte == kBlank ? kCodeI : (*m_charset)[byte]);
    if (index == 0 || index >= m_font.glyphs.size()) continue;
    height = std::max(height, m_font.glyphs[index].height + 1);
  }
  return height;
}

TextBox CFontDraw::GetTextBox(int x, int y, std::string_view text, int angle) const {
  RotationRecord const & rot = m_font.rotations[NormaliseAngle(angle)];
  std::int64_t const w = TextWidth(text) + 1;
  std::int64_t const h = TextHeight(text) + 1;
  TextCorner const p0{x, y};
  // Steps are in 1/256 pixel per advance unit: for a step of (256, 0) and w = 50, p1 = (x + 50,
  // y).
  TextCorner const p1{x + Div256(w * rot.stepX), y + Div256(w * rot.stepY)};
  // The height runs along (stepY, -stepX), perpendicular to the baseline; with step (256, 0) the
  // far corners sit at y - h.
  int const ux = Div256(h * rot.stepY);
  int const uy = Div256(-h * rot.stepX);
  return {p0, p1, TextCorner{p1.x + ux, p1.y + uy}, TextCorner{x + ux, y + uy}};
}

CFontDraw::Clip CFontDraw::EffectiveClip() const {
  // Clip limits are intersected with the buffer, so the reset value 9999 never reaches past the
  // pixels.
  return {std::max(m_clip.left, 0), std::max(m_clip.top, 0),
          std::min(m_clip.right, int{m_width}), std::min(m_clip.bottom, int{m_height})};
}

void CFontDraw::DrawText(int x, int y, std::string_view text, int angle, int maxWidth) {
  if (!CanDraw()) return;
  if (x < -19 || x >= m_width + 20 || y < -19 || y >= m_height) return;
  RotationRecord const & rot = m_font.rotations[NormaliseAngle(angle)];
  Clip const clip = EffectiveClip();
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  std::int64_t const x256 = std::int64_t{x} * 256;
  std::int64_t const y256 = std::int64_t{y} * 256;
  // The whole text's halo is drawn before any body, so no glyph's halo covers a neighbouring
  // glyph's body.
  if (m_halo) DrawPass(x256, y256, text, rot, maxWidth, true, clip);
  DrawPass(x256, y256, text, rot, maxWidth, false, clip);
}

void CFontDraw::DrawPass(std::int64_t x256, std::int64_t y256, std::string_view text,
                         RotationRecord const & rot, int maxWidth, bool halo, Clip const & clip) {
  std::int64_t penX = x256;
  std::int64_t penY = y256;
  std::int64_t advanced = 0;
  for (char c : text) {
    auto const byte = static_cast<std::uint8_t>(c);
    std::uint16_t const code = (*m_charset)[byte];
    // Bytes the charset leaves at 0 are skipped without advancing.
    if (code == 0) continue;
    bool drawn = false;
    int const advance = AdvanceOf(byte, code, drawn);
    if (advance < 0) continue;
    advanced += advance;
    // Checked after adding: with maxWidth 20 and advances 8, 8, 8, the third glyph brings the
    // total to 24, so only two are drawn.
    if (maxWidth > 0 && advanced > maxWidth) return;
    if (drawn) DrawGlyph(GlyphOf(code), rot, Div256(penX), Div256(penY), halo, clip);
    // Recomputed from the start point rather than summed, so rounding never accumulates along the
    // text.
    penX = x256 + advanced * rot.stepX;
    penY = y256 + advanced * rot.stepY;
  }
}

void CFontDraw::DrawAligned(int x, int y, std::string_view text, int alignment) {
  if (!CanDraw()) return;
  int const width = TextWidth(text);
  if (alignment == 3) DrawText(x - width / 2, y, text);
  else if (alignment == 2) DrawText(x - width, y, text);
}

void CFontDraw::DrawFixed(int x, int y, std::string_view text, int angle) {
  if (!CanDraw()) return;
  if (x < -19 || x >= m_width + 20 || y < -19 || y >= m_height + 20) return;
  RotationRecord const & rot = m_font.rotations[NormaliseAngle(angle)];
  Clip const clip = EffectiveClip();
  if (clip.left >= clip.right || clip.top >= clip.bottom) return;
  std::int64_t advanced = 0;
  for (char c : text) {
    auto const byte = static_cast<std::uint8_t>(c);
    std::uint16_t const code = (*m_charset)[byte];
    std::int64_t shift = 0;
    bool drawn = false;
    // Missing code points give -1 and are not drawn, but they still take a full digit cell below.
    int const advance = code == 0 ? -1 : AdvanceOf(byte, code, drawn);
    if (byte == '.' || byte == ':' || byte == ',' || byte == kBlank)
      shift = m_digitWidth - std::max(advance, 0) - 2;
    if (drawn) {
      std::int64_t const along = advanced + shift;
      int const gx = Div256(std::int64_t{x} * 256 + along * rot.stepX);
      int const gy = Div256(std::int64_t{y} * 256 + along * rot.stepY);
      std::uint32_t const index = GlyphOf(code);
      // Here each glyph gets its halo and then its body before the next glyph is drawn.
      if (m_halo) DrawGlyph(index, rot, gx, gy, true, clip);
      DrawGlyph(index, rot, gx, gy, false, clip);
    }
    advanced += m_digitWidth;
  }
}

void CFontDraw::DrawGlyph(std::uint32_t index, RotationRecord const & rot, int x, int y,
                          bool halo, Clip const & clip) {
  // setOffset picks the glyph set rendered for this angle; quarterTurn then places it on the
  // buffer.
  index += rot.setOffset;
  if (index >= m_font.glyphs.size()) return;
  GlyphRecord const & g = m_font.glyphs[index];
  if (g.width == 0 || g.height == 0) return;
  if (x < -kFarPen || x > m_width + kFarPen || y < -kFarPen || y > m_height + kFarPen) return;
  if (halo) BlendHalo(g, rot.quarterTurn, x, y, clip);
  else BlendBody(g, rot.quarterTurn, x, y, clip);
}

void CFontDraw::BlendBody(GlyphRecord const & g, int q, int x, int y, Clip const & clip) {
  Turn const t = kTurns[q];
  int rowX = 0;
  int rowY = 0;
  Origin(q, x, y, g.offsetX, g.offsetY, rowX, rowY);
  for (int i = 0; i < g.height; ++i, rowX += t.ix, rowY += t.iy) {
    int tx = rowX;
    int ty = rowY;
    for (int j = 0; j < g.width; ++j, tx += t.jx, ty += t.jy) {
      // A 4-bit atlas value maps through kGlyphRamp to Blend's background weight; weights at or
      // above kUntouchedWeight leave the pixel unchanged.
      int const k = kGlyphRamp[m_font.Nibble(g.atlasX + j, g.atlasY + i)];
      if (k >= kUntouchedWeight) continue;
      if (tx < clip.left || tx >= clip.right || ty < clip.top || ty >= clip.bottom) continue;
      std::uint16_t & p = Pixel(tx, ty);
      p = Blend(p, m_text.r, m_text.g, m_text.b, k);
    }
  }
}

void CFontDraw::BlendHalo(GlyphRecord const & g, int q, int x, int y, Clip const & clip) {
  int const mw = g.width + 2;
  int const mh = g.height + 2;
  // Only this glyph's mw × mh block is cleared and used, at row stride mw; LoadFont sized the
  // buffer for the largest glyph.
  std::fill_n(m_haloMask.begin(), std::size_t(mw) * mh, 0);
  for (int i = 0; i < g.height; ++i) {
    for (int j = 0; j < g.width; ++j) {
      // Coverage is inverted: nibble 15 is empty, while nibble 0 adds 15.
      int const c = 15 - m_font.Nibble(g.atlasX + j, g.atlasY + i);
      if (c == 0) continue;
      // The eight neighbours of mask pixel (i + 1, j + 1).
      std::uint8_t * const top = &m_haloMask[std::size_t(i) * mw + j];
      top[0] += c, top[1] += c, top[2] += c;
      top[mw] += c, top[mw + 2] += c;
      top[2 * mw] += c, top[2 * mw + 1] += c, top[2 * mw + 2] += c;
    }
  }
  Turn const t = kTurns[q];
  int rowX = 0;
  int rowY = 0;
  Origin(q, x, y, g.offsetX - 1, g.offsetY - 1, rowX, rowY);
  for (int i = 0; i < mh; ++i, rowX += t.ix, rowY += t.iy) {
    int tx = rowX;
    int ty = rowY;
    for (int j = 0; j < mw; ++j, tx += t.jx, ty += t.jy) {
      // The default strength 6 times a full 120 gives 720, which is capped to 255 and so paints
      // pure edge colour; 6 × 15 = 90 gives weight 165.
      int const strength = m_haloStrength * m_haloMask[std::size_t(i) * mw + j];
      if (strength <= 0) continue;
      if (tx < clip.left || tx >= clip.right || ty < clip.top || ty >= clip.bottom) continue;
      std::uint16_t & p = Pixel(tx, ty);
      p = Blend(p, m_edge.r, m_edge.g, m_edge.b, 255 - std::min(strength, 255));
    }
  }
}

}  // namespace draw
