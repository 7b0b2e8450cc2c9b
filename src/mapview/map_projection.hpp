#pragma once
// The projection state of the map renderer: centre, scale, rotation and the sub-pixel
// fixed-point arithmetic every drawn coordinate goes through.
//
// A plate carrée corrected at the centre latitude: longitude units map linearly to x, latitude
// units to y with a factor larger by 1/cos(centre latitude). Drawing coordinates are sub-pixels
// of the drawing buffer: quarter pixels, eighths of a screen pixel when supersampling (the
// buffer is then twice the screen size). Screen y grows downwards.

#include <array>
#include <cstdint>
#include <optional>

#include "mapdb/map_point.hpp"

namespace mapdb {
class GridDatabase;
}

namespace mapview {

using mapdb::MapPoint;
using mapdb::MapRect;

struct SubPixel {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(SubPixel const &, SubPixel const &) = default;
};

// Sub-pixels to drawing-buffer pixels (arithmetic shift), and the clamp applied to polyline
// coordinates before they are reduced to pixels.
inline constexpr std::int32_t kMaxDrawnSubPixel = 32000;
inline constexpr std::int32_t SubPixelToPixel(std::int32_t v) { return v >> 2; }
inline constexpr std::int32_t ClampSubPixel(std::int32_t v) {
  return v < -kMaxDrawnSubPixel ? -kMaxDrawnSubPixel : v > kMaxDrawnSubPixel ? kMaxDrawnSubPixel : v;
}

// 4500 values round(4096 * sin(i / 10 degrees)): sin(r) is entry r, cos(r) entry r + 900.
using SineTable = std::array<std::int16_t, 4500>;
SineTable const & Sine4096();

// Great-circle distance in metres (radius 6371000 m); 0 where acos gives no number.
double GreatCircleMetres(MapPoint a, MapPoint b);

class MapProjection {
public:
  static constexpr MapPoint kDefaultCentre{0x0130CCCC, 0x02F80000};
  static constexpr double kDefaultScale = 56.0;
  static constexpr double kMinScale = 4.0;
  static constexpr double kZoomInFloor = 5.0;
  static constexpr double kZoomOutCeiling = 8192.0;
  static constexpr int kMaxScaleLevel = 14;
  static constexpr int kRotationSteps = 3600;  // tenths of a degree
  static constexpr double kCellMarginMetres = 2000.0;

  // Default centre and scale, rotation off, a 240 x 320 screen.
  MapProjection();

  // A given centre replaces the centre; a scale other than -1 replaces the scale (at least 4);
  // then everything derived is recomputed.
  void SetView(std::optional<MapPoint> centre, double scale = -1.0);
  void SetScale(double scale) { SetView(std::nullopt, scale); }
  void SetScreenSize(int width, int height);
  void SetSupersampling(bool on);
  void SetRotation(int angleIndex, bool enabled);

  void ZoomIn();
  void ZoomOut();
  // Drags the picture by (dx, dy) screen pixels.
  void PanByPixels(int dx, int dy);
  // Moves the centre by a percentage of the buffer size.
  void MoveByPercent(int px, int py);
  // Centres on the box of two corners at a scale that shows it.
  void Fit(MapPoint a, MapPoint b);

  // Forward transform to sub-pixels; rotated when rotation is on. Integer only.
  SubPixel ToScreen(MapPoint p) const {
    return m_rotationOn ? ToScreenRotated(p) : ToScreenUnrotated(p);
  }
  SubPixel ToScreenUnrotated(MapPoint p) const {
    return {static_cast<std::int32_t>(High32(std::int64_t{p.x} - m_centre.x, m_mx) + m_wq / 2),
            static_cast<std::int32_t>(High32(std::int64_t{m_centre.y} - p.y, m_my) + m_hq / 2)};
  }
  SubPixel ToScreenRotated(MapPoint p) const {
    std::int64_t const x = High32(std::int64_t{p.x} - m_centre.x, m_mx);
    std::int64_t const y = High32(std::int64_t{m_centre.y} - p.y, m_my);
    return {static_cast<std::int32_t>(m_wq / 2 + (m_rotCos * x - m_rotSin * y) / 4096),
            static_cast<std::int32_t>(m_hq / 2 + (m_rotSin * x + m_rotCos * y) / 4096)};
  }
  // Inverse transforms (doubles).
  MapPoint ToMap(SubPixel s) const { return m_rotationOn ? ToMapRotated(s) : ToMapUnrotated(s); }
  MapPoint ToMapUnrotated(SubPixel s) const;
  MapPoint ToMapRotated(SubPixel s) const;
  // Screen pixels to the map (times 4, 8 when supersampling).
  MapPoint PixelToMap(int x, int y) const;

  // The screen rectangle widened by 2000 m on every side: what the cell selection asks the grid
  // database for. With rotation on it also covers the four rotated screen corners.
  MapRect CellSelectionRect() const;
  // Selects the cells of the frame: that rectangle, automatic mode.
  void SelectCells(mapdb::GridDatabase & database) const;

  MapPoint Centre() const { return m_centre; }
  double Scale() const { return m_scale; }
  double CentreCos() const { return m_cos; }
  bool Supersampling() const { return m_supersampling; }
  double SubPixelFactor() const { return m_subPixel; }
  double Kx() const { return m_kx; }
  double Ky() const { return m_ky; }
  std::int64_t Mx() const { return m_mx; }
  std::int64_t My() const { return m_my; }
  int BufferWidthSub() const { return m_wq; }
  int BufferHeightSub() const { return m_hq; }
  int ScreenWidth() const { return m_screenWidth; }
  int ScreenHeight() const { return m_screenHeight; }
  bool RotationOn() const { return m_rotationOn; }
  int RotationIndex() const { return m_rotation; }
  int ScaleLevel() const { return m_level; }
  MapRect ScreenRect() const { return m_screenRect; }
  double MetresPerPixel() const { return m_metresPerPixel; }

  // Scale level of a scale: 0 up to 64, then one more per doubling, at most 14.
  static int ScaleLevelOf(double scale);

private:
  // Bits 32..63 of the 64-bit product, wrapping like the machine multiply it stands for.
  static std::int64_t High32(std::int64_t a, std::int64_t m) {
    auto const p = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) *
                                             static_cast<std::uint64_t>(m));
    return static_cast<std::int32_t>(p >> 32);
  }
  void Recompute();
  int SubPerPixel() const { return m_supersampling ? 8 : 4; }

  MapPoint m_centre = kDefaultCentre;
  double m_scale = kDefaultScale;
  double m_cos = 1.0;
  bool m_supersampling = false;
  double m_subPixel = 0.25;
  double m_kx = 0;
  double m_ky = 0;
  std::int64_t m_mx = 0;
  std::int64_t m_my = 0;
  int m_screenWidth = 240;
  int m_screenHeight = 320;
  int m_wq = 0;
  int m_hq = 0;
  bool m_rotationOn = false;
  int m_rotation = 0;
  std::int64_t m_rotSin = 0;     // sine table entries of the rotation
  std::int64_t m_rotCos = 4096;
  int m_level = 0;
  MapRect m_screenRect{};
  double m_metresPerPixel = 0;
};

}  // namespace mapview
