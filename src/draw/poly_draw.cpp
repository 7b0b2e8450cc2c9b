#include "draw/poly_draw.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "core/message.hpp"

namespace draw {
namespace {

constexpr int kFractionBits = 13;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
constexpr std::int64_t kMaxCrossingX = 32000;

}  // namespace

CPolyDraw::CPolyDraw() {
  m_line.SetWidth(2);
}

bool CPolyDraw::SetBuffer(int width, int height, void * data, int bitsPerPixel) {
  bool ok = m_scan.SetGeometry(width, height, data, bitsPerPixel);
  ok = m_line.SetGeometry(width, height, data, bitsPerPixel) && ok;
  m_width = m_scan.Width();
  m_height = m_scan.Height();
  m_bitsPerPixel = m_scan.BitsPerPixel();
  m_dropped = 0;
  // The last polygon's rows are cleared lazily by the next fill, which measures from its own
  // base: clear them now, or a fill after rebinding would see them as crossings of its own.
  if (m_crossings) {
    for (int t = std::max(m_lowRow, 0); t <= std::min(m_highRow, m_rows - 1); ++t)
      m_crossings[static_cast<std::size_t>(t) * kRowWords] = 0;
  }
  // One row per sub-row of the surface plus the unclipped slack above and below it.
  int const needed = 4 * m_height + 2 * kEdgeSlack + 8;
  if (needed > m_rows || !m_crossings) {
    m_crossings.reset(new (std::nothrow)
                          std::int16_t[static_cast<std::size_t>(needed) * kRowWords]());
    m_rows = m_crossings ? needed : 0;
    if (!m_crossings) {
      core::Warning("Critical Memory allocation error!", "CPolyDraw::SetBuffer()");
      return false;
    }
  }
  m_lowRow = 0;
  m_highRow = -1;
  return ok && m_bitsPerPixel == 16;
}

void CPolyDraw::SetColor(std::uint32_t rgb) {
  m_scan.SetPenColor(rgb);
  m_line.SetPenColor(rgb);
  m_scan.SelectPattern(-1);
}

bool CPolyDraw::SelectPattern(int index) {
  if (index <= 0) return m_scan.SelectPattern(-1);
  return m_scan.SelectPattern(index - 1);
}

std::span<std::int16_t const> CPolyDraw::CrossingRow(int row) const {
  if (!m_crossings || row < 0 || row >= m_rows) return {};
  std::int16_t const * r = m_crossings.get() + static_cast<std::size_t>(row) * kRowWords;
  return {r + 1, static_cast<std::size_t>(r[0])};
}

bool CPolyDraw::PrepareEdge(Edge & e) const {
  std::int64_t const limit = 4 * std::int64_t{m_height};
  bool const far = std::min(e.y0, e.y1) < -kEdgeSlack || std::max(e.y0, e.y1) > limit + kEdgeSlack;
  if (!far || e.y0 == e.y1) return true;
  if ((e.y0 < 0 && e.y1 < 0) || (e.y0 > limit && e.y1 > limit)) return false;
  // Both ends onto rows 0 … limit, x interpolated with 8 fractional bits.
  auto const clip = [&](std::int64_t & x, std::int64_t & y, std::int64_t ox, std::int64_t oy) {
    std::int64_t const edge = y < 0 ? 0 : limit;
    x += ((edge - y) * 256 * (ox - x) / (oy - y)) >> 8;
    y = edge;
  };
  std::int64_t const ox0 = e.x0, oy0 = e.y0;
  if (e.y0 < 0 || e.y0 > limit) clip(e.x0, e.y0, e.x1, e.y1);
  if (e.y1 < 0 || e.y1 > limit) clip(e.x1, e.y1, ox0, oy0);
  return true;
}

void CPolyDraw::Insert(std::int64_t row, std::int16_t x) {
  if (row < 0 || row >= m_rows) {
    ++m_dropped;
    return;
  }
  int const t = static_cast<int>(row);
  std::int16_t * r = m_crossings.get() + static_cast<std::size_t>(t) * kRowWords;
  int count = r[0];
  if (count >= kMaxCrossings) {
    ++m_dropped;
    return;
  }
  while (count > 0 && r[count] > x) {  // r[1 … count] is sorted
    r[count + 1] = r[count];
    --count;
  }
  r[count + 1] = x;
  ++r[0];
  m_lowRow = std::min(m_lowRow, t);
  m_highRow = std::max(m_highRow, t);
}

// Rows from the first end to the second get one crossing each. The first row is left out when
// the previous edge ran the same way, so a vertex inside a monotone chain counts once and a
// peak or valley twice.
void CPolyDraw::EnterEdge(Edge const & e, int & previousDirection) {
  if (e.y0 == e.y1) return;
  int const direction = e.y1 > e.y0 ? 1 : -1;
  std::int64_t const dx = e.x1 - e.x0;
  std::int64_t const dy = std::abs(e.y1 - e.y0);
  std::int64_t const slope = (std::abs(dx) * kOne / dy) * (dx < 0 ? -1 : 1);
  std::int64_t x = e.x0 * kOne + (direction > 0 ? kOne / 2 : 0);
  bool const skipFirst = direction == previousDirection;
  previousDirection = direction;
  std::int64_t row = e.y0 - m_base;
  for (std::int64_t k = 0; k <= dy; ++k, row += direction, x += slope) {
    if (k == 0 && skipFirst) continue;
    Insert(row, static_cast<std::int16_t>(std::clamp(x / kOne, -kMaxCrossingX, kMaxCrossingX)));
  }
}

bool CPolyDraw::FillPolygon(std::span<Point16 const> points, bool quarterPixels) {
  if (points.size() < 3 || !m_crossings || m_bitsPerPixel != 16) return false;
  std::int64_t const scale = quarterPixels ? 1 : 4;
  std::size_t const n = points.size();
  auto const edgeAt = [&](std::size_t i) {
    Point16 const a = points[i];
    Point16 const b = points[(i + 1) % n];
    return Edge{a.x * scale, a.y * scale, b.x * scale, b.y * scale};
  };

  if (!m_originFixed) {
    m_scan.SetPatternOrigin(static_cast<int>(64 - (points[1].x * scale) % 64),
                            static_cast<int>(64 - (points[0].y * scale) % 64));
    m_originFixed = true;
  }

  std::int64_t ymin = std::numeric_limits<std::int64_t>::max();
  for (Point16 const p : points) ymin = std::min<std::int64_t>(ymin, p.y * scale);
  // Every entered end lies at or below -kEdgeSlack (far ends are clipped to row 0).
  m_base = static_cast<int>(std::max<std::int64_t>(ymin, -kEdgeSlack));

  // The vertex rule holds at point 0 as well: the closing edge is point 0's previous edge.
  int previous = 9;
  for (std::size_t i = n; i-- > 0;) {
    Edge e = edgeAt(i);
    if (PrepareEdge(e) && e.y0 != e.y1) {
      previous = e.y1 > e.y0 ? 1 : -1;
      break;
    }
  }
  // The previous polygon's rows are cleared now, so its table stays readable until then.
  for (int t = m_lowRow; t <= m_highRow; ++t)
    m_crossings[static_cast<std::size_t>(t) * kRowWords] = 0;
  m_lowRow = std::numeric_limits<int>::max();
  m_highRow = -1;
  for (std::size_t i = 0; i < n; ++i) {
    Edge e = edgeAt(i);
    if (PrepareEdge(e)) EnterEdge(e, previous);
  }
  if (m_highRow < m_lowRow) {
    m_lowRow = 0;
    m_highRow = -1;
    return false;
  }

  int const lowest = std::max(m_base + m_lowRow, 0);
  int const highest = std::min(m_base + m_highRow, 4 * m_height - 1);
  bool const drawn = lowest <= highest;
  if (drawn) {
    m_scan.ResetAccumulator();
    for (int s = lowest; s <= highest; ++s) {
      std::int16_t const * r = m_crossings.get() + static_cast<std::size_t>(s - m_base) * kRowWords;
      for (int k = 1; k + 1 <= r[0]; k += 2) m_scan.AntialiasedSpan(s, r[k], r[k + 1]);
    }
    m_scan.Flush();
  }
  return drawn;
}

bool CPolyDraw::DrawOutline(std::span<Point16 const> points, bool dashed) {
  if (points.size() < 2) return false;
  bool any = false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    Point16 const a = points[i];
    Point16 const b = points[(i + 1) % points.size()];
    any = m_line.DrawLine(a.x, a.y, b.x, b.y, dashed) || any;
  }
  return any;
}

}  // namespace draw
