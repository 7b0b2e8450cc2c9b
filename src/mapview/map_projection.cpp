/*
 * Keeps the map's view state and converts between map units and drawing-buffer sub-pixels. Setters
 * store the centre, scale, screen size or supersampling flag and then call Recompute. Recompute
 * refreshes the per-axis factors and their fixed-point multipliers for the integer forward
 * transform, the buffer size in sub-pixels, the scale level, the unrotated screen rectangle and
 * metres per pixel. SetRotation only stores the flag, the angle and its sine table entries, which
 * the rotated transforms read at call time. CellSelectionRect widens the screen rectangle, and
 * SelectCells hands the result to the grid database.
 */
#include "mapview/map_projection.hpp"

#include <algorithm>
#include <cmath>

#include "mapdb/grid_database.hpp"
#include "mapdb/latitude_band_table.hpp"

namespace mapview {
namespace {

constexpr double kRadiansPerUnit = 1.664475681299524e-08;  // pi / 180 / 2^20
constexpr double kEarthRadiusM = 6371000.0;
constexpr double kDegreesPerMetre = 8.993216059187304e-06;
constexpr double kTwo32 = 4294967296.0;

// NaN becomes 0; other values are clamped into the int32 range and then truncated toward zero, so
// -2.7 gives -2.
std::int32_t TruncUnits(double v) {
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Turns a units-per-sub-pixel factor into a 32.32 multiplier, so that High32(d, m) approximates d
// / k: k = 14 (scale 56 at quarter pixels) gives m = 306783378. A zero or tiny k yields an
// infinite or huge quotient, which is capped so the conversion to int64 stays in range.
std::int64_t FixedMultiplier(double k) {
  double const m = std::trunc(kTwo32 / k);
  return static_cast<std::int64_t>(std::min(m, 9.0e18));
}

// The 4500 entries cover 0 to 449.9 degrees, so the cosine of any rotation index up to 3599 can be
// read as entry index + 900 without wrapping.
SineTable BuildSine() {
  SineTable t{};
  for (std::size_t i = 0; i < t.size(); ++i)
    t[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(i / 10.0 * M_PI / 180.0)));
  return t;
}

}  // namespace

// Built once on first use and shared by every projection.
SineTable const & Sine4096() {
  static SineTable const table = BuildSine();
  return table;
}

double GreatCircleMetres(MapPoint a, MapPoint b) {
  double const lat1 = a.y * kRadiansPerUnit;
  double const lat2 = b.y * kRadiansPerUnit;
  double const dlon = (static_cast<double>(b.x) - a.x) * kRadiansPerUnit;
  double const d = kEarthRadiusM * std::acos(std::sin(lat1) * std::sin(lat2) +
                                             std::cos(lat1) * std::cos(lat2) * std::cos(dlon));
  // Rounding can push the acos argument just above 1 for equal or very close points, which gives
  // NaN; that case reports 0.
  return std::isnan(d) ? 0.0 : d;
}

MapProjection::MapProjection() { Recompute(); }

void MapProjection::SetView(std::optional<MapPoint> centre, double scale) {
  if (centre) m_centre = *centre;
  // -1 leaves the scale unchanged; NaN and anything below kMinScale become kMinScale.
  if (scale != -1.0) m_scale = std::isnan(scale) ? kMinScale : std::max(scale, kMinScale);
  Recompute();
}

void MapProjection::SetScreenSize(int width, int height) {
  // The lower bound of 1 keeps the divisions by screen width and height in Recompute and Fit
  // finite.
  m_screenWidth = std::clamp(width, 1, 16384);
  m_screenHeight = std::clamp(height, 1, 16384);
  Recompute();
}

void MapProjection::SetSupersampling(bool on) {
  m_supersampling = on;
  Recompute();
}

void MapProjection::SetRotation(int angleIndex, bool enabled) {
  int const r = angleIndex % kRotationSteps;
  // The C++ remainder keeps the sign, so -10 becomes 3590. Rotation changes do not call Recompute.
  m_rotation = r < 0 ? r + kRotationSteps : r;
  m_rotationOn = enabled;
  m_rotSin = Sine4096()[m_rotation];
  m_rotCos = Sine4096()[m_rotation + 900];
}

void MapProjection::ZoomIn() {
  // Scales by two thirds and truncates, so 56 becomes 37. At 5 or below the scale stays, and
  // SetView still recomputes.
  if (m_scale > kZoomInFloor) m_scale = std::trunc(m_scale * 2 / 3);
  SetView(std::nullopt, m_scale);
}

void MapProjection::ZoomOut() {
  // Scales by one and a half and truncates, so 56 becomes 84; this happens only below the ceiling.
  if (m_scale < kZoomOutCeiling) m_scale = std::trunc(m_scale * 15 * 0.1);
  SetView(std::nullopt, m_scale);
}

void MapProjection::PanByPixels(int dx, int dy) {
  std::int64_t const step = SubPerPixel();
  // The new centre is the map point under the buffer centre, moved against the drag. With dx = 10
  // and no supersampling it lies 40 sub-pixels left of centre, so the picture moves right.
  SubPixel const s{static_cast<std::int32_t>(std::clamp<std::int64_t>(
                       m_wq / 2 - step * dx, INT32_MIN, INT32_MAX)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(
                       m_hq / 2 - step * dy, INT32_MIN, INT32_MAX))};
  SetView(ToMap(s));
}

void MapProjection::MoveByPercent(int px, int py) {
  // px = 10 makes the new centre the point a tenth of the buffer width right of the current
  // centre.
  SubPixel const s{static_cast<std::int32_t>(std::clamp<std::int64_t>(
                       m_wq / 2 + std::int64_t{px} * m_wq / 100, INT32_MIN, INT32_MAX)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(
                       m_hq / 2 + std::int64_t{py} * m_hq / 100, INT32_MIN, INT32_MAX))};
  SetView(ToMap(s));
}

void MapProjection::Fit(MapPoint a, MapPoint b) {
  MapRect r = MapRect::Empty();
  r.Extend(a);
  r.Extend(b);
  auto const mid = [](std::int32_t lo, std::int32_t hi) {
    // The sum is taken in 64 bits so two large coordinates cannot overflow.
    return static_cast<std::int32_t>((std::int64_t{lo} + hi) / 2);
  };
  MapPoint const centre{mid(r.minX, r.maxX), mid(r.minY, r.maxY)};
  double const widthM = GreatCircleMetres({r.minX, centre.y}, {r.maxX, centre.y});
  double const heightM = GreatCircleMetres({centre.x, r.minY}, {centre.x, r.maxY});
  double const unitsPerMetre = mapdb::kUnitsPerDegree * kDegreesPerMetre;
  // The box's metres per screen pixel are converted to map units. The larger of the two spans,
  // times four, becomes the new scale.
  double const w = std::trunc(widthM / m_screenWidth * unitsPerMetre);
  double const h = std::trunc(heightM / m_screenHeight * unitsPerMetre);
  SetView(centre, 4 * std::max(w, h));
}

MapPoint MapProjection::ToMapUnrotated(SubPixel s) const {
  double const dx = static_cast<double>(s.x) - m_wq / 2;
  double const dy = static_cast<double>(s.y) - m_hq / 2;
  // Screen y grows down while map y grows up, hence the subtraction for y.
  return {TruncUnits(dx * m_kx + m_centre.x), TruncUnits(m_centre.y - dy * m_ky)};
}

MapPoint MapProjection::ToMapRotated(SubPixel s) const {
  // The inverse turns by the opposite angle, so rotation index 900 uses index 2700. The integer
  // products are divided by 4096, truncating toward zero.
  int const r2 = (kRotationSteps - m_rotation) % kRotationSteps;
  SineTable const & sine = Sine4096();
  std::int64_t const sr2 = sine[r2];
  std::int64_t const cr2 = sine[r2 + 900];
  std::int64_t const dx = std::int64_t{s.x} - m_wq / 2;
  std::int64_t const dy = std::int64_t{s.y} - m_hq / 2;
  double const y2 = static_cast<double>((dy * cr2 + dx * sr2) / 4096);
  double const x2 = static_cast<double>((dx * cr2 - dy * sr2) / 4096);
  return {TruncUnits(x2 * m_kx + m_centre.x), TruncUnits(m_centre.y - y2 * m_ky)};
}

MapPoint MapProjection::PixelToMap(int x, int y) const {
  std::int64_t const step = SubPerPixel();
  return ToMap({static_cast<std::int32_t>(std::clamp<std::int64_t>(step * x, INT32_MIN, INT32_MAX)),
                static_cast<std::int32_t>(std::clamp<std::int64_t>(step * y, INT32_MIN, INT32_MAX))});
}

// NaN fails the test and gives 0. Each n from 1 for which 32 * 2^n is below the truncated scale
// adds a level: 100 gives 1 and 8192 gives 7.
int MapProjection::ScaleLevelOf(double scale) {
  double const a = std::trunc(scale);
  if (!(a > 64)) return 0;
  int level = 0;
  for (int n = 1; n < 20 && std::ldexp(32.0, n) < a; ++n) ++level;
  return std::min(level, kMaxScaleLevel);
}

void MapProjection::Recompute() {
  auto const & bands = mapdb::LatitudeBandTable::Instance();
  m_cos = static_cast<double>(bands.Cos(m_centre.y));
  // Supersampling halves the sub-pixel size because the buffer is then twice the screen size.
  m_subPixel = m_supersampling ? 0.125 : 0.25;
  m_kx = m_scale * m_subPixel;
  m_ky = m_scale * m_cos * m_subPixel;
  m_mx = FixedMultiplier(m_kx);
  m_my = FixedMultiplier(m_ky);
  int const factor = m_supersampling ? 2 : 1;
  // A 240 x 320 screen without supersampling gives 960 x 1280 sub-pixels.
  m_wq = 4 * m_screenWidth * factor;
  m_hq = 4 * m_screenHeight * factor;
  m_level = ScaleLevelOf(m_scale);

  // Rotation is ignored here; CellSelectionRect adds the turned corners.
  MapPoint const a = ToMapUnrotated({0, 0});
  MapPoint const b = ToMapUnrotated({m_wq, m_hq});
  m_screenRect = MapRect::Empty();
  m_screenRect.Extend(a);
  m_screenRect.Extend(b);
  // The width is measured along the rectangle's minY edge.
  m_metresPerPixel = GreatCircleMetres({m_screenRect.minX, m_screenRect.minY},
                                       {m_screenRect.maxX, m_screenRect.minY}) /
                     m_screenWidth;
}

MapRect MapProjection::CellSelectionRect() const {
  MapRect r = m_screenRect;
  if (m_rotationOn) {
    for (SubPixel const corner : {SubPixel{0, 0}, SubPixel{m_wq, 0}, SubPixel{0, m_hq},
                                  SubPixel{m_wq, m_hq}})
      r.Extend(ToMapRotated(corner));
  }
  auto const & bands = mapdb::LatitudeBandTable::Instance();
  // The latitude margin uses band 0's units per metre, and the longitude margin uses the band at
  // the rectangle's lowest y. The widened edges are clamped into int32.
  auto const latMargin = static_cast<std::int64_t>(kCellMarginMetres * bands.Band(0).unitsPerMetre);
  auto const lonMargin =
      static_cast<std::int64_t>(kCellMarginMetres * bands.UnitsPerMetre(r.minY));
  auto const widen = [](std::int32_t v, std::int64_t by) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v + by, INT32_MIN, INT32_MAX));
  };
  return {widen(r.minX, -lonMargin), widen(r.minY, -latMargin), widen(r.maxX, lonMargin),
          widen(r.maxY, latMargin)};
}

void MapProjection::SelectCells(mapdb::GridDatabase & database) const {
  database.SelectView(CellSelectionRect(), mapdb::SelectMode::Automatic);
}

}  // namespace mapview
