#include "draw/line_draw.hpp"

#include <algorithm>
#include <cstdlib>

namespace draw {

LineDraw::LineDraw() : DrawSurface("draw.line") {}

bool LineDraw::SetGeometry(int width, int height, void * data, int bitsPerPixel) {
  bool const ok = DrawSurface::SetGeometry(width, height, data, bitsPerPixel);
  m_clipLeft = kClipMargin;
  m_clipTop = kClipMargin;
  m_clipRight = Width() - kClipMargin;
  m_clipBottom = Height() - kClipMargin;
  return ok;
}

void LineDraw::SetWidth(int width) {
  m_lineWidth = std::clamp(width, 1, 3);
}

bool LineDraw::Inside(std::int64_t x, std::int64_t y) const {
  return x >= m_clipLeft && x <= m_clipRight && y >= m_clipTop && y <= m_clipBottom;
}

// Moves (x, y) along the line towards (ox, oy) onto the rectangle's edges, with 8 fractional
// bits for the interpolated coordinate.
bool LineDraw::MoveOntoRectangle(std::int64_t & x, std::int64_t & y, std::int64_t ox,
                                 std::int64_t oy) const {
  // Products of two 33-bit distances and 256 need more than 64 bits.
  auto const step = [](std::int64_t distance, std::int64_t across, std::int64_t along) {
    return static_cast<std::int64_t>((static_cast<__int128>(distance) * across * 256 / along) >> 8);
  };
  auto const moveToX = [&](std::int64_t edge) {
    if (ox == x) return;
    y += step(edge - x, oy - y, ox - x);
    x = edge;
  };
  auto const moveToY = [&](std::int64_t edge) {
    if (oy == y) return;
    x += step(edge - y, ox - x, oy - y);
    y = edge;
  };
  if (x < m_clipLeft)
    moveToX(m_clipLeft);
  else if (x > m_clipRight)
    moveToX(m_clipRight);
  if (y < m_clipTop)
    moveToY(m_clipTop);
  else if (y > m_clipBottom)
    moveToY(m_clipBottom);
  return Inside(x, y);
}

bool LineDraw::Clip(std::int64_t & x0, std::int64_t & y0, std::int64_t & x1,
                    std::int64_t & y1) const {
  bool const in0 = Inside(x0, y0);
  bool const in1 = Inside(x1, y1);
  if (in0 && in1) return true;
  if ((x0 < m_clipLeft && x1 < m_clipLeft) || (x0 > m_clipRight && x1 > m_clipRight) ||
      (y0 < m_clipTop && y1 < m_clipTop) || (y0 > m_clipBottom && y1 > m_clipBottom))
    return false;
  std::int64_t const ox0 = x0, oy0 = y0;
  if (!in0 && !MoveOntoRectangle(x0, y0, x1, y1)) return false;
  if (!in1 && !MoveOntoRectangle(x1, y1, ox0, oy0)) return false;
  return true;
}

bool LineDraw::DrawLine(int x0, int y0, int x1, int y1, bool dashed) {
  if (!HasPixels() || BitsPerPixel() != 16) return false;
  std::int64_t ax = x0, ay = y0, bx = x1, by = y1;
  if (!Clip(ax, ay, bx, by)) return false;
  Rasterise(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by),
            dashed);
  return true;
}

// Steps the major direction one pixel at a time from the first end to the second; an error
// term that gains |minor| + 1 per pixel and loses |major| + 1 per minor step spreads the minor
// steps into runs of equal length and ends exactly on the second end.
void LineDraw::Rasterise(int x0, int y0, int x1, int y1, bool dashed) {
  int const dx = x1 - x0;
  int const dy = y1 - y0;
  int const adx = std::abs(dx);
  int const ady = std::abs(dy);
  int const sx = dx < 0 ? -1 : 1;
  int const sy = dy < 0 ? -1 : 1;
  bool const steep = ady > adx;
  int const major = steep ? ady : adx;
  int const minor = steep ? adx : ady;
  // Width 3: sides left and right of a steep line (|dx| × 256 ÷ |dy| ≤ 256), else above and
  // below. Width 2: the neighbour across the line, in the line's own minor direction.
  bool const sidesLeftRight = ady != 0 && adx * 256 / ady <= 256;
  int x = x0;
  int y = y0;
  int error = 0;
  for (int i = 0; i <= major; ++i) {
    std::uint16_t pen = m_pen565;
    std::uint16_t centre = m_fill565;
    if (dashed) {
      bool const on = m_lineWidth == 2 ? (m_dashCounter & m_dashMask) != 0
                                       : (m_dashCounter & m_dashMask) == m_dashMask;
      pen = centre = on ? m_pen565 : m_fill565;
      ++m_dashCounter;
    }
    switch (m_lineWidth) {
      case 1: Put(x, y, pen); break;
      case 2:
        Put(x, y, pen);
        if (steep)
          Put(x + sx, y, pen);
        else
          Put(x, y + sy, pen);
        break;
      default:
        Put(x, y, centre);
        if (sidesLeftRight) {
          Put(x - 1, y, pen);
          Put(x + 1, y, pen);
        } else {
          Put(x, y - 1, pen);
          Put(x, y + 1, pen);
        }
        break;
    }
    error += minor + 1;
    if (error >= major + 1) {
      error -= major + 1;
      if (steep)
        x += sx;
      else
        y += sy;
    }
    if (steep)
      y += sy;
    else
      x += sx;
  }
}

}  // namespace draw
