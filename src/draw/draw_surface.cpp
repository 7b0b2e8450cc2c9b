/*
 * Implements the DrawSurface pixel buffer: geometry checks, the reader used for loading, pen and
 * fill colours, and copies between surfaces. Each copy first requires the source rectangle to lie
 * wholly inside this surface. It then clips the destination through a Region that moves the source
 * and destination corners together, and finally runs a plain per-format copy or a blend of 32-bit
 * or 16-bit pixels onto a 16-bit destination. Nibble helpers address 4 bpp pixels over the whole
 * buffer rather than per row. Down-sampling and the colour transforms work only on 16-bit RGB565
 * surfaces.
 */
#include "draw/draw_surface.hpp"

#include <algorithm>
#include <cstring>

#include "core/message.hpp"
#include "draw/color.hpp"

namespace draw {
namespace {

// 24 and 32 bpp are both stored as one 32-bit word per pixel, as ByteSize shows.
bool IsWordFormat(int bpp) {
  return bpp == 24 || bpp == 32;
}
bool IsKnownFormat(int bpp) {
  return bpp == 4 || bpp == 8 || bpp == 16 || IsWordFormat(bpp);
}
// Formats that copy plainly onto each other: 24 and 32 are one format.
bool SameCopyFormat(int a, int b) {
  // 8 bpp appears in none of these pairs, so CopyRect does nothing for 8-bit surfaces.
  return (a == 4 && b == 4) || (a == 16 && b == 16) || (IsWordFormat(a) && IsWordFormat(b));
}

// A copy after clipping: source and destination corners and the size.
struct Region {
  int sx, sy, dx, dy, w, h;
};

bool SourceInside(DrawSurface const & s, int sx, int sy, int w, int h) {
  // The sums are taken in 64 bits so that a huge sx + w cannot wrap around and pass the test.
  return s.HasPixels() && w > 0 && h > 0 && sx >= 0 && sy >= 0 &&
         std::int64_t{sx} + w <= s.Width() && std::int64_t{sy} + h <= s.Height();
}

// Clips the destination; false when nothing of the rectangle lands on it.
bool ClipToDestination(DrawSurface const & dst, Region & r) {
  if (!dst.HasPixels()) return false;
  // A negative corner moves the source start right by the same amount and shortens the copy; e.g.
  // dx = −3, w = 10 gives sx + 3, w = 7, dx = 0. When dx ≤ −w nothing lands.
  if (r.dx < 0) {
    if (std::int64_t{r.dx} <= -std::int64_t{r.w}) return false;
    r.sx -= r.dx;
    r.w += r.dx;
    r.dx = 0;
  }
  if (r.dy < 0) {
    if (std::int64_t{r.dy} <= -std::int64_t{r.h}) return false;
    r.sy -= r.dy;
    r.h += r.dy;
    r.dy = 0;
  }
  if (r.dx >= dst.Width() || r.dy >= dst.Height()) return false;
  // Cuts off whatever would run past the right or bottom edge.
  r.w = std::min(r.w, dst.Width() - r.dx);
  r.h = std::min(r.h, dst.Height() - r.dy);
  return r.w > 0 && r.h > 0;
}

std::size_t NibbleIndex(DrawSurface const & s, int x, int y) {
  // The index runs over the whole buffer, not per row, so with an odd width rows share a byte; for
  // width 3, pixel (0, 1) is index 3, the low nibble of byte 1.
  return static_cast<std::size_t>(y) * s.Width() + x;
}
unsigned GetNibble(DrawSurface const & s, int x, int y) {
  std::size_t const i = NibbleIndex(s, x, y);
  std::uint8_t const b = s.Data()[i / 2];
  return i % 2 == 0 ? b >> 4 : b & 0x0F;
}
void SetNibble(DrawSurface const & s, int x, int y, unsigned v) {
  std::size_t const i = NibbleIndex(s, x, y);
  std::uint8_t & b = s.Data()[i / 2];
  // Even indices take the high nibble and odd ones the low nibble, leaving the neighbouring pixel
  // in the same byte unchanged.
  b = i % 2 == 0 ? static_cast<std::uint8_t>((b & 0x0F) | (v << 4))
                 : static_cast<std::uint8_t>((b & 0xF0) | (v & 0x0F));
}

void PlainCopy(DrawSurface const & src, DrawSurface const & dst, Region const & r) {
  int const bpp = src.BitsPerPixel();
  for (int y = 0; y < r.h; ++y) {
    if (bpp == 4) {
      for (int x = 0; x < r.w; ++x)
        SetNibble(dst, r.dx + x, r.dy + y, GetNibble(src, r.sx + x, r.sy + y));
    } else if (bpp == 16) {
      // memmove tolerates row spans that overlap in memory; 24 and 32 bpp fall through to the
      // 32-bit branch.
      std::memmove(dst.Row16(r.dy + y) + r.dx, src.Row16(r.sy + y) + r.sx, r.w * 2u);
    } else {
      std::memmove(dst.Row32(r.dy + y) + r.dx, src.Row32(r.sy + y) + r.sx, r.w * 4u);
    }
  }
}

// 8-bit channels of an RGB565 pixel, the low bits zero.
struct Rgb8 {
  unsigned r, g, b;
};
Rgb8 Expand(std::uint16_t p) {
  // Shifting fills the top of each 8-bit channel, so a full 5-bit value of 31 expands to 248, not
  // 255.
  return {Red5(p) << 3, Green6(p) << 2, Blue5(p) << 3};
}
Rgb8 Channels(std::uint32_t argb) {
  return {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
}
// (d × dw + s × sw) ÷ 256 per 8-bit channel, packed to RGB565.
std::uint16_t Blend8(Rgb8 d, unsigned dw, Rgb8 s, unsigned sw) {
  // dw and sw sum to 255 or 256 at the call sites, so the result stays within 8 bits per channel.
  std::uint32_t const r = (d.r * dw + s.r * sw) / 256;
  std::uint32_t const g = (d.g * dw + s.g * sw) / 256;
  std::uint32_t const b = (d.b * dw + s.b * sw) / 256;
  return Rgb565(r << 16 | g << 8 | b);
}

}  // namespace

DrawSurface::DrawSurface(std::string_view nameTag) {
  // At most 12 characters are copied, which keeps the 13th byte zero so NameTag ends there; longer
  // tags are cut.
  std::size_t const n = std::min(nameTag.size(), m_nameTag.size() - 1);
  std::memcpy(m_nameTag.data(), nameTag.data(), n);
}

std::size_t DrawSurface::ByteSize(int width, int height, int bitsPerPixel) {
  std::size_t const pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  switch (bitsPerPixel) {
    // Two pixels per byte, rounded up: 3 × 3 = 9 pixels needs 5 bytes.
    case 4: return (pixels + 1) / 2;
    case 8: return pixels;
    case 16: return pixels * 2;
    case 24:
    case 32: return pixels * 4;
    default: return 0;
  }
}

void DrawSurface::Clear() {
  m_width = m_height = m_bitsPerPixel = 0;
  m_data = nullptr;
}

bool DrawSurface::SetGeometry(int width, int height, void * data, int bitsPerPixel) {
  // A zero-sized surface may have no pixels; any rejection empties the surface, dropping the old
  // geometry. The 32767 bound keeps the 16-bit casts below exact.
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      !IsKnownFormat(bitsPerPixel) || (data == nullptr && width > 0 && height > 0)) {
    Clear();
    return false;
  }
  m_width = static_cast<std::int16_t>(width);
  m_height = static_cast<std::int16_t>(height);
  m_bitsPerPixel = static_cast<std::int16_t>(bitsPerPixel);
  m_data = static_cast<std::uint8_t *>(data);
  return true;
}

bool DrawSurface::Create(int width, int height, void * data, int bitsPerPixel, std::uint32_t aux) {
  bool const ok = SetGeometry(width, height, data, bitsPerPixel);
  // The auxiliary value is stored even when the geometry is rejected.
  m_aux = aux;
  return ok;
}

void DrawSurface::AttachReader(core::FileLib * reader) {
  // A caller's reader replaces and frees any own reader; with none given, an own reader is created
  // once and then reused.
  if (reader != nullptr) {
    m_reader = reader;
    m_ownReader.reset();
    return;
  }
  if (!m_ownReader) m_ownReader = std::make_unique<core::FileLib>(NameTag());
  m_reader = m_ownReader.get();
}

core::FileLib & DrawSurface::Reader() {
  // Created lazily on the first use when nothing was attached.
  if (m_reader == nullptr) AttachReader();
  return *m_reader;
}

void DrawSurface::SetPenColor(std::uint32_t rgb) {
  m_pen565 = Rgb565(rgb);
  m_penRed = static_cast<std::uint8_t>(rgb >> 16);
  m_penGreen = static_cast<std::uint8_t>(rgb >> 8);
  m_penBlue = static_cast<std::uint8_t>(rgb);
}

void DrawSurface::SetFillColor(std::uint32_t rgb) {
  m_fill565 = Rgb565(rgb);
  m_fillRed = static_cast<std::uint8_t>(rgb >> 16);
  m_fillGreen = static_cast<std::uint8_t>(rgb >> 8);
  m_fillBlue = static_cast<std::uint8_t>(rgb);
}

void DrawSurface::SetPenColorAlpha(std::uint32_t argb) {
  SetPenColor(argb & 0xFFFFFF);
  m_penAlpha = static_cast<std::uint8_t>(argb >> 24);
  // Alpha 0 gives weight 255; e.g. alpha 0x40 gives weight 191 and, for red 200, a red term of 191
  // × 200 = 38200.
  m_penWeight = 255u - m_penAlpha;
  m_penRedTerm = m_penWeight * m_penRed;
  m_penGreenTerm = m_penWeight * m_penGreen;
  m_penBlueTerm = m_penWeight * m_penBlue;
}

std::uint32_t DrawSurface::PixelAt(int x, int y) const {
  if (!HasPixels() || !Contains(x, y)) return 0;
  switch (m_bitsPerPixel) {
    case 4: return GetNibble(*this, x, y);
    case 8: return m_data[static_cast<std::size_t>(y) * m_width + x];
    case 16: return Row16(y)[x];
    // 24 and 32 bpp both read a whole 32-bit word.
    default: return Row32(y)[x];
  }
}

void DrawSurface::CopyRect(int sx, int sy, int w, int h, DrawSurface & dst, int dx, int dy) const {
  if (!SourceInside(*this, sx, sy, w, h)) return;
  Region r{sx, sy, dx, dy, w, h};
  if (!ClipToDestination(dst, r)) return;
  if (SameCopyFormat(m_bitsPerPixel, dst.m_bitsPerPixel)) {
    PlainCopy(*this, dst, r);
    return;
  }
  // Beyond equal formats only 24/32 → 16 is handled. Alpha 0 leaves the destination pixel, 0xFF
  // writes it, and anything between blends with weights 255 − a and a.
  if (!IsWordFormat(m_bitsPerPixel) || dst.m_bitsPerPixel != 16) return;
  for (int y = 0; y < r.h; ++y) {
    std::uint32_t const * in = Row32(r.sy + y) + r.sx;
    std::uint16_t * out = dst.Row16(r.dy + y) + r.dx;
    for (int x = 0; x < r.w; ++x) {
      std::uint32_t const s = in[x];
      unsigned const a = s >> 24;
      if (a == 0xFF)
        out[x] = Rgb565(s);
      else if (a != 0)
        out[x] = Blend8(Expand(out[x]), 255 - a, Channels(s), a);
    }
  }
}

void DrawSurface::CopyWithOpacity(int sx, int sy, int w, int h, DrawSurface & dst, int dx, int dy,
                                  int opacity) const {
  // Below 15 bits excludes the 4 and 8 bpp sources.
  if (m_bitsPerPixel < 15 || dst.m_bitsPerPixel != 16) return;
  if (!SourceInside(*this, sx, sy, w, h)) return;
  Region r{sx, sy, dx, dy, w, h};
  if (!ClipToDestination(dst, r)) return;
  unsigned const g = static_cast<unsigned>(std::clamp(opacity, 0, 100));
  if (m_bitsPerPixel == 16) {
    // The key is read at the requested corner (sx, sy) before clipping, not at the clipped one.
    std::uint16_t const key = Row16(sy)[sx];
    // Scales 0–100 to 0–64: opacity 100 gives 64 and opacity 50 gives 32.
    unsigned const b = g * 10000 / 15625;  // 0–64
    for (int y = 0; y < r.h; ++y) {
      std::uint16_t const * in = Row16(r.sy + y) + r.sx;
      std::uint16_t * out = dst.Row16(r.dy + y) + r.dx;
      for (int x = 0; x < r.w; ++x)
        if (in[x] != key) out[x] = Mix565(in[x], out[x], b, 64);
    }
    return;
  }
  if (!IsWordFormat(m_bitsPerPixel)) return;
  // Scales 0–100 to 0–256: opacity 100 gives 256 and opacity 50 gives 128.
  unsigned const weight = g * 256 / 100;
  for (int y = 0; y < r.h; ++y) {
    std::uint32_t const * in = Row32(r.sy + y) + r.sx;
    std::uint16_t * out = dst.Row16(r.dy + y) + r.dx;
    for (int x = 0; x < r.w; ++x) {
      std::uint32_t const s = in[x];
      unsigned const a = s >> 24;
      // Nearly opaque pixels at full opacity are written directly without blending.
      if (a >= 0xFE && weight == 256) {
        out[x] = Rgb565(s);
        continue;
      }
      // Pixel alpha scaled by the opacity; at full opacity, a = 0x80 gives e = 128, an even mix
      // with the destination.
      unsigned const e = weight * a / 256;
      out[x] = Blend8(Expand(out[x]), 256 - e, Channels(s), e);
    }
  }
}

void DrawSurface::CopyWithColorKey(int sx, int sy, int w, int h, DrawSurface & dst, int dx,
                                   int dy) const {
  if (!SameCopyFormat(m_bitsPerPixel, dst.m_bitsPerPixel)) return;
  // Checking the destination rectangle with the same test makes both rectangles fit wholly, since
  // no clipping follows.
  if (!SourceInside(*this, sx, sy, w, h) || !SourceInside(dst, dx, dy, w, h)) return;
  std::uint32_t const key = PixelAt(sx, sy);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t const p = PixelAt(sx + x, sy + y);
      if (p == key) continue;
      // Pixels that differ from the corner colour are written in their own format; 24 and 32 bpp
      // share the word branch.
      if (m_bitsPerPixel == 4)
        SetNibble(dst, dx + x, dy + y, p);
      else if (m_bitsPerPixel == 16)
        dst.Row16(dy + y)[dx + x] = static_cast<std::uint16_t>(p);
      else
        dst.Row32(dy + y)[dx + x] = p;
    }
  }
}

void DrawSurface::AntialiasW(DrawSurface & dst) const {
  if (!dst.HasPixels()) {
    core::Warning("CBitmapDraw::AntialiasW(), 0001");
    return;
  }
  // Odd sizes drop the last column or row, since both halve by integer division.
  int const outW = m_width / 2;
  int const outH = m_height / 2;
  if (!HasPixels() || m_bitsPerPixel != 16 || dst.m_bitsPerPixel != 16 || dst.m_width < outW ||
      dst.m_height < outH)
    return;
  for (int y = 0; y < outH; ++y) {
    // Each row is read as bytes so that two 16-bit pixels can be loaded as one 32-bit word; its
    // two halves are pixels 2x and 2x + 1.
    auto const * upper = reinterpret_cast<std::uint8_t const *>(Row16(2 * y));
    auto const * lower = reinterpret_cast<std::uint8_t const *>(Row16(2 * y + 1));
    std::uint16_t * out = dst.Row16(y);
    for (int x = 0; x < outW; ++x) {
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, upper + 4 * x, 4);  // two pixels per load
      std::memcpy(&b, lower + 4 * x, 4);
      auto const h1 =
          Average565(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(a >> 16));
      auto const h2 =
          Average565(static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(b >> 16));
      // Each output pixel averages the two horizontal pairs of the 2 × 2 block.
      out[x] = Average565(h1, h2);
    }
  }
}

std::uint16_t TransformPixel(std::uint16_t p, int type) {
  // Types 1 to 5 weigh the channels of the inverted pixel, so dark input gives a bright result.
  std::uint32_t const n = static_cast<std::uint16_t>(~p);
  std::uint32_t const r = n >> 11, g = (n >> 6) & 0x1F, b = n & 0x1F;
  std::uint32_t l = 0;
  std::uint32_t result = p;
  switch (type) {
    case 1:
      l = (16 * r + 8 * g + 8 * b) >> 2;
      result = (l >> 6) | (((l & 0x3F0) | (l >> 3) << 10) << 1);
      break;
    case 2:
      l = (16 * g + 8 * r + 8 * b) >> 2;
      result = (l >> 5) | (((l & 0xFC) | (l >> 4) << 8) << 3);
      break;
    case 3:
      l = (16 * r + 16 * g + 16 * b) >> 2;
      result = (l >> 4) | (((l & 0x3F0) | (l & 0xFFC0) << 4) << 1);
      break;
    case 4:
      l = (16 * g + 8 * r + 8 * b) >> 2;
      result = (l >> 6) | (((l & 0xFC) | (l >> 3) << 8) << 3);
      break;
    case 5:
      l = (16 * r + 8 * g + 8 * b) >> 2;
      result = (l >> 4) * 32 + (l >> 3) * 2049;
      break;
    case 6: {
      std::uint32_t const bright = Green6(p) + 2 * Red5(p) + 2 * Blue5(p) + 50;
      // Multiplying by 2049 writes the same 5-bit value into red (× 2048) and blue (× 1), and × 32
      // puts the other value into green. For white, bright = 63 + 62 + 62 + 50 = 237, which puts
      // 59 in green and 29 in red and blue.
      result = (bright >> 2) * 32 + (bright >> 3) * 2049;
      break;
    }
    // Halves every channel; masking with 0x7BEF drops the bit that shifts into the next field, so
    // white 0xFFFF becomes 0x7BEF.
    case 7: result = (p >> 1) & 0x7BEF; break;
    // Adds the complement of each halved channel, moving every channel about halfway toward full;
    // a 5-bit channel c becomes c + 15 − c / 2, so 0 becomes 15 and 31 stays 31.
    case 8: result = p + (0x7BEF & ~static_cast<std::uint32_t>(p >> 1)); break;
    default: break;
  }
  return static_cast<std::uint16_t>(result);
}

void DrawSurface::ColorTransform(int type) {
  // Out-of-range types and non-16-bit surfaces are left untouched.
  if (!HasPixels() || m_bitsPerPixel != 16 || type < 1 || type > 8) return;
  for (int y = 0; y < m_height; ++y) {
    std::uint16_t * row = Row16(y);
    for (int x = 0; x < m_width; ++x) row[x] = TransformPixel(row[x], type);
  }
}

}  // namespace draw
