#pragma once
// The line drawer: lines of width 1, 2 or 3 on a 16-bit surface, solid or dashed, clipped to a
// rectangle 3 pixels inside the surface so that the wider lines never leave it.

#include <cstdint>

#include "draw/draw_surface.hpp"

namespace draw {

class LineDraw : public DrawSurface {
 public:
  static constexpr int kClipMargin = 3;
  static constexpr std::uint16_t kDefaultDashMask = 16;

  LineDraw();
  bool SetGeometry(int width, int height, void * data, int bitsPerPixel) override;

  // 1: pen pixels; 2: each pixel doubled across the line; 3: a fill-coloured centre with pen
  // sides (a road with its border in one pass).
  void SetWidth(int width);
  int LineWidth() const { return m_lineWidth; }
  // Dashed lines pick pen or fill colour from the running counter masked by this; the counter
  // runs on from one line to the next until reset.
  void SetDashMask(std::uint16_t mask) { m_dashMask = mask; }
  void ResetDashCounter() { m_dashCounter = 0; }
  std::uint16_t DashCounter() const { return m_dashCounter; }

  // Pixel coordinates; false when the line was clipped away entirely.
  bool DrawLine(int x0, int y0, int x1, int y1, bool dashed);

 private:
  bool Inside(std::int64_t x, std::int64_t y) const;
  bool Clip(std::int64_t & x0, std::int64_t & y0, std::int64_t & x1, std::int64_t & y1) const;
  bool MoveOntoRectangle(std::int64_t & x, std::int64_t & y, std::int64_t ox,
                         std::int64_t oy) const;
  void Put(int x, int y, std::uint16_t color) {
    if (Contains(x, y)) Row16(y)[x] = color;
  }
  void Rasterise(int x0, int y0, int x1, int y1, bool dashed);

  int m_lineWidth = 1;
  std::uint16_t m_dashMask = kDefaultDashMask;
  std::uint16_t m_dashCounter = 0;
  int m_clipLeft = 0, m_clipTop = 0, m_clipRight = -1, m_clipBottom = -1;
};

}  // namespace draw
