#pragma once
// Map positions: signed 32-bit longitude and latitude in units of 2^-20 degree.

#include <algorithm>
#include <cstdint>

namespace mapdb {

inline constexpr std::int32_t kUnitsPerDegree = 1 << 20;
inline constexpr std::int32_t kMaxLatitude = 0x05A00000;   // +90 degrees
inline constexpr std::int32_t kMaxLongitude = 0x0B400000;  // +180 degrees

struct MapPoint {
  std::int32_t x = 0;  // longitude, east positive
  std::int32_t y = 0;  // latitude, north positive
  friend bool operator==(MapPoint const &, MapPoint const &) = default;
};

// Minimum longitude, minimum latitude, maximum longitude, maximum latitude.
struct MapRect {
  std::int32_t minX = 0;
  std::int32_t minY = 0;
  std::int32_t maxX = 0;
  std::int32_t maxY = 0;
  friend bool operator==(MapRect const &, MapRect const &) = default;

  static MapRect Empty() { return {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}; }
  bool IsEmpty() const { return minX > maxX || minY > maxY; }
  void Extend(MapPoint p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
};

// Degrees to map units and back (no range check; callers clamp).
inline std::int32_t DegreesToUnits(double degrees) {
  double const units = degrees * kUnitsPerDegree;
  return static_cast<std::int32_t>(std::clamp(units, -2147483648.0, 2147483647.0));
}
inline double UnitsToDegrees(std::int32_t units) {
  return static_cast<double>(units) / kUnitsPerDegree;
}

}  // namespace mapdb
