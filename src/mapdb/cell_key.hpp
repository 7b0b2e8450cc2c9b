#pragma once
// The tile grid: fine tiles of 1/8 degree, degree tiles of 1 degree, both from (-90, -180); and
// the 32-bit CellKey that names a cell in the cache and the visible list.

#include <algorithm>
#include <cstdint>

#include "mapdb/map_point.hpp"

namespace mapdb {

inline constexpr int kFineLatitudes = 1440;
inline constexpr int kFineLongitudes = 2880;
inline constexpr int kLevelDetailed = 2;
inline constexpr int kLevelOverview = 3;

// Fine indices of a position. Exactly +90 / +180 degrees (and anything beyond) fall one past
// the grid and take its last row or column.
inline int FineLatitudeIndex(std::int32_t latitude) {
  std::int64_t const i = (std::int64_t{latitude} + kMaxLatitude) >> 17;
  return static_cast<int>(std::clamp<std::int64_t>(i, 0, kFineLatitudes - 1));
}
inline int FineLongitudeIndex(std::int32_t longitude) {
  std::int64_t const i = (std::int64_t{longitude} + kMaxLongitude) >> 17;
  return static_cast<int>(std::clamp<std::int64_t>(i, 0, kFineLongitudes - 1));
}
inline std::uint16_t DegreeTile(int fineLatitude, int fineLongitude) {
  return static_cast<std::uint16_t>((fineLatitude >> 3) * 360 + (fineLongitude >> 3));
}
inline int SubTile(int fineLatitude, int fineLongitude) {
  return (fineLatitude & 7) * 8 + (fineLongitude & 7);
}
inline MapPoint FineTileCenter(int fineLatitude, int fineLongitude) {
  return {fineLongitude * 0x20000 - 0x0B3F0000, fineLatitude * 0x20000 - 0x059F0000};
}

// Bits 0-3 file index, 6-8 level, 9-20 fine longitude, 21-31 fine latitude (level 3: both
// rounded down to a multiple of 8).
inline std::uint32_t MakeCellKey(int fileIndex, int level, int fineLatitude, int fineLongitude) {
  if (level >= kLevelOverview) {
    fineLatitude &= ~7;
    fineLongitude &= ~7;
  }
  return (static_cast<std::uint32_t>(fileIndex) & 15) | (static_cast<std::uint32_t>(level) & 7) << 6 |
         (static_cast<std::uint32_t>(fineLongitude) & 0xFFF) << 9 |
         static_cast<std::uint32_t>(fineLatitude) << 21;
}
inline int KeyLevel(std::uint32_t key) { return (key >> 6) & 7; }
inline int KeyFineLatitude(std::uint32_t key) { return static_cast<int>(key >> 21); }
inline int KeyFineLongitude(std::uint32_t key) { return static_cast<int>((key >> 9) & 0xFFF); }
inline std::uint16_t KeyDegreeTile(std::uint32_t key) {
  return static_cast<std::uint16_t>((key >> 24) * 360 + ((key >> 12) & 0x1FF));
}
inline int KeySubTile(std::uint32_t key) {
  return static_cast<int>((((key >> 21) << 3) & 0x3F) | ((key >> 9) & 7));
}

}  // namespace mapdb
