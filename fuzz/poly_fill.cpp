// Polygons, outlines, lines and discs from arbitrary coordinates (map cells are untrusted):
// byte 0-1 surface size, byte 2 flags, then 16-bit x, y pairs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/bitmap_draw.hpp"
#include "draw/poly_draw.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const * data, std::size_t size) {
  // Width and height come to 1 to 200 pixels.
  if (size < 3) return 0;
  int const width = 1 + data[0] % 200;
  int const height = 1 + data[1] % 200;
  unsigned const flags = data[2];
  // Each point takes 4 bytes, and the leftover bytes are ignored: 14 bytes give 2 points with 3
  // unused.
  std::vector<draw::Point16> points((size - 3) / 4);
  std::memcpy(points.data(), data + 3, points.size() * 4);

  draw::CBitmapDraw surface;
  if (!surface.Allocate(width, height, 16)) return 0;
  draw::CPolyDraw poly;
  poly.SetBuffer(width, height, surface.Data(), 16);
  // Flag bit 0 chooses the polygon fill mode, bit 1 the outline mode, and flags % 3 the line width
  // 1 to 3.
  poly.SetColor(0x123456 * flags);
  poly.FillPolygon(points, (flags & 1) != 0);
  poly.Line().SetWidth(1 + flags % 3);
  poly.DrawOutline(points, (flags & 2) != 0);
  draw::ScanDraw & scan = poly.Scan();
  std::vector<draw::PixelPoint> pixels;
  for (auto const p : points) pixels.push_back({p.x, p.y});
  scan.FillConvex(pixels);
  scan.OutlineConvex(pixels);
  for (auto const p : points) {
    // The radius is 0 to 255.
    scan.Disc(p.x, p.y, (p.x ^ p.y) & 0xFF);
    scan.AntialiasedDiscPart(p.x, p.y, p.y & 0xFF, p.x & 7);
    // Packs x into the high 16 bits and y into the low 16.
    scan.SetPenColorAlpha(static_cast<std::uint32_t>(p.x) << 16 | static_cast<std::uint16_t>(p.y));
    scan.TranslucentSpan(p.y, p.x, p.x + p.y);
    scan.SoftSpan(p.x, p.y, p.x, p.y);
  }
  return 0;
}
