#pragma once
// The thick-line drawer: bands of any width drawn as filled quadrilaterals with round joints
// and start caps, and direction arrows collected along the way (chevrons along a route,
// one-way arrows on roads) and filled at the end. Positions are sub-pixels of the drawing
// buffer; widths are the caller's value c, a band of c / 128 screen pixels on each side.

#include <array>
#include <cstdint>
#include <span>

#include "draw/scan_draw.hpp"

namespace mapview {

// 20000 entries: entry i = floor(sqrt(i)), plus one when the fraction is at least 1/16.
inline constexpr int kSqrtTableSize = 20000;
std::array<std::int16_t, kSqrtTableSize> const & SqrtTable();
// Length of a step in sub-pixels: the table below 20000, else the rounded square root.
std::int32_t StepLength(std::int64_t dx, std::int64_t dy);

class ThickLine {
public:
  static constexpr int kMaxArrowPoints = 1498;
  static constexpr int kWideExtra = 1200;

  // Draws on `scan` (discs and spans in its pen colour; its pattern must be off).
  void Bind(draw::ScanDraw * scan, bool supersampling);

  // Width value W, band colour by mode m (m <= 0 keeps the current colour), optional start cap.
  void Start(std::int32_t x, std::int32_t y, int width, int mode, bool startCap);
  // Band from the pen to (x, y); with `joint` a disc at the pen first.
  void LineTo(std::int32_t x, std::int32_t y, bool joint);
  // Band with a disc at (x, y), then arrows: mode 1 chevrons, mode 2 a one-way arrow.
  void LineToWithArrows(std::int32_t x, std::int32_t y, int arrowMode);
  // Fills every collected triangle in `fill` (blended in `second` too in wide mode).
  void DrawArrows(std::uint32_t fill, std::uint32_t second);

  void ClearArrows() {
    m_arrowCount = 0;
    m_runningDistance = 0;
  }
  void SetArrowSize(int t) { m_arrowSize = t; }
  int ArrowPointCount() const { return m_arrowCount; }
  std::span<draw::PixelPoint const> ArrowPoints() const {
    return {m_arrows.data(), static_cast<std::size_t>(m_arrowCount)};
  }
  int WidthValue() const { return m_w; }
  bool WideMode() const { return m_wide; }
  std::int32_t PenX() const { return m_penX; }
  std::int32_t PenY() const { return m_penY; }

  // Radii in pixels of the start cap (and the end disc of arrowed steps) and of joints.
  int CapRadius() const { return ((m_w + 32) / 128) >> 2; }
  int JointRadius() const { return ((m_w + 128) / 128 + 2) >> 2; }

private:
  void Band(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  void FillPolygon(std::span<draw::PixelPoint const> points, bool blend);
  void AddTriangle(draw::PixelPoint a, draw::PixelPoint b, draw::PixelPoint c);
  void Chevrons(std::int32_t x0, std::int32_t y0, std::int32_t dx, std::int32_t dy,
                std::int32_t length);
  void OneWayArrow(std::int32_t x0, std::int32_t y0, std::int32_t dx, std::int32_t dy,
                   std::int32_t length);
  void DiscAt(std::int32_t x, std::int32_t y, int radius);

  draw::ScanDraw * m_scan = nullptr;
  bool m_supersampling = false;
  std::int32_t m_penX = 0;
  std::int32_t m_penY = 0;
  int m_w = 0;
  bool m_wide = false;
  std::uint32_t m_color = 0;
  std::array<draw::PixelPoint, kMaxArrowPoints> m_arrows{};
  int m_arrowCount = 0;
  std::int64_t m_runningDistance = 0;
  int m_arrowSize = 4;
};

}  // namespace mapview
