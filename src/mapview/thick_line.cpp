/*
 * Draws thick polylines through a scan-line drawer: each step becomes a quadrilateral offset to
 * both sides of the segment and filled row by row, with discs for start caps, joints and the ends
 * of arrowed steps. Bind must come first to set the drawer and supersampling, then Start sets the
 * pen, width and colour, and LineTo or LineToWithArrows advance the pen. Arrow triangles are only
 * collected into a fixed buffer while stepping, then filled later by DrawArrows. ClearArrows
 * empties that buffer and resets the chevron spacing carried from step to step. Step lengths come
 * from a square-root table for short steps.
 */
#include "mapview/thick_line.hpp"

#include <algorithm>
#include <cmath>

namespace mapview {
namespace {

// Rounds up whenever the fraction reaches 1/16, not at 1/2. For example, i = 17 gives 4.123 and
// becomes 5, while i = 65 gives 8.062, whose fraction is just under 1/16, so it stays 8. The
// largest entry, about 141, fits in int16.
std::array<std::int16_t, kSqrtTableSize> BuildSqrt() {
  std::array<std::int16_t, kSqrtTableSize> t{};
  for (int i = 0; i < kSqrtTableSize; ++i) {
    double const r = std::sqrt(static_cast<double>(i));
    double const whole = std::floor(r);
    t[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(whole + (r - whole >= 1.0 / 16.0 ? 1 : 0));
  }
  return t;
}

// Sub-pixels are quarters of a pixel. Adding 2 before the shift rounds to the nearest pixel with
// halves going up: 5 gives 1, 6 gives 2, and -3 gives -1 with the arithmetic shift.
constexpr int Pixel(std::int64_t subPixel) { return static_cast<int>((subPixel + 2) >> 2); }

}  // namespace

std::array<std::int16_t, kSqrtTableSize> const & SqrtTable() {
  // Built once on the first call; the language makes that first initialisation thread-safe.
  static auto const table = BuildSqrt();
  return table;
}

// Short steps use the table's rounding and longer ones use nearest rounding. For example, (3, 4)
// reads entry 25 and gives 5, while (200, 0) has a square of 40000 and gives llround(200) = 200.
std::int32_t StepLength(std::int64_t dx, std::int64_t dy) {
  std::int64_t const d2 = dx * dx + dy * dy;
  if (d2 < kSqrtTableSize) return SqrtTable()[static_cast<std::size_t>(d2)];
  return static_cast<std::int32_t>(std::llround(std::sqrt(static_cast<double>(d2))));
}

void ThickLine::Bind(draw::ScanDraw * scan, bool supersampling) {
  m_scan = scan;
  m_supersampling = supersampling;
}

void ThickLine::Start(std::int32_t x, std::int32_t y, int width, int mode, bool startCap) {
  m_penX = x;
  m_penY = y;
  // Band offsets by m_w / 128 sub-pixels per side. For example, width 1280 without supersampling
  // gives m_w 5120, an offset of 40 sub-pixels, which is 10 pixels each side.
  m_w = width * (m_supersampling ? 8 : 4);
  m_wide = false;
  // A mode of 0 or below leaves the colour untouched, but m_wide has already been cleared above.
  if (mode > 0) {
    if (m_supersampling) {
      m_wide = mode == 2;
      m_color = m_wide ? 0x440000 : 0x444444;
      if (m_wide) m_w += kWideExtra;
    } else {
      m_color = mode == 2 ? 0x000000 : 0x888888;
    }
    // The wide band is blended over what lies below it.
    if (m_scan != nullptr) m_scan->SetPenColorAlpha(m_wide ? 0x80000000u | m_color : m_color);
  }
  // Runs after the width is final, because CapRadius reads m_w. With m_w 5120 it gives (5152 /
  // 128) >> 2 = 10 pixels, matching the band's half-width.
  if (startCap) DiscAt(x, y, CapRadius());
}

void ThickLine::DiscAt(std::int32_t x, std::int32_t y, int radius) {
  if (m_scan == nullptr || radius < 1) return;
  // Converts to pixels by truncating, unlike the rounding done by Pixel.
  m_scan->Disc(x >> 2, y >> 2, radius);
}

void ThickLine::LineTo(std::int32_t x, std::int32_t y, bool joint) {
  // A zero-length step draws nothing, not even the joint, and leaves the pen where it was.
  if (x == m_penX && y == m_penY) return;
  // The joint disc goes at the old pen position before the band, covering the gap between this
  // band and the previous one. With m_w 5120, JointRadius gives ((5248 / 128) + 2) >> 2 = 10.
  if (joint) DiscAt(m_penX, m_penY, JointRadius());
  Band(m_penX, m_penY, x, y);
  m_penX = x;
  m_penY = y;
}

void ThickLine::LineToWithArrows(std::int32_t x, std::int32_t y, int arrowMode) {
  if (x == m_penX && y == m_penY) return;
  std::int32_t const x0 = m_penX;
  std::int32_t const y0 = m_penY;
  // The band, the end disc and the pen move all happen before arrows are added. Arrows are only
  // stored here; nothing draws them until DrawArrows.
  Band(x0, y0, x, y);
  DiscAt(x, y, CapRadius());
  m_penX = x;
  m_penY = y;
  std::int32_t const dx = x - x0;
  std::int32_t const dy = y - y0;
  std::int32_t const length = StepLength(dx, dy);
  if (length <= 0) return;
  if (arrowMode == 1) Chevrons(x0, y0, dx, dy, length);
  if (arrowMode == 2) OneWayArrow(x0, y0, dx, dy, length);
}

void ThickLine::Band(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  if (m_scan == nullptr) return;
  // Works in 64 bits so that differences and products of 32-bit coordinates cannot overflow.
  std::int64_t const dx = std::int64_t{x1} - x0;
  std::int64_t const dy = std::int64_t{y1} - y0;
  std::int64_t const length = StepLength(dx, dy);
  // Only a zero vector gives length 0, since table entry 0 is 0.
  if (length == 0) return;
  // (ox, -oy) is the segment turned a quarter turn and scaled to m_w / 128. For example, a
  // horizontal step of dx 400 with m_w 5120 gives ox 0 and oy 40, so the corners sit 40 sub-pixels
  // above and below.
  std::int64_t const ox = dy * m_w / (length * 128);
  std::int64_t const oy = dx * m_w / (length * 128);
  // The corners are listed in order around the outline, so FillPolygon walks real edges of a
  // convex quadrilateral.
  std::array<draw::PixelPoint, 4> const q{{{Pixel(x0 + ox), Pixel(y0 - oy)},
                                           {Pixel(x1 + ox), Pixel(y1 - oy)},
                                           {Pixel(x1 - ox), Pixel(y1 + oy)},
                                           {Pixel(x0 - ox), Pixel(y0 + oy)}}};
  FillPolygon(q, m_wide);
}

// A convex polygon, scan line by scan line; blended spans in wide mode.
void ThickLine::FillPolygon(std::span<draw::PixelPoint const> points, bool blend) {
  // Needs a bound drawer; both callers, Band and DrawArrows, check for it.
  int top = points[0].y;
  int bottom = points[0].y;
  for (auto const & p : points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // Rows are clipped to the buffer here; columns are passed on as computed.
  top = std::max(top, 0);
  bottom = std::min(bottom, m_scan->Height() - 1);
  std::size_t const n = points.size();
  // Each row takes the smallest and largest x over the edges that cross it. That makes one span
  // per row, which is right only for convex outlines.
  for (int row = top; row <= bottom; ++row) {
    int left = INT32_MAX;
    int right = INT32_MIN;
    for (std::size_t i = 0; i < n; ++i) {
      draw::PixelPoint const a = points[i];
      draw::PixelPoint const b = points[(i + 1) % n];
      if ((row < a.y && row < b.y) || (row > a.y && row > b.y)) continue;
      // A horizontal edge has no single crossing, so both of its ends count.
      if (a.y == b.y) {
        left = std::min({left, a.x, b.x});
        right = std::max({right, a.x, b.x});
        continue;
      }
      // The product is taken in 64 bits, and the division truncates toward zero.
      int const x = static_cast<int>(a.x + (std::int64_t{b.x} - a.x) * (row - a.y) / (b.y - a.y));
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (left > right) continue;
    if (blend)
      m_scan->TranslucentSpan(row, left, right);
    else
      m_scan->Span(row, left, right);
  }
}

void ThickLine::AddTriangle(draw::PixelPoint a, draw::PixelPoint b, draw::PixelPoint c) {
  // Adds all three points or none, so the buffer holds only whole triangles. With 1498 slots that
  // is at most 499 triangles.
  if (m_arrowCount + 3 > kMaxArrowPoints) return;  // the buffer is full: further arrows dropped
  m_arrows[static_cast<std::size_t>(m_arrowCount++)] = a;
  m_arrows[static_cast<std::size_t>(m_arrowCount++)] = b;
  m_arrows[static_cast<std::size_t>(m_arrowCount++)] = c;
}

// Chevrons every 80 t of running distance; two triangles each, 6 t and 15 t long in units of
// 1/1024 of the direction (unit vector times 1024), kept when the tip is on the buffer.
void ThickLine::Chevrons(std::int32_t x0, std::int32_t y0, std::int32_t dx, std::int32_t dy,
                         std::int32_t length) {
  // The direction is scaled to a length of 1024.
  std::int64_t const ux = std::int64_t{dx} * 1024 / length;
  std::int64_t const uy = std::int64_t{dy} * 1024 / length;
  int const scale = m_supersampling ? 2 : 1;
  std::int64_t const spacing = 80LL * m_arrowSize;
  std::int64_t const stepUnits = m_supersampling ? length / 2 : length;
  std::int64_t const small = 6LL * m_arrowSize * scale;
  std::int64_t const big = 15LL * m_arrowSize * scale;
  // m_runningDistance is the distance since the last chevron, carried across steps. For example,
  // with spacing 320, a running distance of 300 and a step of 100, one chevron falls at 20, and
  // afterwards the running distance becomes (300 + 100) % 320 = 80.
  std::int64_t pos = spacing - m_runningDistance;  // distance into this step of the next one
  while (pos <= stepUnits) {
    std::int64_t const along = m_supersampling ? pos * 2 : pos;
    std::int64_t const tx = x0 + dx * along / length;
    std::int64_t const ty = y0 + dy * along / length;
    draw::PixelPoint const tip{Pixel(tx), Pixel(ty)};
    if (m_scan != nullptr && m_scan->Contains(tip.x, tip.y)) {
      draw::PixelPoint const notch{Pixel(tx - ux * small / 1024), Pixel(ty - uy * small / 1024)};
      // The wings lie big units back along the direction and big units to each side. The notch
      // lies small units straight back, so the two triangles form a chevron with a notch.
      draw::PixelPoint const left{Pixel(tx - (ux + uy) * big / 1024),
                                  Pixel(ty - (uy - ux) * big / 1024)};
      draw::PixelPoint const right{Pixel(tx - (ux - uy) * big / 1024),
                                   Pixel(ty - (uy + ux) * big / 1024)};
      AddTriangle(tip, left, notch);
      AddTriangle(tip, notch, right);
    }
    pos += spacing;
  }
  m_runningDistance = (m_runningDistance + stepUnits) % spacing;
}

// One triangle with its base a quarter of the step from the start: 20 t along, 5 t to each
// side (doubled with supersampling), for steps longer than 149 screen sub-pixels.
void ThickLine::OneWayArrow(std::int32_t x0, std::int32_t y0, std::int32_t dx, std::int32_t dy,
                            std::int32_t length) {
  std::int32_t const screenLength = m_supersampling ? length / 2 : length;
  if (screenLength <= 149) return;
  int const scale = m_supersampling ? 2 : 1;
  std::int64_t const ux = std::int64_t{dx} * 1024 / length;
  std::int64_t const uy = std::int64_t{dy} * 1024 / length;
  // The base is the point a quarter of the way along the step; the tip lies ahead of it along the
  // direction and the wings lie across it.
  std::int64_t const bx = x0 + dx / 4;
  std::int64_t const by = y0 + dy / 4;
  std::int64_t const along = 5LL * m_arrowSize * 4 * scale;
  std::int64_t const across = 5LL * m_arrowSize * scale;
  draw::PixelPoint const tip{Pixel(bx + ux * along / 1024), Pixel(by + uy * along / 1024)};
  draw::PixelPoint const left{Pixel(bx + uy * across / 1024), Pixel(by - ux * across / 1024)};
  draw::PixelPoint const right{Pixel(bx - uy * across / 1024), Pixel(by + ux * across / 1024)};
  AddTriangle(tip, left, right);
}

void ThickLine::DrawArrows(std::uint32_t fill, std::uint32_t second) {
  if (m_scan == nullptr) return;
  m_scan->SetPenColor(fill);
  // The i + 2 < count test takes only whole triangles.
  for (int i = 0; i + 2 < m_arrowCount; i += 3)
    FillPolygon(std::span<draw::PixelPoint const>(&m_arrows[static_cast<std::size_t>(i)], 3), false);
  // The wide mode repeats the triangles as blended spans in the second colour, using the same
  // top-bit form as the band colour in Start. It then restores the pen to `fill`. The buffer is
  // not cleared here; ClearArrows does that.
  if (m_wide) {
    m_scan->SetPenColorAlpha(0x80000000u | (second & 0xFFFFFF));
    for (int i = 0; i + 2 < m_arrowCount; i += 3)
      FillPolygon(std::span<draw::PixelPoint const>(&m_arrows[static_cast<std::size_t>(i)], 3), true);
    m_scan->SetPenColor(fill);
  }
}

}  // namespace mapview
