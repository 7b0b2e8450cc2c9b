#pragma once
// The styling of every map feature: 256 feature classes of 52 bytes, indexed by class number
// and by scale level (0..14). Colours are 0xRRGGBB; names are Windows-1250.

#include <array>
#include <cstdint>
#include <string_view>

namespace mapview {

inline constexpr int kFeatureClassCount = 256;
inline constexpr int kScaleLevels = 15;

enum class Geometry : std::uint8_t { Line = 0, Area = 1, Point = 2 };

struct FeatureClass {
  std::uint32_t color1 = 0;  // fill of areas and roads, colour of lines
  std::uint32_t color2 = 0;  // outline of roads and settlement symbols
  std::array<std::uint8_t, kScaleLevels> style{};
  std::uint8_t unused23 = 0;
  std::uint8_t b24 = 0;       // areas: fill pattern (0 solid); roads: width factor
  std::uint8_t geometry = 0;  // 0 line, 1 area, 2 point
  std::uint8_t unused26 = 0;
  std::uint8_t unused27 = 0;
  std::array<char, 24> name{};  // zero-terminated

  // Style code at a scale level; levels outside 0..14 take the nearest one.
  std::uint8_t StyleAt(int level) const {
    return style[level < 0 ? 0 : level >= kScaleLevels ? kScaleLevels - 1 : level];
  }
  std::string_view Name() const { return {name.data()}; }
};
static_assert(sizeof(FeatureClass) == 52, "a feature class record is 52 bytes");

using FeatureClassArray = std::array<FeatureClass, kFeatureClassCount>;

// The fixed table (built once).
FeatureClassArray const & FeatureClassTable();
// Entry of a class number; numbers beyond 255 give an all-zero entry.
FeatureClass const & FeatureClassOf(unsigned classNumber);

}  // namespace mapview
